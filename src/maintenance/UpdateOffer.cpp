#include "maintenance/UpdateOffer.h"

#include "text/TextUtil.h"

namespace vantrel {

bool IsUsableVersionText(std::string_view version) {
    if (version == "." || version == "..") return false;
    for (size_t i = 0; i < version.size(); ++i) {
        const auto byte = static_cast<unsigned char>(version[i]);
        if (byte >= 0x80) {
            ++i;  // a trail byte is part of the character, never a separator of its own
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) return false;
        if (std::string_view("\\/:*?\"<>").find(static_cast<char>(byte)) !=
            std::string_view::npos) {
            return false;
        }
    }
    return true;
}

std::optional<UpdateOffer> ParseUpdateOffer(std::string_view page) {
    const std::string_view text = AsText(page);
    if (Find(text, "banben", 1, true) == -1) return std::nullopt;
    const GbkText offer = ExtractBetween(text, "xiazai", "banben");
    UpdateOffer result{TextBefore(offer, "|"), TextAfterLast(offer, "|")};
    if (result.version == kCurrentVersion) return std::nullopt;
    if (!IsUsableVersionText(result.version)) return std::nullopt;
    return result;
}

GbkText NewExecutableName(std::string_view version) { return "Corvane" + GbkText(AsText(version)); }

}  // namespace vantrel
