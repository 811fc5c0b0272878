/*
 * Turns second-precision UTC times into fixed-width text and back, and works out where the history
 * file lies by default. Both directions rest on fixed character positions: FormatUtc pads each
 * field, and ParseUtc reads the fields through Digits at the same offsets. Nothing here throws for
 * malformed text; ParseUtc answers with an empty optional instead.
 */
#include "history/HistoryTime.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vantrel::history {
namespace {

// Exactly `count` decimal digits at text[at]; nothing otherwise.
std::optional<int> Digits(std::string_view text, size_t at, size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        // Signs and spaces are refused too, so "+8" or " 8" is no two-digit number.
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::string FormatUtc(TimePoint time) {
    using namespace std::chrono;
    // Rounding down, not towards zero, keeps the clock part non-negative before 1970: -1 second
    // gives day -1 and 23:59:59, so 1969-12-31T23:59:59Z.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::optional<TimePoint> ParseUtc(std::string_view text) {
    using namespace std::chrono;
    const auto y = Digits(text, 0, 4);
    const auto m = Digits(text, 5, 2);
    const auto d = Digits(text, 8, 2);
    // The day's digits end at index 9, so once d holds a value, text[4] and text[7] are within the
    // text; the checks on the optionals must come first.
    if (!y || !m || !d || text[4] != '-' || text[7] != '-') return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*m)},
                              day{static_cast<unsigned>(*d)}};
    // Digits bounds only the number of characters; this refuses month 13 or 2026-02-30, while
    // 2028-02-29 passes as a leap day.
    if (!date.ok()) return std::nullopt;
    const TimePoint midnight{sys_days{date}};
    if (text.size() == 10) return midnight;

    if (text[10] != 'T' && text[10] != ' ') return std::nullopt;
    const auto hh = Digits(text, 11, 2);
    const auto mm = Digits(text, 14, 2);
    const auto ss = Digits(text, 17, 2);
    // A value in ss means at least 19 characters, which also keeps substr(19) below from throwing.
    if (!hh || !mm || !ss || text[13] != ':' || text[16] != ':') return std::nullopt;
    // A leap second written as :60 and the hour 24 are refused.
    if (*hh > 23 || *mm > 59 || *ss > 59) return std::nullopt;
    const std::string_view rest = text.substr(19);
    if (!rest.empty() && rest != "Z") return std::nullopt;
    return midnight + hours{*hh} + minutes{*mm} + seconds{*ss};
}

std::string DefaultHistoryPath() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored, as other programs reading XDG_DATA_HOME do.
    if (dataHome != nullptr && dataHome[0] == '/') {
        return std::string(dataHome) + "/vantrel/history.sqlite3";
    }
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] != '\0') {
        home = variable;
    } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir) {
        home = entry->pw_dir;
    }
    // Without this check the result would be a path starting at the root folder.
    if (home.empty()) return {};
    return home + "/.local/share/vantrel/history.sqlite3";
}

}  // namespace vantrel::history
