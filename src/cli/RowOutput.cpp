/*
 * Converts GBK cells to UTF-8 and writes them through a sink chosen by format. The stream sinks
 * convert, escape and flush row by row, while the table sink holds its lines until Finish, when
 * the column widths are known. GoodsPrinter sits on top: it remembers the current keyword or
 * category and decides whether that becomes a header row, a first column or a JSON member. Keyword
 * or Category therefore has to be called before the rows it applies to, and Finish once after the
 * last row, or a table stays unprinted and a JSON array unclosed.
 */
#include "cli/RowOutput.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <QString>
#include <algorithm>
#include <array>
#include <utility>

#include "cli/DecisionCommands.h"
#include "market/KeywordAnalysis.h"
#include "text/CodePage.h"
#include "text/Csv.h"
#include "text/Json.h"

namespace vantrel::cli {
namespace {

// The UTF-8 form of the cell that stands for no daily limit. It is compared after conversion, so
// it must match the output of OutputText byte for byte.
constexpr std::string_view kUnlimitedUtf8 = "不限额";

struct Decoded {
    char32_t codePoint;
    size_t length;
};

// One code point; a malformed sequence counts as one replacement character.
Decoded DecodeAt(std::string_view text, size_t i) {
    // The caller keeps i below text.size(). U8_NEXT then moves i forward by at least one byte even
    // on malformed input, so loops that add the returned length come to an end.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, text.size(), c);
    // ICU gives a negative value for a malformed sequence. The length still covers the bytes
    // consumed, so callers that copy by length keep the original bytes, not the replacement
    // character.
    return {c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c), i - start};
}

// Marks drawn over the character before them, and invisible format characters.
bool TakesNoColumn(char32_t c) {
    // Spacing combining marks are not in this list and so count as a column. Default-ignorable
    // code points include the zero-width joiner and the variation selectors used in emoji.
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool IsWide(char32_t c) {
    // Characters of ambiguous East Asian width are not matched and count as one column.
    const auto width = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH;
}

// C0, DEL, C1, and the bidirectional embeddings, overrides and isolates, which would reorder
// the text after them.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::vector<std::string> ConvertRow(std::span<const GbkText> cells) {
    std::vector<std::string> converted;
    converted.reserve(cells.size());
    for (const GbkText& cell : cells) converted.push_back(OutputText(cell));
    return converted;
}

class StreamSink : public RowSink {
public:
    StreamSink(std::FILE* out, std::function<void()> beforeWrite)
        : out_(out), beforeWrite_(std::move(beforeWrite)) {}

protected:
    // Each row goes out at once, so that a script reading the pipe sees rows as they come.
    void Emit(const std::string& text) {
        // The hook runs before the bytes go out, so a progress line is erased first and not mixed
        // into the row.
        if (beforeWrite_) beforeWrite_();
        std::fwrite(text.data(), 1, text.size(), out_);
        std::fflush(out_);
    }

private:
    std::FILE* out_;
    std::function<void()> beforeWrite_;
};

class TsvSink : public StreamSink {
public:
    TsvSink(const std::vector<std::string>& titles, std::FILE* out, std::function<void()> hook)
        : StreamSink(out, std::move(hook)) {
        // The title line is written on construction, so a run without rows still produces a
        // header.
        Emit(Line(titles));
    }
    void WriteRow(std::span<const GbkText> cells) override { Emit(Line(ConvertRow(cells))); }
    void Finish() override {}

private:
    static std::string Line(const std::vector<std::string>& cells) {
        std::string line;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) line += '\t';
            // A tab or line feed inside a cell becomes a space here, which keeps the number of
            // fields and lines right without any quoting.
            line += PlainCell(cells[i]);
        }
        line += '\n';
        return line;
    }
};

class CsvSink : public StreamSink {
public:
    CsvSink(const std::vector<std::string>& titles, std::FILE* out, std::function<void()> hook,
            bool bom)
        : StreamSink(out, std::move(hook)) {
        // The mark has to be the very first bytes of the output, so it goes out together with the
        // titles. These come from the program and take the plain CsvLine, unlike the rows.
        Emit((bom ? std::string("\xEF\xBB\xBF") : std::string()) + Line(titles));
    }
    // Cells come from the marketplace's answers: none may run in a spreadsheet.
    void WriteRow(std::span<const GbkText> cells) override {
        Emit(FormulaSafeCsvLine(ConvertRow(cells)));
    }
    void Finish() override {}

private:
    static std::string Line(const std::vector<std::string>& cells) { return CsvLine(cells); }
};

// JSON objects, as one array or one object a line. The cells are strings; typed objects come
// in whole through WriteObject.
class JsonSink : public StreamSink {
public:
    JsonSink(std::vector<std::string> titles, std::FILE* out, std::function<void()> hook,
             bool lines, std::vector<JsonColumn> columns)
        : StreamSink(out, std::move(hook)), lines_(lines), columns_(std::move(columns)) {
        keys_.reserve(titles.size());
        // Keys are quoted and escaped once here and then reused for each row.
        for (const std::string& title : titles) keys_.push_back(JsonString(title));
    }
    void WriteRow(std::span<const GbkText> cells) override {
        const std::vector<std::string> values = ConvertRow(cells);
        std::string object = "{";
        for (size_t i = 0; i < keys_.size(); ++i) {
            if (i > 0) object += ',';
            object += keys_[i];
            object += ':';
            // The keys decide the shape of the object: a short row is filled up with empty values,
            // and cells beyond the last key are dropped.
            const std::string value = i < values.size() ? values[i] : std::string();
            const JsonColumn kind = i < columns_.size() ? columns_[i] : JsonColumn::Text;
            // Without kinds an empty cell stays an empty string; with kinds it becomes null
            // through JsonValue.
            if (columns_.empty()) {
                object += JsonString(value);
            } else if (kind == JsonColumn::Text) {
                object += JsonValue(value, false);
            } else if (kind == JsonColumn::Limit && value == kUnlimitedUtf8) {
                // No limit is null, the same as an empty cell, so a reader of the column meets
                // numbers or null instead of a word.
                object += "null";
            } else {
                object += JsonValue(value, true);
            }
        }
        object += '}';
        WriteObject(object);
    }
    void WriteObject(const std::string& object) {
        if (lines_) {
            Emit(object + "\n");
        } else {
            // The separator is written before an object, not after it, because the sink cannot
            // know which row is the last. Two rows give "[", the first object, a comma, the second
            // object, and then "]" from Finish.
            Emit((rows_ == 0 ? "[\n" : ",\n") + object);
        }
        ++rows_;
    }
    void Finish() override {
        // With no rows the opening bracket has not been written yet, so the whole empty array goes
        // out here. JSON Lines need no ending.
        if (!lines_) Emit(rows_ == 0 ? "[]\n" : "\n]\n");
    }

private:
    std::vector<std::string> keys_;
    bool lines_;
    std::vector<JsonColumn> columns_;
    size_t rows_ = 0;
};

class TableSink : public RowSink {
public:
    TableSink(std::vector<std::string> titles, std::FILE* out, std::function<void()> hook)
        : out_(out), beforeWrite_(std::move(hook)) {
        AddLine(std::move(titles));
    }
    void WriteRow(std::span<const GbkText> cells) override { AddLine(ConvertRow(cells)); }
    void Finish() override {
        std::vector<int> widths;
        for (const Line& line : lines_) {
            // Lines may differ in length; widths grows to the longest one and new columns start at
            // 0.
            widths.resize(std::max(widths.size(), line.cells.size()), 0);
            for (size_t i = 0; i < line.cells.size(); ++i) {
                widths[i] = std::max(widths[i], line.widths[i]);
            }
        }
        std::string text;
        for (size_t n = 0; n < lines_.size(); ++n) {
            text += Format(lines_[n], widths);
            if (n == 0) {
                Line rule;
                for (int width : widths) {
                    // The dashes are as wide as the column, one column each, so the rule needs no
                    // measuring.
                    rule.cells.emplace_back(static_cast<size_t>(width), '-');
                    rule.widths.push_back(width);
                }
                text += Format(rule, widths);
            }
        }
        if (beforeWrite_) beforeWrite_();
        std::fwrite(text.data(), 1, text.size(), out_);
        std::fflush(out_);
    }

private:
    struct Line {
        std::vector<std::string> cells;
        std::vector<int> widths;
    };

    void AddLine(std::vector<std::string> cells) {
        Line line;
        for (std::string& cell : cells) {
            line.cells.push_back(PlainCell(cell));
            // Measured on the plain text that will be printed, in terminal columns and not bytes:
            // "关键词" is 9 bytes but 6 columns wide.
            line.widths.push_back(DisplayWidth(line.cells.back()));
        }
        lines_.push_back(std::move(line));
    }

    // Two spaces between columns; the last cell is not padded, so no line ends in blanks.
    static std::string Format(const Line& line, const std::vector<int>& widths) {
        std::string text;
        for (size_t i = 0; i < line.cells.size(); ++i) {
            if (i > 0) text += "  ";
            text += line.cells[i];
            if (i + 1 < line.cells.size()) {
                // Not negative, because widths[i] is the maximum over all lines. In a column 6
                // wide, a cell of width 2 gets 4 blanks, then the two between columns.
                text.append(static_cast<size_t>(widths[i] - line.widths[i]), ' ');
            }
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        text += '\n';
        return text;
    }

    std::FILE* out_;
    std::function<void()> beforeWrite_;
    std::vector<Line> lines_;
};

}  // namespace

std::string OutputText(std::string_view gbk) {
    std::string utf8 = GbkToUtf8(AsText(gbk));
    // The converter substitutes what it cannot map; should a malformed sequence get through
    // all the same, it is replaced before it reaches a JSON or CSV reader.
    if (IsValidUtf8(utf8)) return utf8;
    // The round trip through QString puts U+FFFD in place of malformed sequences.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdString();
}

int DisplayWidth(std::string_view utf8) {
    int width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeAt(utf8, i);
        i += d.length;
        // Controls count as nothing here, so text that may hold them should pass through PlainCell
        // first, where each becomes a space one column wide.
        if (TakesNoColumn(d.codePoint) || IsControl(d.codePoint)) continue;
        width += IsWide(d.codePoint) ? 2 : 1;
    }
    return width;
}

std::string PlainCell(std::string_view utf8) {
    std::string plain;
    plain.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeAt(utf8, i);
        // Replacement goes by code point: a three-byte bidirectional control turns into one space,
        // not three.
        if (IsControl(d.codePoint)) {
            plain += ' ';
        } else {
            plain.append(utf8.substr(i, d.length));
        }
        i += d.length;
    }
    return plain;
}

std::string MessageText(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeAt(utf8, i);
        if (IsControl(d.codePoint)) {
            // Each byte of the character is escaped on its own: ESC becomes \x1B, and U+202E,
            // three bytes long, becomes \xE2\x80\xAE. Backslashes already in the text are not
            // doubled.
            for (size_t b = 0; b < d.length; ++b) {
                const auto byte = static_cast<unsigned char>(utf8[i + b]);
                text += "\\x";
                text += kHex[byte >> 4];
                text += kHex[byte & 0x0F];
            }
        } else {
            text.append(utf8.substr(i, d.length));
        }
        i += d.length;
    }
    return text;
}

std::string JsonValue(std::string_view utf8, bool numeric) {
    if (utf8.empty()) return "null";
    if (numeric) {
        // JSON's own number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        size_t i = 0;
        // Moves i past a run of digits and returns its length, so 0 means that a required digit is
        // missing.
        const auto digits = [&] {
            const size_t start = i;
            while (i < utf8.size() && utf8[i] >= '0' && utf8[i] <= '9') ++i;
            return i - start;
        };
        bool valid = true;
        if (i < utf8.size() && utf8[i] == '-') ++i;
        const size_t intStart = i;
        const size_t intDigits = digits();
        // A leading zero is allowed only on its own: "0" and "0.5" pass, while "007" has three
        // digits starting with 0 and ends up as a string.
        valid = intDigits > 0 && !(intDigits > 1 && utf8[intStart] == '0');
        if (valid && i < utf8.size() && utf8[i] == '.') {
            ++i;
            valid = digits() > 0;
        }
        if (valid && i < utf8.size() && (utf8[i] == 'e' || utf8[i] == 'E')) {
            ++i;
            if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-')) ++i;
            valid = digits() > 0;
        }
        // The whole text must have been consumed, so "12 " stays a string. A valid number is
        // copied as written: "12.50" keeps its last zero and long digit runs lose no precision.
        if (valid && i == utf8.size()) return std::string(utf8);
    }
    return JsonString(utf8);
}

std::unique_ptr<RowSink> MakeRowSink(OutputFormat format, std::vector<std::string> titles,
                                     std::FILE* out, std::function<void()> beforeWrite, bool bom,
                                     std::vector<JsonColumn> json) {
    switch (format) {
        case OutputFormat::Table:
            return std::make_unique<TableSink>(std::move(titles), out, std::move(beforeWrite));
        case OutputFormat::Tsv:
            return std::make_unique<TsvSink>(titles, out, std::move(beforeWrite));
        case OutputFormat::Csv:
            return std::make_unique<CsvSink>(titles, out, std::move(beforeWrite), bom);
        case OutputFormat::Json:
        case OutputFormat::Jsonl:
            return std::make_unique<JsonSink>(std::move(titles), out, std::move(beforeWrite),
                                              format == OutputFormat::Jsonl, std::move(json));
        case OutputFormat::Xlsx:
            // The JSON kinds also decide which sheet columns are numeric; without them the sheet
            // is all text.
            return MakeXlsxSink(SheetColumnsOf(titles, json), "结果", out);
    }
    return nullptr;
}

namespace {

// The JSON keys of the goods columns, in the order of GoodsColumn, and whether each is a number.
constexpr std::array<std::pair<const char*, bool>, kPromotedGoodsColumns> kGoodsKeys = {{
    {"id", true},
    {"goods_name", false},
    {"goods_id", true},
    {"price", true},
    {"group_price", true},
    {"rank", true},
    {"quality_score", true},
    {"bid", true},
    {"daily_limit", true},
    {"sales", true},
    {"group_buyers", true},
    {"shop_name", false},
    {"shop_goods", true},
    {"shop_sales", true},
}};

std::vector<std::string> GoodsTitles(bool keywordColumn) {
    std::vector<std::string> titles;
    // This extra title must go with the extra first cell that Row adds; both depend on
    // keywordColumn_.
    if (keywordColumn) titles.emplace_back("关键词");
    titles.insert(titles.end(), kGoodsColumnTitles.begin(), kGoodsColumnTitles.end());
    return titles;
}

bool IsJson(OutputFormat format) {
    return format == OutputFormat::Json || format == OutputFormat::Jsonl;
}

}  // namespace

GoodsPrinter::GoodsPrinter(OutputFormat format, Kind kind, std::FILE* out,
                           std::function<void()> beforeWrite, bool bom)
    : format_(format) {
    const bool table = format == OutputFormat::Table || format == OutputFormat::Tsv;
    headerRows_ = table && kind == Kind::Batch;
    // In the table and TSV a batch has header rows instead, so only located rows need the column.
    // The other formats have no header rows and carry the keyword in batch rows as well.
    keywordColumn_ = table ? kind == Kind::Located : kind != Kind::Single;
    if (format == OutputFormat::Xlsx) {
        // Built directly because the goods sheet has its own column kinds; through MakeRowSink,
        // which gets none below, all columns would be text.
        sink_ = MakeXlsxSink(GoodsSheetColumns(keywordColumn_), kGoodsSheetName, out);
        return;
    }
    sink_ = MakeRowSink(format, GoodsTitles(keywordColumn_), out, std::move(beforeWrite), bom);
}

void GoodsPrinter::Keyword(const GbkText& keyword) {
    keyword_ = keyword;
    hasKeyword_ = true;
    // The header row goes out at once, so Keyword must be called before the first row of its
    // group, even if no rows follow.
    if (headerRows_) sink_->WriteRow(MakeKeywordHeaderRow(keyword));
}

void GoodsPrinter::Category(const GbkText& id) {
    category_ = id;
    hasCategory_ = true;
}

void GoodsPrinter::Row(const PromotedGoodsRow& row) {
    if (IsJson(format_)) {
        std::string object = "{";
        // Keyword and Category are alternatives: each branch writes the "keyword" member itself,
        // as null for a category.
        if (hasKeyword_) object += "\"keyword\":" + JsonString(OutputText(keyword_)) + ",";
        if (hasCategory_) {
            object +=
                "\"keyword\":null,\"category\":" + JsonValue(OutputText(category_), true) + ",";
        }
        for (size_t i = 0; i < kGoodsKeys.size(); ++i) {
            if (i > 0) object += ',';
            object += '"';
            object += kGoodsKeys[i].first;
            object += "\":";
            const std::string cell = OutputText(row[i]);
            // Only the daily limit column is tested, so a goods or shop name with the same text
            // stays a string.
            const bool unlimited =
                i == static_cast<size_t>(GoodsColumn::DailyLimit) && cell == kUnlimitedUtf8;
            object += unlimited ? "null" : JsonValue(cell, kGoodsKeys[i].second);
        }
        object += '}';
        // The cast holds because for Json and Jsonl the constructor takes its sink from
        // MakeRowSink, which returns a JsonSink for both. The object is written whole, so the
        // titles given to that sink are not used as keys.
        static_cast<JsonSink&>(*sink_).WriteObject(object);
        return;
    }
    if (!keywordColumn_) {
        sink_->WriteRow(row);
        return;
    }
    // The keyword is repeated in each row. It stays an empty cell if none was set, which keeps the
    // other cells under their titles.
    std::vector<GbkText> cells = {keyword_};
    cells.insert(cells.end(), row.begin(), row.end());
    sink_->WriteRow(cells);
}

void GoodsPrinter::Finish() { sink_->Finish(); }

}  // namespace vantrel::cli
