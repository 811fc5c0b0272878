#pragma once
// The update offer on the maker's information page: "xiazai", the download address, "|",
// the version text, "banben" (markers in any letter case).

#include <optional>
#include <string_view>

#include "text/GbkText.h"
#include "vantrel/Version.h"

namespace vantrel {

// This version's identity; compared as text, never as a number.
inline constexpr std::string_view kCurrentVersion = kVersion;

struct UpdateOffer {
    GbkText address;  // everything before the first "|"
    GbkText version;  // everything after the last "|"
};

// The offer the page makes, or nothing when there is nothing to do: no "banben" marker, the
// version offered is this one, or the version text could not be part of a file name.
// An offer without "xiazai" or without "|" still counts (both fields empty).
std::optional<UpdateOffer> ParseUpdateOffer(std::string_view page);

// False when the version holds a character a file name cannot hold (\ / : * ? " < > or a
// control character), or is "." or "..". Double-byte characters are taken whole.
bool IsUsableVersionText(std::string_view version);

// "Corvane" + version: the new executable's file name in the run directory (GBK).
GbkText NewExecutableName(std::string_view version);

}  // namespace vantrel
