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
#include "text/GbkText.h"

namespace vantrel::cli {

// GBK (up to its first zero byte) as valid UTF-8: what the converter cannot map becomes a
// substitute character, never a stray byte.
std::string OutputText(std::string_view gbk);

// Columns a UTF-8 text takes on a terminal: East Asian wide characters (CJK, full-width forms,
// most emoji) take two, combining marks and invisible format characters none, everything
// else one.
int DisplayWidth(std::string_view utf8);

// Control characters (C0, DEL, C1) replaced by spaces, so that a cell can neither break a line
// or a TSV field nor steer the terminal.
std::string PlainCell(std::string_view utf8);

// One JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);

class RowSink {
public:
    virtual ~RowSink() = default;
    // One row of GBK cells, as many as there are titles.
    virtual void WriteRow(std::span<const GbkText> cells) = 0;
    // Ends the output (the table is printed here; the other formats stream their rows).
    virtual void Finish() = 0;
};

// titles: UTF-8. beforeWrite (may be empty) runs before each write to out, so that a progress
// line on the same terminal can be cleared first.
std::unique_ptr<RowSink> MakeRowSink(OutputFormat format, std::vector<std::string> titles,
                                     std::FILE* out, std::function<void()> beforeWrite = {});

}  // namespace vantrel::cli
