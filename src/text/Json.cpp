/*
 * Reads and writes JSON string literals without parsing the JSON around them. For reading,
 * JsonStringAfter finds a marker in code-page text, JsonStringEnd finds the closing quote, and
 * DecodeJsonString turns the bytes between them into plain text. Reading steps by whole
 * characters, because a trail byte may equal an ASCII one. JsonString writes and takes UTF-8
 * instead, so it can go byte by byte. No state is kept between calls.
 */
#include "text/Json.h"

#include <cstdint>
#include <string>

#include "text/CodePage.h"
#include "text/CodePageInternal.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The unit of "\uXXXX" at text[i] (the backslash), or -1 when it is not one.
int32_t UnitAt(std::string_view text, size_t i) {
    // The length test comes first, so the four digits below need no bounds checks of their own.
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    int32_t unit = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const int digit = HexDigit(text[k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

}  // namespace

size_t JsonStringEnd(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size();) {
        if (text[i] == '"') return i;
        // An escape takes the character after the backslash whole.
        const size_t at = text[i] == '\\' && i + 1 < text.size() ? i + 1 : i;
        // Width 2 is reported only when another byte follows, so the read of text[at + 1] below
        // stays in range.
        size_t w = CharacterWidth(text, at);
        // A broken lead byte does not hide an ASCII byte that no character could end with.
        if (w == 2 && static_cast<unsigned char>(text[at + 1]) < 0x40) w = 1;
        i = at + w;
    }
    return std::string_view::npos;
}

GbkText DecodeJsonString(std::string_view text) {
    text = AsText(text);
    if (text.find('\\') == std::string_view::npos) return GbkText(text);
    GbkText out;
    out.reserve(text.size());
    std::u16string units;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            // Copying whole characters keeps i on a boundary, so a trail byte 5C is not mistaken
            // for a backslash. A lone backslash at the very end is also copied here.
            const size_t w = CharacterWidth(text, i);
            out.append(text.substr(i, w));
            i += w;
            continue;
        }
        const char c = text[i + 1];
        const char* simple = nullptr;
        switch (c) {
            case '"':
                simple = "\"";
                break;
            case '\\':
                simple = "\\";
                break;
            case '/':
                simple = "/";
                break;
            case 'b':
                simple = "\b";
                break;
            case 'f':
                simple = "\f";
                break;
            case 'n':
                simple = "\n";
                break;
            case 'r':
                simple = "\r";
                break;
            case 't':
                simple = "\t";
                break;
            default:
                break;
        }
        if (simple) {
            out += simple;
            i += 2;
            continue;
        }
        if (UnitAt(text, i) < 0) {
            // Not an escape JSON knows: kept as written, the backslash and the character after.
            const size_t w = 1 + CharacterWidth(text, i + 1);
            out.append(text.substr(i, w));
            i += w;
            continue;
        }
        // A run of \u escapes is converted at once, so that a pair of surrogates joins.
        units.clear();
        for (int32_t unit = UnitAt(text, i); unit >= 0; unit = UnitAt(text, i)) {
            if (unit != 0) units.push_back(static_cast<char16_t>(unit));
            i += 6;
        }
        std::string utf8;
        AppendUnitsAsUtf8(units, utf8);
        out += Utf8ToGbk(utf8);
    }
    return out;
}

GbkText JsonStringAfter(std::string_view text, std::string_view marker) {
    text = AsText(text);
    const int at = Find(text, marker, 1, true);
    if (at == -1) return {};
    // Find counts from 1, hence the subtraction. With the marker "name":" (8 bytes) in
    // {"name":"Li"}, at is 2 and begin is 1 + 8 = 9, the index of L.
    const size_t begin = static_cast<size_t>(at - 1) + AsText(marker).size();
    const size_t end = JsonStringEnd(text, begin);
    // A value cut off before its closing quote gives the same empty result as a value that is
    // really empty; callers cannot tell them apart.
    if (end == std::string_view::npos) return {};
    return DecodeJsonString(text.substr(begin, end - begin));
}

std::string JsonString(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Four digits, highest first, are enough: the largest code point passed in is U+2069.
    const auto escape = [](std::string& out, unsigned codePoint) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(codePoint >> shift) & 0x0F];
    };
    std::string literal = "\"";
    literal.reserve(utf8.size() + 2);
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // Yields 0 past the end, which fails the range tests below, so a cut sequence is copied as
        // it stands.
        const auto next = [&](size_t k) {
            return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0u;
        };
        switch (byte) {
            case '"':
                literal += "\\\"";
                continue;
            case '\\':
                literal += "\\\\";
                continue;
            case '\n':
                literal += "\\n";
                continue;
            case '\r':
                literal += "\\r";
                continue;
            case '\t':
                literal += "\\t";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            escape(literal, byte);
        } else if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            // After a C2 lead the second byte equals the code point: C2 85 is U+0085.
            escape(literal, next(1));  // U+0080 to U+009F
            i += 1;
        } else if (byte == 0xE2 && ((next(1) == 0x80 && next(2) >= 0xAA && next(2) <= 0xAE) ||
                                    (next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9))) {
            // Joins the low six bits of both continuation bytes: E2 81 A6 gives 2000 | 40 | 26 =
            // U+2066. The loop's own increment steps over the third byte.
            escape(literal, 0x2000u | ((next(1) & 0x3Fu) << 6) | (next(2) & 0x3Fu));
            i += 2;
        } else {
            literal += static_cast<char>(byte);
        }
    }
    literal += '"';
    return literal;
}

}  // namespace vantrel
