#pragma once
// Handlers of the main window's events, one unit per tab. MainWindow wires each control's
// event to one of these; they run on the GUI thread. A handler that waits for the network is a
// coroutine: the connection starts it and lets it run on by itself (a dropped task runs to its
// end), and it holds a HandlerScope across its waits.

#include <QCoro/QCoroTask>

#include "text/GbkText.h"

namespace vantrel {

class MainWindow;

// Startup.cpp: the window-created step. It only queues the update check and the level-1 fill,
// which run once the window is shown and never hold it back.
void OnMainWindowCreated(MainWindow& window);

// UpdateStep.cpp: the update check run at start-up.
QCoro::Task<> RunUpdateCheck(MainWindow& window);

// SearchTab.cpp
QCoro::Task<> On按钮1Clicked(MainWindow& window);   // keyword analysis
QCoro::Task<> RunBatchRanking(MainWindow& window);  // 按钮3
void LocateNextGoods(MainWindow& window);           // 按钮4

// CategoryTab.cpp
void FillLevelOneFromEditBox(MainWindow& window);  // window-created step: 编辑框2 -> 组合框1
QCoro::Task<> ReloadLevelOneList(MainWindow& window, bool reporting);
QCoro::Task<> On组合框1Chosen(MainWindow& window);  // load level 2
QCoro::Task<> On组合框2Chosen(MainWindow& window);  // load level 3
void On组合框3Chosen(MainWindow& window);           // store the level-3 id
QCoro::Task<> On按钮2Clicked(MainWindow& window);   // category-promotion query

// SuggestionTab.cpp
QCoro::Task<> LookupSuggestions(MainWindow& window);  // 按钮查询淘词1
void CopySuggestions(MainWindow& window);             // 按钮复制2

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
