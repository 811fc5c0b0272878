#include "maintenance/UpdateOffer.h"

#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {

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
    if (result.version == kCurrentVersion) return std::nullopt;
    if (!IsUsableVersionText(result.version)) return std::nullopt;
    return result;
}

GbkText NewExecutableName(std::string_view version) { return "Corvane" + GbkText(AsText(version)); }

}  // namespace vantrel
