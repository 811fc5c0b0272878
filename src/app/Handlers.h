#pragma once
// The window's steps that are not a tab's own: start-up, the update check, the result lists'
// menu and the export. They run on the GUI thread; one that waits for the network is a
// coroutine holding a HandlerScope across its waits.

#include <QCoro/QCoroTask>

#include "text/GbkText.h"

namespace vantrel {

class MainWindow;

// Startup.cpp: the window-created step. It only queues the update check and the level-1 fill,
// which run once the window is shown and never hold it back.
void OnMainWindowCreated(MainWindow& window);

// UpdateStep.cpp: the update check run at start-up.
QCoro::Task<> RunUpdateCheck(MainWindow& window);

// ContextMenu.cpp: on the selected row of the active result list.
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
