#include <QPointer>
#include <QProgressBar>

#include "app/Controls.h"
#include "app/HandlerScope.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/Startup.h"
#include "maintenance/UpdateOffer.h"
#include "maintenance/Updater.h"
#include "web/Fetch.h"

namespace vantrel {
namespace {

// The maker's page read without holding anything up, then the update layer's own steps for an
// offer. Stands in for the update layer's check until that one is a coroutine itself.
QCoro::Task<UpdateOutcome> CheckForUpdateBeside(AnalysisContext context, UpdateHooks hooks) {
    TimedFetchOptions options;
    options.timeLimit = context.limits.firstRequest;
    const PageAnswer page =
        co_await FetchPageTimed(MakerInfoPageUrl(context.hosts), options, context.cancel);
    const auto offer = ParseUpdateOffer(page.body);
    if (!offer || context.cancel.Cancelled()) co_return UpdateOutcome::NoUpdate;
    co_return RunUpdate(*offer, CurrentUpdateContext(), hooks);
}

}  // namespace

// The window's side of the update check: 进度条1 shown, messages through the program's message
// boxes, progress to 进度条1, and the end of the program after a hand-over.
QCoro::Task<> RunUpdateCheck(MainWindow& window) {
    HandlerScope scope(window);
    QPointer<MainWindow> shown(&window);
    UpdateHooks hooks;
    hooks.showWindow = [shown] {
        if (!shown) return;
        shown->show();
        shown->进度条1->show();
    };
    hooks.showMessage = [](const GbkText& text) { ShowMessage(text); };
    hooks.progress = [shown](int position) {
        if (!shown) return;
        SetProgressRange(shown->进度条1, 0, 1000);
        SetProgressPosition(shown->进度条1, position);
    };
    hooks.setTitle = [shown](const GbkText& title) {
        if (shown) SetTitle(shown, title);
    };
    hooks.endProgram = [] { EndProgram(0); };
    co_await CheckForUpdateBeside(scope.Context(), std::move(hooks));
}

}  // namespace vantrel
