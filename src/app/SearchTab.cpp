#include "app/Handlers.h"

// Filled in by the feature that owns this tab.
namespace vantrel {

void On按钮1Clicked(MainWindow&) {}
void RunBatchRanking(MainWindow&) {}
void LocateNextGoods(MainWindow&) {}

}  // namespace vantrel
