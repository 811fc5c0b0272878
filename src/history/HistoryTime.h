#pragma once
// Times of the history: whole seconds, UTC, written as "2026-03-01T08:00:00Z" so that the text
// sorts as the times do.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::history {

using TimePoint = std::chrono::sys_seconds;

// Now, to the second.
inline TimePoint Now() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// "YYYY-MM-DDTHH:MM:SSZ".
std::string FormatUtc(TimePoint time);

// "YYYY-MM-DDTHH:MM:SS" with an optional "Z" (a space may stand for the "T"), or a day alone
// ("YYYY-MM-DD", its midnight); all UTC. Nothing for any other text or an impossible date.
std::optional<TimePoint> ParseUtc(std::string_view text);

// The history file when none is chosen: $XDG_DATA_HOME/vantrel/history.sqlite3, or
// ~/.local/share/vantrel/history.sqlite3 when XDG_DATA_HOME is unset or not absolute. Empty
// when there is no home folder to put it in.
std::string DefaultHistoryPath();

}  // namespace vantrel::history
