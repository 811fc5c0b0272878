#pragma once
// XLSX workbooks of rows: one sheet after another, each with a frozen, filtered title row and
// columns as wide as their texts. Numbers go in as numbers, so that a spreadsheet sorts and sums
// them; every other cell as text, never as a formula. Rows stream to temporary files as they
// come (the writer's constant-memory mode), so a long batch costs no memory.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "market/Bids.h"
#include "market/Formats.h"
#include "text/GbkText.h"

namespace vantrel {

struct SheetColumn {
    std::string title;  // UTF-8
    bool numeric =
        false;  // a cell that is a plain number goes in as a number ("不限额" stays text)
};

class XlsxWriter {
public:
    // Starts the workbook at `path`; it is written whole by Close. Error() says when the file
    // cannot be started.
    explicit XlsxWriter(const std::string& path);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Ends the sheet before (its widths and filter) and starts a new one with its title row.
    void AddSheet(std::string_view name, std::vector<SheetColumn> columns);
    // One row of the current sheet, UTF-8 cells; an empty cell stays empty.
    void WriteRow(std::span<const std::string> cells);
    // The same from GB18030 cells.
    void WriteGbkRow(std::span<const GbkText> cells);

    // Writes the file; an empty text, or why it was not written. Called once.
    std::string Close();
    // Why the workbook failed so far; empty while all is well.
    const std::string& Error() const { return error_; }

private:
    void EndSheet();

    struct Workbook;
    std::unique_ptr<Workbook> book_;
    std::vector<SheetColumn> columns_;
    std::vector<double> widths_;
    unsigned rows_ = 0;
    std::string error_;
};

// The goods columns, with the keyword first for a batch.
std::vector<SheetColumn> GoodsSheetColumns(bool keywordColumn);
// The overview's columns.
std::vector<SheetColumn> OverviewSheetColumns();

// The names of the two sheets: the goods rows and the keyword overview.
inline constexpr std::string_view kGoodsSheetName = "推广商品";
inline constexpr std::string_view kOverviewSheetName = "关键词概览";

// One keyword's goods rows for a workbook (a single search: an empty keyword).
struct KeywordGoods {
    GbkText keyword;
    std::vector<PromotedGoodsRow> rows;
};

// A whole workbook: the goods sheet (a keyword column when `batch`), then, when `overview` is
// not empty, the overview sheet. An empty text, or why the file was not written.
std::string WriteGoodsWorkbook(const std::string& path, std::span<const KeywordGoods> keywords,
                               bool batch, std::span<const KeywordOverview> overview = {});

}  // namespace vantrel
