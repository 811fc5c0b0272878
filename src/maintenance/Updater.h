#pragma once
// The update check run at start-up: read the offer on the maker's page and, for another
// version, announce it, download it with progress, check its signature and hand over to it.
// The window parts come in as callbacks, so this layer knows no widgets.

#include <QCoro/QCoroTask>
#include <functional>
#include <vector>

#include "maintenance/Download.h"
#include "maintenance/Handover.h"
#include "maintenance/UpdateOffer.h"
#include "maintenance/UpdateSignature.h"
#include "text/GbkText.h"

namespace vantrel {

struct UpdateHooks {
    std::function<void()> showWindow;                         // the window and its progress bar
    std::function<void(const GbkText& message)> showMessage;  // opens a box; the update goes on
    ProgressSink progress;                                    // 0..1000
    std::function<void(const GbkText& title)> setTitle;
    std::function<void()> endProgram;  // ends through the application's own quit, exit code 0
};

// Who is running and whom to trust; the live values come from CurrentUpdateContext.
struct UpdateContext {
    RunLocation location;
    std::vector<UpdateKey> trustedKeys;
    // How long the new program must keep running before this one leaves.
    std::chrono::milliseconds settleTime = kStartSettleTime;
};

UpdateContext CurrentUpdateContext();

enum class UpdateOutcome {
    NoUpdate,      // nothing offered (or the page could not be read): start-up goes on
    NotInstalled,  // offered, but not installed; the user has been told; start-up goes on
    HandedOver,    // the new version runs and endProgram has been called
};

// Texts shown to the user (GBK).
GbkText UpdateAnnouncementText();  // "有新版本!当前版本" + version + "\r\n请更新!"
GbkText UpdateNotInstalledText();  // download failed or the file was rejected
GbkText UpdateNoKeysText();        // this build trusts no signer
GbkText DownloadFinishedTitle();   // "下载完成"

// Everything after a usable offer was found.
QCoro::Task<UpdateOutcome> RunUpdate(UpdateOffer offer, UpdateContext context, UpdateHooks hooks,
                                     Cancellation cancel = {});

// Fetches the maker's information page (its address given by the caller, who knows the hosts)
// and runs an update when it offers one.
QCoro::Task<UpdateOutcome> CheckForUpdate(GbkText makerPageUrl, UpdateContext context,
                                          UpdateHooks hooks, Cancellation cancel = {});

}  // namespace vantrel
