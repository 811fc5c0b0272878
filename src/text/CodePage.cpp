#include "text/CodePage.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/CodePageInternal.h"

namespace vantrel {
namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

const char* ConverterName(int codePage) {
    switch (codePage) {
        case kCodePageGbk:
            // GBK's standard superset: the same bytes for every GBK character, four bytes for
            // the characters GBK lacks.
            return "gb18030";
        case kCodePageBig5:
            return "windows-950-2000";
        default:
            return nullptr;
    }
}

// A converter for a legacy code page, substituting '?' for what it cannot write.
ConverterPtr OpenConverter(int codePage) {
    std::string name;
    if (const char* known = ConverterName(codePage)) {
        name = known;
    } else {
        name = "windows-" + std::to_string(codePage);
    }
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(conv.get(), "?", 1, &status);
    return conv;
}

bool IsAscii(std::string_view bytes) { return AsciiRunEnd(bytes, 0) == bytes.size(); }

std::u16string Utf8ToUnits(std::string_view utf8) {
    std::u16string units(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                         &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status)) return {};
    units.resize(static_cast<size_t>(length));
    return units;
}

std::string UnitsToUtf8(std::u16string_view units) {
    std::string utf8(units.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length,
                       reinterpret_cast<const UChar*>(units.data()),
                       static_cast<int32_t>(units.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    utf8.resize(static_cast<size_t>(length));
    return utf8;
}

// Appends what the converter makes of the bytes; false when it fails.
bool AppendConverted(UConverter* conv, std::string_view bytes, std::u16string& units) {
    if (bytes.empty()) return true;
    const size_t before = units.size();
    units.resize(before + bytes.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(conv, reinterpret_cast<UChar*>(units.data() + before),
                                         static_cast<int32_t>(bytes.size() + 1), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return false;
    units.resize(before + static_cast<size_t>(length));
    return true;
}

bool IsTrail(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }
bool IsLeadByte(unsigned b) { return b >= 0x81 && b <= 0xFE; }
bool IsDigitByte(unsigned b) { return b >= 0x30 && b <= 0x39; }

// Whether a four-byte code (lead, digit, lead, digit) starts at text[i].
bool IsFourByteAt(std::string_view text, size_t i) {
    return i + 3 < text.size() && IsLeadByte(static_cast<unsigned char>(text[i])) &&
           IsDigitByte(static_cast<unsigned char>(text[i + 1])) &&
           IsLeadByte(static_cast<unsigned char>(text[i + 2])) &&
           IsDigitByte(static_cast<unsigned char>(text[i + 3]));
}

// Width of the character at text[i] as the converter cuts it: a four-byte code, a lead byte
// with its trail byte (which may be ASCII), or one byte (0x80 and 0xFF stand alone).
size_t ConverterWidth(std::string_view text, size_t i) {
    if (IsFourByteAt(text, i)) return 4;
    return IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
                   IsTrail(static_cast<unsigned char>(text[i + 1]))
               ? 2
               : 1;
}

// Internal code-page bytes to units. A byte >= 0x80 that starts no character is read on its
// own, so that the converter never takes a broken four-byte prefix together with the ASCII byte
// after it (the fast path cuts the same way). A lone 0x80 is the Windows code page's euro sign,
// which GB18030 writes as A2 E3: texts written by GBK keep it.
bool AppendGbkUnits(UConverter* conv, std::string_view bytes, std::u16string& units) {
    size_t begin = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t w = ConverterWidth(bytes, i);
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (w != 1 || b < 0x80) {
            i += w;
            continue;
        }
        if (!AppendConverted(conv, bytes.substr(begin, i - begin), units)) return false;
        if (b == 0x80) {
            units.push_back(u'\u20AC');
        } else if (!AppendConverted(conv, bytes.substr(i, 1), units)) {
            return false;
        }
        begin = ++i;
    }
    return AppendConverted(conv, bytes.substr(begin), units);
}

std::u16string LegacyToUnits(std::string_view bytes, int codePage) {
    ConverterPtr conv = OpenConverter(codePage);
    if (!conv) return {};
    std::u16string units;
    units.reserve(bytes.size() + 1);
    const bool done = codePage == kCodePageGbk ? AppendGbkUnits(conv.get(), bytes, units)
                                               : AppendConverted(conv.get(), bytes, units);
    return done ? units : std::u16string();
}

std::string UnitsToLegacy(std::u16string_view units, int codePage) {
    ConverterPtr conv = OpenConverter(codePage);
    if (!conv) return {};
    std::string bytes;
    bytes.reserve(units.size() * 2 + 1);
    const size_t maxChar = static_cast<size_t>(ucnv_getMaxCharSize(conv.get()));
    // The euro sign keeps its one GBK byte, so files the Windows code page reads stay readable.
    const char16_t euro = codePage == kCodePageGbk ? u'\u20AC' : u'\0';
    size_t begin = 0;
    while (begin <= units.size()) {
        size_t end = euro ? units.find(euro, begin) : std::u16string_view::npos;
        if (end == std::u16string_view::npos) end = units.size();
        const std::u16string_view piece = units.substr(begin, end - begin);
        if (!piece.empty()) {
            const size_t before = bytes.size();
            bytes.resize(before + piece.size() * maxChar + 1);
            UErrorCode status = U_ZERO_ERROR;
            ucnv_resetFromUnicode(conv.get());
            const int32_t length = ucnv_fromUChars(conv.get(), bytes.data() + before,
                                                   static_cast<int32_t>(bytes.size() - before),
                                                   reinterpret_cast<const UChar*>(piece.data()),
                                                   static_cast<int32_t>(piece.size()), &status);
            if (U_FAILURE(status)) return {};
            bytes.resize(before + static_cast<size_t>(length));
        }
        if (end == units.size()) break;
        bytes.push_back('\x80');
        begin = end + 1;
    }
    return bytes;
}

std::u16string ToUnits(std::string_view text, int codePage) {
    if (codePage == kCodePageUtf8) return Utf8ToUnits(text);
    return LegacyToUnits(text, codePage);
}

std::string FromUnits(std::u16string_view units, int codePage) {
    if (codePage == kCodePageUtf8) return UnitsToUtf8(units);
    return UnitsToLegacy(units, codePage);
}

// The units of a zero-terminated UTF-16LE buffer, up to the terminator.
std::u16string UnitsFromBuffer(std::string_view wide) {
    std::u16string units;
    units.reserve(wide.size() / 2);
    for (size_t i = 0; i + 1 < wide.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(wide[i]) |
                                                    (static_cast<unsigned char>(wide[i + 1]) << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return units;
}

bool IsMark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

// Composes a base character with the combining marks after it where a precomposed character
// exists; everything else (compatibility ideographs included) stays as it is.
std::u16string ComposeMarkedSequences(std::u16string units) {
    bool anyMark = false;
    for (char16_t u : units) {
        if (u >= 0x300 && IsMark(u)) {
            anyMark = true;
            break;
        }
    }
    if (!anyMark) return units;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return units;
    const icu::UnicodeString source(false, reinterpret_cast<const UChar*>(units.data()),
                                    static_cast<int32_t>(units.size()));
    icu::UnicodeString result;
    int32_t i = 0;
    const int32_t length = source.length();
    while (i < length) {
        const int32_t base = i;
        i = source.moveIndex32(i, 1);
        int32_t end = i;
        while (end < length && IsMark(source.char32At(end))) end = source.moveIndex32(end, 1);
        if (end == i) {
            result.append(source, base, i - base);
            continue;
        }
        icu::UnicodeString composed;
        status = U_ZERO_ERROR;
        nfc->normalize(source.tempSubStringBetween(base, end), composed, status);
        if (U_FAILURE(status)) {
            result.append(source, base, end - base);
        } else {
            result.append(composed);
        }
        i = end;
    }
    return std::u16string(reinterpret_cast<const char16_t*>(result.getBuffer()),
                          static_cast<size_t>(result.length()));
}

// The characters of every well-formed two-byte GBK code, decoded once by the converter so that
// long texts need not call it per character. 0 marks a code that needs the converter's own
// handling (unassigned, or not a plain lead and trail pair).
struct PairTable {
    std::vector<char16_t> units = std::vector<char16_t>(0x10000, u'\0');
};

PairTable BuildPairTable() {
    PairTable table;
    std::string codes;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (!IsTrail(trail)) continue;
            codes.push_back(static_cast<char>(lead));
            codes.push_back(static_cast<char>(trail));
        }
    }
    ConverterPtr conv = OpenConverter(kCodePageGbk);
    if (!conv) return table;
    std::vector<UChar> units(codes.size() + 1);
    std::vector<int32_t> offsets(codes.size() + 1);
    UChar* target = units.data();
    const char* source = codes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(conv.get(), &target, units.data() + units.size(), &source,
                   codes.data() + codes.size(), offsets.data(), true, &status);
    if (U_FAILURE(status)) return table;
    const size_t produced = static_cast<size_t>(target - units.data());
    // Keep a code only when it gave exactly one unit of its own and a real character.
    std::vector<int> perPair(codes.size() / 2, 0);
    for (size_t k = 0; k < produced; ++k) {
        if (offsets[k] >= 0) ++perPair[static_cast<size_t>(offsets[k]) / 2];
    }
    for (size_t k = 0; k < produced; ++k) {
        if (offsets[k] < 0 || offsets[k] % 2 != 0) continue;
        const size_t pair = static_cast<size_t>(offsets[k]) / 2;
        const UChar u = units[k];
        if (perPair[pair] != 1 || u < 0x80 || u == 0xFFFD || U16_IS_SURROGATE(u)) continue;
        const unsigned code = (static_cast<unsigned char>(codes[2 * pair]) << 8) |
                              static_cast<unsigned char>(codes[2 * pair + 1]);
        table.units[code] = u;
    }
    return table;
}

void AppendCodePointAsUtf8(uint32_t c, std::string& utf8) {
    if (c < 0x800) {
        utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
        utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        const char bytes[3] = {static_cast<char>(0xE0 | (c >> 12)),
                               static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (c & 0x3F))};
        utf8.append(bytes, 3);
    } else {
        const char bytes[4] = {
            static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        utf8.append(bytes, 4);
    }
}

// Appends the UTF-8 form of a run of non-ASCII characters as the run scan cut them; false (with
// nothing appended) when any of them needs the converter. Four-byte codes from 90 30 81 30 on
// are the supplementary planes in order, so they need no table; a byte that starts no character
// reads as U+FFFD, as the converter reads it alone (0x80 as the euro sign, see AppendGbkUnits).
bool AppendRunAsUtf8(std::string_view run, std::string& utf8) {
    static const PairTable table = BuildPairTable();
    const size_t before = utf8.size();
    size_t i = 0;
    while (i < run.size()) {
        const auto b0 = static_cast<unsigned char>(run[i]);
        const size_t w = ConverterWidth(run, i);
        if (w == 1) {
            AppendCodePointAsUtf8(b0 == 0x80 ? 0x20AC : 0xFFFD, utf8);
            ++i;
            continue;
        }
        if (w == 4) {
            if (b0 < 0x90 || b0 > 0xE3) break;
            const uint32_t linear = ((static_cast<uint32_t>(b0 - 0x90) * 10 +
                                      (static_cast<unsigned char>(run[i + 1]) - 0x30)) *
                                         126 +
                                     (static_cast<unsigned char>(run[i + 2]) - 0x81)) *
                                        10 +
                                    (static_cast<unsigned char>(run[i + 3]) - 0x30);
            if (linear > 0x10FFFF - 0x10000) break;
            AppendCodePointAsUtf8(0x10000 + linear, utf8);
            i += 4;
            continue;
        }
        const char16_t c = table.units[(b0 << 8) | static_cast<unsigned char>(run[i + 1])];
        if (c == 0) break;
        AppendCodePointAsUtf8(c, utf8);
        i += 2;
    }
    if (i == run.size()) return true;
    utf8.resize(before);
    return false;
}

}  // namespace

ByteBuffer ToWideText(std::string_view text, std::optional<int> codePage) {
    const std::u16string units = ToUnits(AsText(text), codePage.value_or(kCodePageUtf8));
    ByteBuffer wide;
    wide.reserve((units.size() + 1) * 2);
    for (char16_t u : units) {
        wide.push_back(static_cast<char>(u & 0xFF));
        wide.push_back(static_cast<char>(u >> 8));
    }
    wide.append(2, '\0');
    return wide;
}

std::string FromWideText(std::string_view wide, std::optional<int> codePage) {
    return std::string(AsText(FromUnits(UnitsFromBuffer(wide), codePage.value_or(kCodePageGbk))));
}

GbkText Utf8ToGbk(std::string_view utf8) {
    utf8 = AsText(utf8);
    if (IsAscii(utf8)) return GbkText(utf8);
    return GbkText(AsText(UnitsToLegacy(Utf8ToUnits(utf8), kCodePageGbk)));
}

std::string GbkToUtf8(std::string_view gbk) {
    std::string utf8;
    if (AppendGbkTextAsUtf8(gbk, utf8) == std::string_view::npos) return {};
    return utf8;
}

GbkText Big5ToGbk(std::string_view big5) {
    big5 = AsText(big5);
    return GbkText(AsText(UnitsToLegacy(LegacyToUnits(big5, kCodePageBig5), kCodePageGbk)));
}

GbkText Big5ToGbkSimplified(std::string_view big5) { return ToSimplifiedGbk(Big5ToGbk(big5)); }

GbkText ToSimplifiedGbk(std::string_view gbk) {
    gbk = AsText(gbk);
    if (IsAscii(gbk)) return GbkText(gbk);

    static std::mutex mutex;
    static std::unique_ptr<icu::Transliterator> transliterator;
    static bool tried = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!tried) {
        tried = true;
        UErrorCode status = U_ZERO_ERROR;
        transliterator.reset(
            icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) transliterator.reset();
    }
    if (!transliterator) return GbkText(gbk);

    ConverterPtr decoder = OpenConverter(kCodePageGbk);
    ConverterPtr encoder = OpenConverter(kCodePageGbk);
    if (!decoder || !encoder) return GbkText(gbk);
    UErrorCode status = U_ZERO_ERROR;
    // A simplified form that GBK cannot write is refused, so the character stays as it was.
    ucnv_setFromUCallBack(encoder.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);

    std::unordered_map<uint16_t, uint16_t> seen;
    GbkText result(gbk);
    for (size_t i = 0; i < result.size();) {
        // Four-byte characters have no traditional form to replace.
        if (CharacterWidth(result, i) != 2) {
            i += CharacterWidth(result, i);
            continue;
        }
        const uint16_t code = static_cast<uint16_t>((static_cast<unsigned char>(result[i]) << 8) |
                                                    static_cast<unsigned char>(result[i + 1]));
        auto it = seen.find(code);
        if (it == seen.end()) {
            uint16_t mapped = code;
            UChar units[4];
            status = U_ZERO_ERROR;
            const int32_t count =
                ucnv_toUChars(decoder.get(), units, 4, result.data() + i, 2, &status);
            if (U_SUCCESS(status) && count == 1 && units[0] != 0xFFFD) {
                icu::UnicodeString text(units[0]);
                transliterator->transliterate(text);
                char out[8];
                status = U_ZERO_ERROR;
                ucnv_resetFromUnicode(encoder.get());
                const int32_t written = ucnv_fromUChars(encoder.get(), out, sizeof out,
                                                        text.getBuffer(), text.length(), &status);
                if (U_SUCCESS(status) && written == 2) {
                    mapped = static_cast<uint16_t>((static_cast<unsigned char>(out[0]) << 8) |
                                                   static_cast<unsigned char>(out[1]));
                }
            }
            it = seen.emplace(code, mapped).first;
        }
        result[i] = static_cast<char>(it->second >> 8);
        result[i + 1] = static_cast<char>(it->second & 0xFF);
        i += 2;
    }
    return result;
}

GbkText Utf8BytesToGbk(std::string_view utf8) {
    if (IsAscii(utf8)) return GbkText(AsText(utf8));
    return GbkText(AsText(UnitsToLegacy(ComposeMarkedSequences(Utf8ToUnits(utf8)), kCodePageGbk)));
}

// GBK to UTF-8 for large, mostly ASCII texts: ASCII runs are copied as they are and only the
// runs of double-byte characters go through the converter. The same pass finds the text's end
// and, when asked, copies the text itself (the source is still in cache then).
size_t AppendGbkTextAsUtf8(std::string_view gbk, std::string& utf8, std::string* copy) {
    utf8.reserve(utf8.size() + gbk.size() + gbk.size() / 2);
    if (copy) copy->reserve(copy->size() + gbk.size());
    ConverterPtr conv;
    std::u16string units;
    size_t i = 0;
    while (i < gbk.size()) {
        const size_t runEnd = PlainRunEnd(gbk, i);
        utf8.append(gbk.data() + i, runEnd - i);
        if (copy) copy->append(gbk.data() + i, runEnd - i);
        i = runEnd;
        if (i >= gbk.size() || gbk[i] == '\0') break;
        // A run of non-ASCII characters, cut where the converter cuts them: a lead byte takes
        // a whole four-byte code, else the byte after it only when that is a trail byte (which
        // may be ASCII); 0x80 and 0xFF stand alone. Cutting otherwise could split a character.
        size_t end = i;
        while (end < gbk.size() && static_cast<unsigned char>(gbk[end]) >= 0x80) {
            end += ConverterWidth(gbk, end);
        }
        if (AppendRunAsUtf8(gbk.substr(i, end - i), utf8)) {
            if (copy) copy->append(gbk.data() + i, end - i);
            i = end;
            continue;
        }
        if (!conv) {
            conv = OpenConverter(kCodePageGbk);
            if (!conv) return std::string_view::npos;
        }
        units.clear();
        if (!AppendGbkUnits(conv.get(), gbk.substr(i, end - i), units)) {
            return std::string_view::npos;
        }
        AppendUnitsAsUtf8(units, utf8);
        if (copy) copy->append(gbk.data() + i, end - i);
        i = end;
    }
    return i;
}

void AppendUnitsAsUtf8(std::u16string_view units, std::string& utf8) {
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

size_t AsciiRunEnd(std::string_view bytes, size_t from) {
    size_t i = from;
    while (true) {
        i = PlainRunEnd(bytes, i);
        if (i >= bytes.size() || bytes[i] != '\0') return i;
        ++i;
    }
}

size_t PlainRunEnd(std::string_view bytes, size_t from) {
    const char* data = bytes.data();
    const size_t size = bytes.size();
    size_t i = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time: answers are megabytes of almost nothing but ASCII.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int stop = _mm_movemask_epi8(chunk) | _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero));
        if (stop != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(stop)));
    }
#endif
    while (i < size && data[i] != '\0' && static_cast<unsigned char>(data[i]) < 0x80) ++i;
    return i;
}

size_t CharacterWidth(std::string_view text, size_t i) {
    if (static_cast<unsigned char>(text[i]) < 0x80 || i + 1 >= text.size()) return 1;
    return IsFourByteAt(text, i) ? 4 : 2;
}

bool IsValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, text.size(), c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace vantrel
