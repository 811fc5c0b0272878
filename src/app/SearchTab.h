#pragma once
// Helpers of the search tab's handlers (the handlers themselves are declared in Handlers.h).

namespace vantrel {

// Returns once the given milliseconds have passed, dispatching the window's events meanwhile.
// Nothing but the end of the application cuts the wait short.
void PauseResponsive(int milliseconds);

}  // namespace vantrel
