#include "maintenance/Updater.h"

#include "text/CodePage.h"
#include "web/Fetch.h"

namespace vantrel {
namespace {

void Call(const std::function<void()>& hook) {
    if (hook) hook();
}

void Call(const std::function<void(const GbkText&)>& hook, const GbkText& text) {
    if (hook) hook(text);
}

}  // namespace

GbkText UpdateAnnouncementText() {
    return Utf8ToGbk("有新版本!当前版本" + std::string(kCurrentVersion) + "\r\n请更新!");
}
GbkText UpdateNotInstalledText() {
    return Utf8ToGbk("新版本未能安装：下载失败，或下载的文件没有有效的签名。\r\n本程序继续运行。");
}
GbkText UpdateNoKeysText() {
    return Utf8ToGbk("本版本没有设置可信的更新签名，不能安装新版本。\r\n本程序继续运行。");
}
GbkText DownloadFinishedTitle() { return Utf8ToGbk("下载完成"); }

UpdateContext CurrentUpdateContext() {
    UpdateContext context;
    if (auto location = CurrentRunLocation()) context.location = *location;
    context.trustedKeys = BuiltInUpdateKeys();
    return context;
}

QCoro::Task<UpdateOutcome> RunUpdate(UpdateOffer offer, UpdateContext context, UpdateHooks hooks,
                                     Cancellation cancel) {
    Call(hooks.showWindow);
    Call(hooks.showMessage, UpdateAnnouncementText());
    if (context.trustedKeys.empty()) {
        Call(hooks.showMessage, UpdateNoKeysText());
        co_return UpdateOutcome::NotInstalled;
    }

    // The version names the file the release is downloaded and checked as (its signature binds
    // that name); the hand-over then moves it in under the running executable's own name. The
    // version holds no separator (checked with the offer).
    const std::string fileName = GbkToUtf8(NewExecutableName(offer.version));
    const std::filesystem::path target = context.location.directory / fileName;
    // Replacing the running executable's own file would have the hand-over delete the new one.
    bool accepted = !context.location.directory.empty() &&
                    fileName != context.location.executableName;
    if (accepted) {
        accepted = co_await DownloadToFile(offer.address, target, hooks.progress, {}, cancel);
    }
    // The signature binds the file to the offered version: an older release cannot come back.
    accepted = accepted && VerifyAndSealUpdate(target, context.trustedKeys, offer.version);
    if (!accepted) {
        if (!cancel.Cancelled()) Call(hooks.showMessage, UpdateNotInstalledText());
        co_return UpdateOutcome::NotInstalled;
    }

    Call(hooks.setTitle, DownloadFinishedTitle());
    const HandoverResult handover = co_await HandOver(context.location, target, context.settleTime);
    if (handover != HandoverResult::HandedOver) {
        Call(hooks.showMessage, HandoverFailedText(handover));
        co_return UpdateOutcome::NotInstalled;
    }
    Call(hooks.endProgram);
    co_return UpdateOutcome::HandedOver;
}

QCoro::Task<UpdateOutcome> CheckForUpdate(GbkText makerPageUrl, UpdateContext context,
                                          UpdateHooks hooks, Cancellation cancel) {
    // A named value: g++ 12 leaves a braced temporary in a co_await's arguments uninitialised.
    const TimedFetchOptions options;
    const PageAnswer page = co_await FetchPageTimed(std::move(makerPageUrl), options, cancel);
    if (!page.Answered()) co_return UpdateOutcome::NoUpdate;
    const auto offer = ParseUpdateOffer(page.body);
    if (!offer) co_return UpdateOutcome::NoUpdate;
    co_return co_await RunUpdate(*offer, std::move(context), std::move(hooks), cancel);
}

}  // namespace vantrel
