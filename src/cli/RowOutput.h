#pragma once
// Rows printed as an aligned table, TSV, CSV (RFC 4180) or JSON. Cells arrive as GBK and leave
// as UTF-8; this is the one place where the program's texts are converted for output.

#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "market/Formats.h"
#include "text/GbkText.h"
#include "text/Json.h"

namespace vantrel::cli {

// GBK (up to its first zero byte) as valid UTF-8: what the converter cannot map becomes a
// substitute character, never a stray byte.
std::string OutputText(std::string_view gbk);

// Columns a UTF-8 text takes on a terminal: East Asian wide characters (CJK, full-width forms,
// most emoji) take two, combining marks and invisible format characters none, everything
// else one.
int DisplayWidth(std::string_view utf8);

// Control characters (C0, DEL, C1, bidirectional controls) replaced by spaces, so that a cell can
// neither break a line or a TSV field nor steer the terminal.
std::string PlainCell(std::string_view utf8);

// A text for a message on stderr: control characters (as PlainCell's) written as \xNN, so that a
// name from an answer can neither break the line nor steer the terminal.
std::string MessageText(std::string_view utf8);

// A cell as a typed JSON value: null when empty, a number when `numeric` and the text is a JSON
// number, else a string.
std::string JsonValue(std::string_view utf8, bool numeric);

class RowSink {
public:
    virtual ~RowSink() = default;
    // One row of GBK cells, as many as there are titles.
    virtual void WriteRow(std::span<const GbkText> cells) = 0;
    // Ends the output (the table is printed here; the other formats stream their rows).
    virtual void Finish() = 0;
};

// How a column's cells go into JSON: strings; numbers where they are JSON numbers; or daily
// limits, numbers with "不限额" as null. An empty cell of a typed column is null.
enum class JsonColumn { Text, Number, Limit };

// titles: UTF-8. beforeWrite (may be empty) runs before each write to out, so that a progress
// line on the same terminal can be cleared first. bom: a byte-order mark before CSV. json: the
// kind of each column in JSON; none given, every cell is a string.
std::unique_ptr<RowSink> MakeRowSink(OutputFormat format, std::vector<std::string> titles,
                                     std::FILE* out, std::function<void()> beforeWrite = {},
                                     bool bom = false, std::vector<JsonColumn> json = {});

// The goods rows of the search, category and batch commands. The table and TSV show the window's
// columns (a batch with a header row per keyword; located rows with a first column "关键词");
// CSV gives every batch row its keyword in a first column and has no header rows; JSON and
// JSONL give objects with ASCII keys and typed values, with the keyword where there is one.
class GoodsPrinter {
public:
    enum class Kind { Single, Batch, Located };
    GoodsPrinter(OutputFormat format, Kind kind, std::FILE* out,
                 std::function<void()> beforeWrite = {}, bool bom = false);
    // The keyword of the rows that follow.
    void Keyword(const GbkText& keyword);
    // The category of the rows, for a category run: JSON gives it and a null keyword.
    void Category(const GbkText& id);
    void Row(const PromotedGoodsRow& row);
    void Finish();
    // Where the rows go (an XLSX sink takes further sheets).
    RowSink& Sink() { return *sink_; }

private:
    OutputFormat format_;
    bool headerRows_ = false;     // a header row per keyword (batch in the table and TSV)
    bool keywordColumn_ = false;  // the keyword as a first column
    GbkText keyword_;
    bool hasKeyword_ = false;
    GbkText category_;
    bool hasCategory_ = false;
    std::unique_ptr<RowSink> sink_;
};

}  // namespace vantrel::cli
