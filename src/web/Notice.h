#pragma once
// The web layer reports a refused access method through a notice; the application installs
// the function that shows it (widgets stay out of this layer).

#include <functional>
#include <optional>

#include "text/GbkText.h"

namespace vantrel {

// message, style (message-box style bits), title; returns the pressed button (0 = OK), -1 if none.
using NoticeFunction = std::function<int(const GbkText& message, std::optional<int> style,
                                         std::optional<GbkText> title)>;

void SetNoticeFunction(NoticeFunction function);
// Calls the installed function; -1 when none is installed.
int RaiseNotice(const GbkText& message);

}  // namespace vantrel
