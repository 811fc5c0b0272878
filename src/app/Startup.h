#pragma once
// The life of the process: program-lifetime state, the start-up sequence and the end of the
// program.

#include <functional>
#include <vector>

#include "app/MessageBox.h"
#include "market/Analysis.h"
#include "text/GbkText.h"

class QApplication;

namespace vantrel {

class MainWindow;

// State that lives from start-up to program end.
struct ProgramState {
    // Filled and emptied within one ListVisibleWindows call.
    std::vector<WindowInfo> WindowEnumBuffer;
};

// Creates the program-lifetime state (once; later calls return the same state until it is
// released) and registers its release for program end.
ProgramState& InitGlobals();
// The current program-lifetime state, or nullptr before InitGlobals and after ReleaseGlobals.
ProgramState* Globals();
// Releases the program-lifetime state; does nothing when there is none, so it runs once however
// many ends of the program reach it.
void ReleaseGlobals();
// How many times ReleaseGlobals has actually released a state in this process.
int GlobalsReleaseCount();

// The whole run on an existing application object: globals, main window on `context` (hosts
// and limits), onCreated (the window-created step, OnMainWindowCreated in the program), show,
// event loop, then every fetch still running ended and the state released. Returns the exit
// code the event loop ended with (0 when the window was closed).
int RunProgram(QApplication& app, const AnalysisContext& context,
               const std::function<void(MainWindow&)>& onCreated);

// Ends the program from inside a handler (the update hand-over): the application's event loop is
// told to end with exitCode, and RunProgram's own end path does the rest once the handler has
// returned to it.
void EndProgram(int exitCode = 0);

}  // namespace vantrel
