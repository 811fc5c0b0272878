#pragma once
// The update offer on the maker's information page: "xiazai", the download address, "|",
// the version text, "banben" (markers in any letter case).

#include <compare>
#include <optional>
#include <string_view>

#include "text/GbkText.h"
#include "vantrel/Version.h"

namespace vantrel {

// This version's identity; an offer is taken only for a version numerically above it.
inline constexpr std::string_view kCurrentVersion = kVersion;

struct UpdateOffer {
    GbkText address;  // everything before the first "|"
    GbkText version;  // everything after the last "|"
};

// The offer the page makes, or nothing when there is nothing to do: no "banben" marker, or a
// version that is not newer than this one (older, equal in number such as "2.00", or not a
// version at all, the empty text included). Taking only newer versions is what keeps an
// older signed release from being handed in again.
std::optional<UpdateOffer> ParseUpdateOffer(std::string_view page);

// Versions are decimal numbers separated by single dots ("2", "2.10", "2.0.1"); anything else
// (blanks, letters, signs, empty parts) is not a version. They compare part by part as
// numbers of any length, missing parts counting as zero: "2.10" > "2.9", "2.0.1" > "2.0",
// "2.0" == "2.0.0" == "02.00". Nothing when either text is not a version.
std::optional<std::strong_ordering> CompareVersions(std::string_view left, std::string_view right);
bool IsVersionText(std::string_view version);

// True when version is a version numerically above kCurrentVersion.
bool IsNewerThanCurrent(std::string_view version);

// False when the version holds a character a file name cannot hold (\ / : * ? " < > or a
// control character), or is "." or "..". Double-byte characters are taken whole.
bool IsUsableVersionText(std::string_view version);

// "Corvane" + version: the new executable's file name in the run directory (GBK).
GbkText NewExecutableName(std::string_view version);

}  // namespace vantrel
