#include "app/Startup.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "web/Fetch.h"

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
    RunUpdateCheck(window);
    // The skin step of the original platform has no counterpart here.
    FillLevelOneFromEditBox(window);
}

int RunProgram(QApplication& app, const std::function<void(MainWindow&)>& onCreated) {
    ProgramState& state = InitGlobals();
    InstallNoticeBox();
    {
        MainWindow window(&state);
        if (onCreated) onCreated(window);
        if (!window.isVisible()) window.show();
        app.exec();
    }
    ShutdownFetchWorkers();
    ReleaseGlobals();
    return 0;
}

void EndProgram(int exitCode) {
    ShutdownFetchWorkers();
    ReleaseGlobals();
    std::fflush(nullptr);
    // The window and the application object belong to frames that never return; the process
    // end takes them with it.
    std::_Exit(exitCode);
}

}  // namespace vantrel
