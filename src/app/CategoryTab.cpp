#include "app/Handlers.h"

// Filled in by the feature that owns this tab.
namespace vantrel {

void FillLevelOneFromEditBox(MainWindow&) {}
void On组合框1Chosen(MainWindow&) {}
void On组合框2Chosen(MainWindow&) {}
void On组合框3Chosen(MainWindow&) {}
void On按钮2Clicked(MainWindow&) {}
void ReloadLevelOneList(MainWindow&, bool) {}

}  // namespace vantrel
