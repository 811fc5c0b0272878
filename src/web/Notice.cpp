#include "web/Notice.h"

#include <utility>

namespace vantrel {
namespace {

NoticeFunction& InstalledNotice() {
    static NoticeFunction function;
    return function;
}

}  // namespace

void SetNoticeFunction(NoticeFunction function) { InstalledNotice() = std::move(function); }

int RaiseNotice(const GbkText& message) {
    // A copy, so that the function may replace itself while its box is open.
    const NoticeFunction function = InstalledNotice();
    if (!function) return -1;
    return function(message, std::nullopt, std::nullopt);
}

}  // namespace vantrel
