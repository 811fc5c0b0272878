#pragma once
// The one guard every handler of the window holds across its waits. A handler is a coroutine:
// while it waits, the window can be closed (its analyses cancelled) or destroyed. After every
// co_await the handler asks Gone() and, when it is, ends at once without touching the window
// (the window reference a handler takes is only good again after a wait once Gone() said no):
//
//     HandlerScope scope(window);
//     co_await AnalyseKeyword(scope.Context(), ...);
//     if (scope.Gone()) co_return;

#include <QPointer>

#include "app/MainWindow.h"
#include "market/Analysis.h"

namespace vantrel {

class HandlerScope {
public:
    // Counts the handler as running and takes the window's context as it is now.
    explicit HandlerScope(MainWindow& window) : window_(&window), context_(window.Context()) {
        ++window.runningHandlers_;
    }
    ~HandlerScope() {
        if (window_) --window_->runningHandlers_;
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

    // The window is destroyed, or was closed (or otherwise cancelled its analyses) since the
    // handler started.
    bool Gone() const { return window_.isNull() || context_.cancel.Cancelled(); }

    // For the handler's analyses: cancelled together with the window.
    const AnalysisContext& Context() const { return context_; }

private:
    QPointer<MainWindow> window_;
    AnalysisContext context_;
};

}  // namespace vantrel
