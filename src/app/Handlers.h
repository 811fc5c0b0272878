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

// TableExport.cpp: what the current tab shows (its result rows, its words, its runs), with the
// column titles, into a file; an empty list exports nothing and says so.
void ExportResultTable(MainWindow& window);

// SupportLinks.cpp
void OpenSupportLink(MainWindow& window, const GbkText& link);
// Opens an address with the desktop's default handler. When none opens it, the status bar says
// so and the address is put on the clipboard.
void OpenAddress(MainWindow& window, const GbkText& address);

}  // namespace vantrel
