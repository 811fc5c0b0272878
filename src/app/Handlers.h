#pragma once
// Handlers of the main window's events, one unit per tab. MainWindow wires each control's
// event to one of these; they run on the GUI thread.

#include "text/GbkText.h"

namespace vantrel {

class MainWindow;

// Startup.cpp: the window-created sequence (update check, then the level-1 fill).
void OnMainWindowCreated(MainWindow& window);

// UpdateStep.cpp: the update check run first at start-up.
void RunUpdateCheck(MainWindow& window);

// SearchTab.cpp
void On按钮1Clicked(MainWindow& window);   // keyword analysis
void RunBatchRanking(MainWindow& window);  // 按钮3
void LocateNextGoods(MainWindow& window);  // 按钮4

// CategoryTab.cpp
void FillLevelOneFromEditBox(MainWindow& window);  // window-created step: 编辑框2 -> 组合框1
void ReloadLevelOneList(MainWindow& window, bool reporting);
void On组合框1Chosen(MainWindow& window);  // load level 2
void On组合框2Chosen(MainWindow& window);  // load level 3
void On组合框3Chosen(MainWindow& window);  // store the level-3 id
void On按钮2Clicked(MainWindow& window);   // category-promotion query

// SuggestionTab.cpp
void LookupSuggestions(MainWindow& window);  // 按钮查询淘词1
void CopySuggestions(MainWindow& window);    // 按钮复制2

// ContextMenu.cpp
void OpenGoodsLink(MainWindow& window);
void CopyGoodsTitle(MainWindow& window);
void CopyGoodsId(MainWindow& window);

// TableExport.cpp: every row of the active result list, with the column titles, as CSV.
void ExportResultTable(MainWindow& window);

// SupportLinks.cpp
void OpenSupportLink(const GbkText& link);
// Opens an address with the desktop's default handler; the outcome is not reported.
void OpenAddress(const GbkText& address);

}  // namespace vantrel
