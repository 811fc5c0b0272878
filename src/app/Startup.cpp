#include "app/Startup.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>

#include "app/CategoryTab.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "web/Transfer.h"

namespace vantrel {

namespace {

ProgramState* globals = nullptr;
int releaseCount = 0;
bool releaseRegistered = false;

void ReleaseAtExit() { ReleaseGlobals(); }

}  // namespace

ProgramState& InitGlobals() {
    if (globals == nullptr) globals = new ProgramState;
    if (!releaseRegistered) {
        // Whatever path ends the process, the state is released on the way out.
        releaseRegistered = true;
        std::atexit(ReleaseAtExit);
    }
    return *globals;
}

ProgramState* Globals() { return globals; }

void ReleaseGlobals() {
    if (globals == nullptr) return;
    delete globals;
    globals = nullptr;
    ++releaseCount;
}

int GlobalsReleaseCount() { return releaseCount; }

void OnMainWindowCreated(MainWindow& window) {
    // Queued, so that both run once the window is shown: the update check waits for the maker's
    // page beside everything else, and the fill comes before any user's choice.
    QTimer::singleShot(0, &window, [&window] {
        RunUpdateCheck(window);
        // The skin step of the original platform has no counterpart here.
        window.Categories().FillLevelOneFromList();
    });
}

int RunProgram(QApplication& app, const AnalysisContext& context,
               const std::function<void(MainWindow&)>& onCreated) {
    InitGlobals();
    InstallNoticeBox();
    int exitCode = 0;
    {
        MainWindow window(context);
        if (onCreated) onCreated(window);
        if (!window.isVisible()) window.show();
        exitCode = app.exec();
    }
    CancelAllFetches();
    ReleaseGlobals();
    return exitCode;
}

void EndProgram(int exitCode) { QCoreApplication::exit(exitCode); }

}  // namespace vantrel
