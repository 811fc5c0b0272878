#include "app/Controls.h"
#include "app/HandlerScope.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/Startup.h"
#include "maintenance/Updater.h"
#include "market/Hosts.h"

namespace vantrel {

// The window's side of the update check: 进度条1 shown, messages through the program's message
// boxes, progress to 进度条1, and the end of the program after a hand-over.
QCoro::Task<> RunUpdateCheck(MainWindow& window) {
    // A packaged build is updated by its package manager: it never writes beside itself.
    if (!VANTREL_SELF_UPDATE) co_return;
    HandlerScope scope(window);
    // The hooks run while the check is awaited below, so the scope outlives them.
    UpdateHooks hooks;
    hooks.showWindow = [&window, &scope] {
        if (scope.Gone()) return;
        window.show();
        window.ShowProgressBar();
    };
    hooks.showMessage = [](const GbkText& text) { ShowMessage(text); };
    hooks.progress = [&window, &scope](int position) {
        if (!scope.Gone()) window.ShowUpdateProgress(position);
    };
    hooks.setTitle = [&window, &scope](const GbkText& title) {
        if (!scope.Gone()) SetTitle(&window, title);
    };
    hooks.endProgram = [] { EndProgram(0); };
    const AnalysisContext& context = scope.Context();
    co_await CheckForUpdate(MakerInfoPageUrl(context.hosts), CurrentUpdateContext(),
                            std::move(hooks), context.cancel);
}

}  // namespace vantrel
