#include "app/Handlers.h"

// Filled in by the feature that owns this tab.
namespace vantrel {

void RunUpdateCheck(MainWindow&) {}

}  // namespace vantrel
