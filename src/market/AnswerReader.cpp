#include "market/AnswerReader.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "text/CodePage.h"
#include "web/Transfer.h"
#include "web/UrlCoding.h"

namespace vantrel {
namespace {

namespace od = simdjson::ondemand;

// Fetched answers keep kRoomPastBody bytes past their end so that they are read in place.
static_assert(simdjson::SIMDJSON_PADDING <= kRoomPastBody);

// The On-Demand front end, measured against the DOM parser on a 5.5 MB search answer here:
// 4.4 to 6 ms against 9 to 10 ms, since it builds no tape of the parts it skips.
//
// One parser and one input buffer per thread, reused: answers come one after another, and a
// buffer made per answer would be faulted in anew each time. An answer over 2 MB gets its own,
// so that a rare large answer's buffers (several times its size) are not kept for good.
constexpr size_t kReusedBytes = 2u << 20;

struct Input {
    od::parser parser;
    std::string buffer;
};

Input& ThreadInput() {
    thread_local Input input;
    return input;
}

// The text copied into a padded buffer (written once, never zero-filled beyond the padding).
simdjson::padded_string_view Padded(std::string& buffer, std::string_view text) {
    buffer.clear();
    buffer.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    buffer.append(text);
    buffer.append(simdjson::SIMDJSON_PADDING, ' ');
    return simdjson::padded_string_view(buffer.data(), text.size(), buffer.size());
}

// The text with each ill-formed UTF-8 sequence (its maximal part) replaced by U+FFFD, as the
// code page conversion does: one broken byte in a goods name must not cost the whole answer.
void RepairUtf8(std::string_view text, std::string& out) {
    const auto cont = [&](size_t i) {
        return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    out.clear();
    out.reserve(text.size() + simdjson::SIMDJSON_PADDING + 64);
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (b < 0x80) {
            out += text[i++];
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        }
        size_t good = 0;  // bytes after the lead that continue it
        if (need > 0 && i + 1 < text.size()) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if (second >= low && second <= high) {
                good = 1;
                while (good < need && cont(i + 1 + good)) ++good;
            }
        }
        if (need > 0 && good == need) {
            out.append(text.substr(i, need + 1));
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += (need > 0 && good == need) ? need + 1 : good + 1;
    }
    const size_t length = out.size();
    out.append(simdjson::SIMDJSON_PADDING, ' ');
    out.resize(length + simdjson::SIMDJSON_PADDING);
}

// Runs `read` over the document of `text`, with the thread's parser or, for a very large text,
// one of its own. `readable` bytes from text.data() may be read: with room for the parser's
// padding the text is read where it is, else copied. False when the text is not JSON.
template <typename Read>
bool WithDocument(std::string_view text, size_t readable, Read read) {
    const auto run = [&](od::parser& parser, std::string& buffer) {
        od::document doc;
        const simdjson::padded_string_view input =
            readable >= text.size() + simdjson::SIMDJSON_PADDING
                ? simdjson::padded_string_view(text.data(), text.size(), readable)
                : Padded(buffer, text);
        const simdjson::error_code error = parser.iterate(input).get(doc);
        if (error == simdjson::UTF8_ERROR) {
            std::string repaired;
            RepairUtf8(text, repaired);
            const size_t length = repaired.size() - simdjson::SIMDJSON_PADDING;
            buffer.swap(repaired);
            if (parser.iterate(simdjson::padded_string_view(buffer.data(), length, buffer.size()))
                    .get(doc)) {
                return false;
            }
            return read(doc);
        }
        if (error) return false;
        return read(doc);
    };
    if (text.size() > kReusedBytes) {
        od::parser parser;
        std::string buffer;
        return run(parser, buffer);
    }
    Input& input = ThreadInput();
    return run(input.parser, input.buffer);
}

// A field's key. Keys are plain text almost always: then the key is the raw text itself, with
// no copy made (a copy per key is most of the cost of an answer of many small records).
bool FieldKey(od::field& field, std::string_view& key) {
    const char* raw = field.key().raw();
    size_t length = 0;
    while (raw[length] != '"' && raw[length] != '\\') ++length;
    if (raw[length] == '"') {
        key = std::string_view(raw, length);
        return true;
    }
    return !field.unescaped_key().get(key);
}

bool KeyIs(std::string_view key, std::string_view lowerName) {
    if (key.size() != lowerName.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerName[i]) return false;
    }
    return true;
}

// A scalar as its cell text: a string unescaped, a number or a truth value as written. Nothing
// for null, objects and arrays, which are no value of a cell.
bool ScalarText(od::value& value, std::optional<std::string_view>& out) {
    od::json_type type;
    if (value.type().get(type)) return false;
    if (type == od::json_type::string) {
        std::string_view text;
        if (value.get_string().get(text)) return false;
        out = text;
    } else if (type == od::json_type::number || type == od::json_type::boolean) {
        std::string_view raw = value.raw_json_token();
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' ||
                                raw.back() == '\r')) {
            raw.remove_suffix(1);
        }
        out = raw;
    }
    return true;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A cell's text in the internal code page; ASCII (every number) as it is.
// A zero byte (a decoded \u0000) would end the text wherever it is shown: dropped.
GbkText CellText(std::string_view utf8) {
    GbkText text = IsAscii(utf8) ? GbkText(utf8) : Utf8ToGbk(utf8);
    std::erase(text, '\0');
    return text;
}

enum AdKey { kMaxCost, kCostType, kMeli, kSceneId, kGoodsId, kInitBid, kAdKeys };
constexpr std::array<std::string_view, kAdKeys> kAdKeyNames = {"max_cost", "cost_type", "meli",
                                                               "scene_id", "goods_id",  "init_bid"};

struct AdFields {
    std::array<std::optional<std::string_view>, kAdKeys> values;
};

// The fields of one `ad` object; the first of a repeated key counts.
bool ReadAd(od::value& value, AdFields& ad) {
    od::object object;
    if (value.get_object().get(object)) return false;
    for (auto item : object) {
        od::field field;
        if (std::move(item).get(field)) return false;
        std::string_view key;
        if (!FieldKey(field, key)) return false;
        for (int k = 0; k < kAdKeys; ++k) {
            if (ad.values[k] || !KeyIs(key, kAdKeyNames[k])) continue;
            if (!ScalarText(field.value(), ad.values[k])) return false;
            break;
        }
    }
    return true;
}

void TakePlacement(const AdFields& ad, SlotReading& reading) {
    ++reading.placements;
    if (static_cast<int>(reading.records.size()) >= kMaxPlacements) {
        ++reading.beyondLimit;
        return;
    }
    const auto text = [&](AdKey key) { return ad.values[key] ? CellText(*ad.values[key]) : ""; };
    PromotionSlot slot{.max_cost = text(kMaxCost),
                       .cost_type = text(kCostType),
                       .meli = text(kMeli),
                       .goods_id = text(kGoodsId),
                       .init_bid = text(kInitBid)};
    if (!IsCheckedId(slot.goods_id)) {
        ++reading.badIds;
        return;
    }
    if (!ad.values[kInitBid]) ++reading.missingBid;
    if (!ad.values[kMeli]) ++reading.missingQuality;
    if (!ad.values[kMaxCost]) ++reading.missingLimit;
    if (!ad.values[kInitBid] || !ad.values[kMeli] || !ad.values[kMaxCost]) ++reading.missingAny;
    reading.records.push_back(std::move(slot));
}

// One goods item: its `ad` object, when it has one and it is a placement of the answer's kind.
bool ReadItem(od::value& item, bool searchOnly, SlotReading& reading) {
    od::json_type type;
    if (item.type().get(type)) return false;
    if (type != od::json_type::object) return true;
    od::object object;
    if (item.get_object().get(object)) return false;
    bool seen = false;
    for (auto entry : object) {
        od::field field;
        if (std::move(entry).get(field)) return false;
        std::string_view key;
        if (!FieldKey(field, key)) return false;
        if (seen || !KeyIs(key, "ad")) continue;
        if (field.value().type().get(type)) return false;
        if (type != od::json_type::object) continue;
        seen = true;
        AdFields ad;
        if (!ReadAd(field.value(), ad)) return false;
        if (searchOnly && ad.values[kSceneId] != std::string_view("2")) continue;
        TakePlacement(ad, reading);
    }
    return true;
}

bool ReadItems(od::array& items, bool searchOnly, SlotReading& reading) {
    for (auto element : items) {
        od::value item;
        if (std::move(element).get(item)) return false;
        if (!ReadItem(item, searchOnly, reading)) return false;
    }
    return true;
}

// The items are the elements of the answer's lists (the goods list of either answer; other
// lists hold no `ad` records), or of the answer itself when it is a list.
SlotReading ReadSlotsOf(std::string_view text, size_t readable, bool searchOnly) {
    SlotReading reading;
    reading.json = WithDocument(text, readable, [&](od::document& doc) {
        od::json_type type;
        if (doc.type().get(type)) return false;
        if (type == od::json_type::array) {
            od::array items;
            return !doc.get_array().get(items) && ReadItems(items, searchOnly, reading);
        }
        od::object top;
        if (doc.get_object().get(top)) return false;
        for (auto entry : top) {
            od::field field;
            if (std::move(entry).get(field)) return false;
            if (field.value().type().get(type)) return false;
            if (type != od::json_type::array) continue;
            od::array items;
            if (field.value().get_array().get(items)) return false;
            if (!ReadItems(items, searchOnly, reading)) return false;
        }
        return true;
    });
    return reading;
}

// JSON text walked outside its strings, with the brackets open at each point: enough to find
// where an object ends, or what of a cut-off answer arrived whole, without parsing it.
struct BracketWalk {
    std::string open;
    bool inString = false;

    // text[i] as structure: its character, or 0 inside a string (an escape skips i past the
    // escaped character). A closing bracket pops `open`; false when none was open.
    bool Step(std::string_view text, size_t& i, char& c) {
        c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            c = 0;
        } else if (c == '"') {
            inString = true;
            c = 0;
        } else if (c == '{' || c == '[') {
            open += c;
        } else if (c == '}' || c == ']') {
            if (open.empty()) return false;
            open.pop_back();
        }
        return true;
    }
};

// Closes the brackets of `open`, innermost first.
void CloseBrackets(std::string& out, std::string_view open) {
    for (auto it = open.rbegin(); it != open.rend(); ++it) out += *it == '{' ? '}' : ']';
}

// The complete items of an answer that breaks off (cut off, or ended by a zero byte): the text
// up to the last item of a top-level list that closed, with the list and the answer closed
// after it. False when no item closed.
bool CompleteItems(std::string_view text, std::string& out) {
    BracketWalk walk;
    size_t end = 0;
    std::string openAtEnd;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = 0;
        if (!walk.Step(text, i, c)) return false;
        if ((c == '}' || c == ']') && (walk.open == "{[" || walk.open == "[")) {
            end = i + 1;
            openAtEnd = walk.open;
        }
    }
    if (end == 0) return false;
    out.assign(text.substr(0, end));
    CloseBrackets(out, openAtEnd);
    return true;
}

SlotReading ReadSlots(std::string_view answer, size_t readable, bool searchOnly) {
    const std::string_view text = AsText(answer);
    SlotReading reading = ReadSlotsOf(text, readable, searchOnly);
    if (reading.json || !reading.records.empty()) return reading;
    // A cut-off answer still gives the placements that arrived whole; it is no JSON all the same.
    std::string complete;
    if (CompleteItems(text, complete)) {
        reading = ReadSlotsOf(complete, 0, searchOnly);
        reading.json = false;
    }
    return reading;
}

// ---- goods pages ----

enum PageKey {
    kGoodsName,
    kMinNormalPrice,
    kMinGroupPrice,
    kGoodsNum,
    kSales,
    kLocalGroupsTotal,
    kMallName,
    kSoldQuantity,
    kGoodsIdKey,
    kGoodsIdSnake,
    kPageKeys
};
constexpr std::array<std::string_view, kPageKeys> kPageKeyNames = {
    "goodsname",        "minnormalprice", "mingroupprice", "goodsnum", "sales",
    "localgroupstotal", "mallname",       "soldquantity",  "goodsid",  "goods_id"};

struct PageObject {
    int parent = -1;
    std::string_view key;  // the key it stands under (of its list, for a list's element)
    std::array<std::optional<std::string_view>, kPageKeys> values;
};

constexpr size_t kMaxPageObjects = 100000;
// Deeper nesting than any real page has: refused before it exhausts the stack.
constexpr int kMaxDepth = 256;

bool WalkPage(od::value& value, int parent, std::string_view key, std::vector<PageObject>& objects,
              int depth = 0) {
    if (depth > kMaxDepth) return false;
    od::json_type type;
    if (value.type().get(type)) return false;
    if (type == od::json_type::array) {
        od::array array;
        if (value.get_array().get(array)) return false;
        for (auto element : array) {
            od::value item;
            if (std::move(element).get(item)) return false;
            if (!WalkPage(item, parent, key, objects, depth + 1)) return false;
        }
        return true;
    }
    if (type != od::json_type::object) return true;
    if (objects.size() >= kMaxPageObjects) return false;
    const int self = static_cast<int>(objects.size());
    objects.push_back({.parent = parent, .key = key, .values = {}});
    od::object object;
    if (value.get_object().get(object)) return false;
    for (auto entry : object) {
        od::field field;
        if (std::move(entry).get(field)) return false;
        std::string_view name;
        if (!FieldKey(field, name)) return false;
        od::json_type fieldType;
        if (field.value().type().get(fieldType)) return false;
        if (fieldType == od::json_type::object || fieldType == od::json_type::array) {
            if (!WalkPage(field.value(), self, name, objects, depth + 1)) return false;
            continue;
        }
        for (int k = 0; k < kPageKeys; ++k) {
            if (!KeyIs(name, kPageKeyNames[k])) continue;
            // The vector may have grown: index again.
            std::optional<std::string_view>& slot = objects[self].values[k];
            if (!slot && !ScalarText(field.value(), slot)) return false;
            break;
        }
    }
    return true;
}

constexpr std::string_view kEmbeddedMarker = "window.rawData";

// The embedded object's text at marker `at`: from the "{" after `window.rawData =` to its
// matching "}", skipping what strings hold. Empty when there is none; when the page ends inside
// it, `cutOff` receives the part that arrived, closed.
std::string_view EmbeddedObject(std::string_view page, size_t at, std::string* cutOff) {
    at += kEmbeddedMarker.size();
    const auto skipBlanks = [&] {
        while (at < page.size() &&
               (page[at] == ' ' || page[at] == '\t' || page[at] == '\r' || page[at] == '\n')) {
            ++at;
        }
    };
    skipBlanks();
    if (at >= page.size() || page[at] != '=') return {};
    ++at;
    skipBlanks();
    if (at >= page.size() || page[at] != '{') return {};
    const size_t begin = at;
    BracketWalk walk;
    size_t lastComma = 0;
    std::string openAtComma;
    for (; at < page.size(); ++at) {
        char c = 0;
        walk.Step(page, at, c);  // starts at "{": a closing bracket always has its opening one
        if ((c == '}' || c == ']') && walk.open.empty()) return page.substr(begin, at + 1 - begin);
        if (c == ',') {
            lastComma = at;
            openAtComma = walk.open;
        }
    }
    // The page ends inside the object (cut off, or a zero byte): what arrived whole before the
    // last comma, with its brackets closed.
    if (cutOff && lastComma > begin) {
        cutOff->assign(page.substr(begin, lastComma - begin));
        CloseBrackets(*cutOff, openAtComma);
    }
    return {};
}

bool SameId(const std::optional<std::string_view>& value, std::string_view goodsId) {
    return value && !goodsId.empty() && *value == goodsId;
}

// The goods object: the one of the requested id, else the one under "goods", else the first.
int ChooseGoods(const std::vector<PageObject>& objects, std::string_view goodsId) {
    int underGoods = -1;
    int first = -1;
    for (size_t i = 0; i < objects.size(); ++i) {
        const PageObject& object = objects[i];
        if (!object.values[kGoodsName]) continue;
        if (SameId(object.values[kGoodsIdKey], goodsId) ||
            SameId(object.values[kGoodsIdSnake], goodsId)) {
            return static_cast<int>(i);
        }
        if (underGoods < 0 && KeyIs(object.key, "goods")) underGoods = static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return underGoods >= 0 ? underGoods : first;
}

// The shop of goods object g: g itself, an object inside it, or one beside it; never a shop of
// some other part of the page (a recommendation's).
int ChooseShop(const std::vector<PageObject>& objects, int g) {
    if (objects[g].values[kMallName]) return g;
    int beside = -1;
    for (size_t i = 0; i < objects.size(); ++i) {
        const PageObject& object = objects[i];
        if (!object.values[kMallName]) continue;
        if (object.parent == g) return static_cast<int>(i);
        if (beside < 0 && object.parent == objects[g].parent && object.parent >= 0) {
            beside = static_cast<int>(i);
        }
    }
    return beside;
}

bool ReadEmbedded(std::string_view json, std::string_view goodsId, GoodsDetail& detail) {
    return WithDocument(json, 0, [&](od::document& doc) {
        std::vector<PageObject> objects;
        od::value root;
        if (doc.get_value().get(root)) return false;
        if (!WalkPage(root, -1, {}, objects)) return false;
        const int g = ChooseGoods(objects, goodsId);
        if (g < 0) return true;
        const int shop = ChooseShop(objects, g);
        const auto cell = [&](int object, PageKey key) -> GbkText {
            if (object < 0 || !objects[object].values[key]) return {};
            return CellText(*objects[object].values[key]);
        };
        detail.goodsName = cell(g, kGoodsName);
        detail.minNormalPrice = cell(g, kMinNormalPrice);
        detail.minGroupPrice = cell(g, kMinGroupPrice);
        detail.goodsNum = cell(g, kGoodsNum);
        detail.sales = cell(g, kSales);
        detail.localGroupsTotal = cell(g, kLocalGroupsTotal);
        detail.mallName = cell(shop, kMallName);
        detail.soldQuantity = cell(shop, kSoldQuantity);
        return true;
    });
}

// The first array of a value, in the order of the text.
bool FirstArray(od::value& value, std::vector<GbkText>& words, bool& found, int depth = 0) {
    if (depth > kMaxDepth) return false;
    od::json_type type;
    if (value.type().get(type)) return false;
    if (type == od::json_type::array) {
        found = true;
        od::array array;
        if (value.get_array().get(array)) return false;
        for (auto element : array) {
            od::value item;
            if (std::move(element).get(item)) return false;
            if (item.type().get(type)) return false;
            if (type != od::json_type::string) continue;
            std::string_view word;
            if (item.get_string().get(word)) return false;
            words.push_back(PercentDecodeToGbk(word));
        }
        return true;
    }
    if (type != od::json_type::object) return true;
    od::object object;
    if (value.get_object().get(object)) return false;
    for (auto entry : object) {
        od::field field;
        if (std::move(entry).get(field)) return false;
        if (!FirstArray(field.value(), words, found, depth + 1)) return false;
        if (found) return true;
    }
    return true;
}

}  // namespace

bool IsCheckedId(std::string_view id) {
    return !id.empty() && id.size() <= 20 &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

SlotReading ReadSearchAnswer(std::string_view answer, size_t readable) {
    return ReadSlots(answer, readable, true);
}

SlotReading ReadCategoryAnswer(std::string_view answer, size_t readable) {
    return ReadSlots(answer, readable, false);
}

GoodsPageReading ReadGoodsPage(std::string_view page, std::string_view goodsId) {
    GoodsPageReading reading;
    const std::string_view text = AsText(page);
    // The marker may also stand in a script's text before the assignment itself.
    constexpr int kTries = 8;
    size_t at = text.find(kEmbeddedMarker);
    for (int tries = 0; at != std::string_view::npos && tries < kTries; ++tries) {
        std::string cutOff;
        const std::string_view json = EmbeddedObject(text, at, &cutOff);
        if ((!json.empty() || !cutOff.empty()) &&
            ReadEmbedded(json.empty() ? std::string_view(cutOff) : json, goodsId, reading.detail)) {
            reading.embedded = true;
            return reading;
        }
        reading.detail = {};
        at = text.find(kEmbeddedMarker, at + kEmbeddedMarker.size());
    }
    // Real pages may hold script rather than strict JSON there.
    reading.detail = ParseGoodsDetail(Utf8ToGbk(text));
    return reading;
}

SubcategoryReading ReadSubcategoryAnswer(std::string_view answer) {
    SubcategoryReading reading;
    reading.json = WithDocument(AsText(answer), 0, [&](od::document& doc) {
        od::object top;
        if (doc.get_object().get(top)) return false;
        for (auto entry : top) {
            od::field field;
            if (std::move(entry).get(field)) return false;
            std::string_view key;
            if (!FieldKey(field, key)) return false;
            if (!KeyIs(key, "opt_infos")) continue;
            od::json_type type;
            if (field.value().type().get(type)) return false;
            if (type != od::json_type::array) return true;
            od::array list;
            if (field.value().get_array().get(list)) return false;
            for (auto element : list) {
                od::value item;
                if (std::move(element).get(item)) return false;
                if (item.type().get(type)) return false;
                if (type != od::json_type::object) continue;
                od::object object;
                if (item.get_object().get(object)) return false;
                std::optional<std::string_view> id;
                std::optional<std::string_view> name;
                for (auto member : object) {
                    od::field f;
                    if (std::move(member).get(f)) return false;
                    std::string_view k;
                    if (!FieldKey(f, k)) return false;
                    if (!id && KeyIs(k, "id")) {
                        if (!ScalarText(f.value(), id)) return false;
                    } else if (!name && KeyIs(k, "opt_name")) {
                        if (!ScalarText(f.value(), name)) return false;
                    }
                }
                if (!name) continue;
                if (!id || !IsCheckedId(*id)) {
                    ++reading.badIds;
                    continue;
                }
                // Names were percent-encoded in some answers.
                GbkText decoded = PercentDecodeToGbk(*name);
                std::erase(decoded, '\0');
                reading.entries.push_back({std::move(decoded), GbkText(*id)});
            }
            return true;
        }
        return true;
    });
    if (!reading.json) reading = SubcategoryReading{};
    return reading;
}

std::vector<GbkText> ReadSuggestionWords(std::string_view answer, bool* json) {
    std::vector<GbkText> words;
    bool found = false;
    const bool ok = WithDocument(AsText(answer), 0, [&](od::document& doc) {
        od::value root;
        if (doc.get_value().get(root)) return false;
        return FirstArray(root, words, found);
    });
    if (json) *json = ok;
    if (!ok) words.clear();
    return words;
}

}  // namespace vantrel
