#pragma once

namespace vantrel {

// Dispatches pending events of the calling (GUI) thread when an application object exists;
// does nothing otherwise. Every wait of the program goes through this or a nested event loop.
void PumpEvents();

// Whether an application object exists and the caller runs on its thread, so that waits can
// keep dispatching its events.
bool OnEventThread();

// Returns once the given milliseconds have passed, dispatching events meanwhile (sleeping when
// there is no event loop to run). Nothing but the end of the application cuts the wait short.
void PauseResponsive(int milliseconds);

}  // namespace vantrel
