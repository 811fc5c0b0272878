#include <QProgressBar>

#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/Startup.h"
#include "maintenance/Updater.h"

namespace vantrel {

// The window's side of the update check: the window and 进度条1 shown, messages through the
// program's message boxes, progress to 进度条1, and the end of the program after a hand-over.
void RunUpdateCheck(MainWindow& window) {
    // A packaged build is updated by its package manager: it never writes beside itself.
    if (!VANTREL_SELF_UPDATE) return;
    UpdateHooks hooks;
    hooks.showWindow = [&window] {
        window.show();
        window.进度条1->show();
    };
    hooks.showMessage = [](const GbkText& text) { ShowMessage(text); };
    hooks.progress = [&window](int position) {
        SetProgressRange(window.进度条1, 0, 1000);
        SetProgressPosition(window.进度条1, position);
    };
    hooks.setTitle = [&window](const GbkText& title) { SetTitle(&window, title); };
    hooks.endProgram = [] { EndProgram(0); };
    CheckForUpdate(CurrentUpdateContext(), hooks);
}

}  // namespace vantrel
