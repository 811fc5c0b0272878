#include "maintenance/UpdateOffer.h"

#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The next dot-separated part of version, without its leading zeros ("" for zero); the
// empty view when version is used up.
std::string_view NextPart(std::string_view& version) {
    const size_t dot = version.find('.');
    std::string_view part = version.substr(0, dot);
    version.remove_prefix(dot == std::string_view::npos ? version.size() : dot + 1);
    while (!part.empty() && part.front() == '0') part.remove_prefix(1);
    return part;
}

}  // namespace

bool IsVersionText(std::string_view version) {
    if (version.empty()) return false;
    bool partHasDigit = false;
    for (const char c : version) {
        if (IsDigit(c)) {
            partHasDigit = true;
        } else if (c == '.' && partHasDigit) {
            partHasDigit = false;
        } else {
            return false;
        }
    }
    return partHasDigit;
}

std::optional<std::strong_ordering> CompareVersions(std::string_view left, std::string_view right) {
    if (!IsVersionText(left) || !IsVersionText(right)) return std::nullopt;
    // Parts are compared as digit strings, so no length of number overflows.
    while (!left.empty() || !right.empty()) {
        const std::string_view a = NextPart(left);
        const std::string_view b = NextPart(right);
        if (a.size() != b.size()) return a.size() <=> b.size();
        if (const auto order = a.compare(b); order != 0) return order <=> 0;
    }
    return std::strong_ordering::equal;
}

bool IsNewerThanCurrent(std::string_view version) {
    return CompareVersions(version, kCurrentVersion) == std::strong_ordering::greater;
}

bool IsUsableVersionText(std::string_view version) {
    if (version == "." || version == "..") return false;
    // Judged on the file name as it will be written: in UTF-8 an ASCII byte is always a
    // character of its own, whereas in GBK a stray lead byte can hide the byte after it.
    const std::string name = GbkToUtf8(AsText(version));
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (std::string_view("\\/:*?\"<>").find(c) != std::string_view::npos) return false;
    }
    return true;
}

std::optional<UpdateOffer> ParseUpdateOffer(std::string_view page) {
    const std::string_view text = AsText(page);
    if (Find(text, "banben", 1, true) == -1) return std::nullopt;
    const GbkText offer = ExtractBetween(text, "xiazai", "banben");
    UpdateOffer result{TextBefore(offer, "|"), TextAfterLast(offer, "|")};
    if (!IsNewerThanCurrent(result.version)) return std::nullopt;
    if (!IsUsableVersionText(result.version)) return std::nullopt;
    return result;
}

GbkText NewExecutableName(std::string_view version) { return "Corvane" + GbkText(AsText(version)); }

}  // namespace vantrel
