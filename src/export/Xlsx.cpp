/*
 * Turns rows of text cells into a styled XLSX file through libxlsxwriter. A caller adds a sheet,
 * writes its rows in order and closes; WriteGoodsWorkbook runs that whole path for goods and
 * overview rows. Column widths grow as cells pass through and are applied once the sheet ends,
 * when the next one is added or the book closes. After a failed start, the later calls do nothing
 * and Close returns the reason, so callers need to check only its result.
 */
#include "export/Xlsx.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>

#include "text/CodePage.h"
#include "text/Csv.h"

namespace vantrel {
namespace {

// A spreadsheet cell holds at most this many characters.
constexpr size_t kMaxCellBytes = 32767;
// Column widths in character units: each column starts at the minimum, and the maximum applies
// only when the sheet ends. A cell of 100 ASCII letters asks for 102 and gets 60.
constexpr double kMinWidth = 6;
constexpr double kMaxWidth = 60;

// Columns a text takes in a spreadsheet's default font: CJK and full-width forms two, the
// rest one.
double TextWidth(std::string_view utf8) {
    double width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone gives the sequence length. "关键词" is three 3-byte characters, so 9
        // bytes count as width 6.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        i += length;
    }
    return width;
}

// XML cannot carry C0 controls other than tab and line breaks; a name from an answer may hold
// them.
std::string CellText(std::string_view utf8) {
    std::string text(utf8.substr(0, kMaxCellBytes));
    // Never end inside a character.
    while (text.size() == kMaxCellBytes && !text.empty() &&
           (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
        text.pop_back();
    }
    if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0) text.pop_back();
    // Working byte by byte cannot harm a multi-byte character, as its bytes are all 0x80 or above.
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) c = ' ';
    }
    return text;
}

std::optional<double> NumberOf(std::string_view text) {
    if (!IsPlainNumber(text)) return std::nullopt;
    // from_chars accepts a minus but no leading plus, so "+5" is parsed from the 5.
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    double value = 0;
    const auto [end, code] = std::from_chars(begin, text.data() + text.size(), value);
    // A number out of double's range or with characters left over gives nothing, and WriteRow then
    // stores the cell as text.
    if (code != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// The book owns the sheet and the format. A null book means never started or already closed; a
// null sheet means there is nowhere to write rows.
struct XlsxWriter::Workbook {
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* title = nullptr;
};

XlsxWriter::XlsxWriter(const std::string& path) : book_(std::make_unique<Workbook>()) {
    lxw_workbook_options options = {};
    // In this mode a row is flushed once a later one begins, so cells must be written in row order
    // and cannot be revisited.
    options.constant_memory = LXW_TRUE;
    book_->book = workbook_new_opt(path.c_str(), &options);
    if (book_->book == nullptr) {
        error_ = "the workbook could not be started";
        return;
    }
    book_->title = workbook_add_format(book_->book);
    format_set_bold(book_->title);
}

XlsxWriter::~XlsxWriter() {
    // A workbook never closed is still freed; its temporary files go with it.
    if (book_->book != nullptr) Close();
}

void XlsxWriter::AddSheet(std::string_view name, std::vector<SheetColumn> columns) {
    if (book_->book == nullptr) return;
    // Must come before columns_, widths_ and rows_ are replaced, since it still needs those of the
    // previous sheet.
    EndSheet();
    const std::string sheetName(name);
    book_->sheet = workbook_add_worksheet(book_->book, sheetName.c_str());
    if (book_->sheet == nullptr) {
        error_ = "the sheet '" + sheetName + "' could not be added";
        return;
    }
    columns_ = std::move(columns);
    widths_.assign(columns_.size(), kMinWidth);
    rows_ = 0;
    for (size_t column = 0; column < columns_.size(); ++column) {
        const std::string title = CellText(columns_[column].title);
        worksheet_write_string(book_->sheet, 0, static_cast<lxw_col_t>(column), title.c_str(),
                               book_->title);
        // Room for the filter's button beside the title.
        widths_[column] = std::max(widths_[column], TextWidth(title) + 4);
    }
    worksheet_freeze_panes(book_->sheet, 1, 0);
}

void XlsxWriter::WriteRow(std::span<const std::string> cells) {
    if (book_->sheet == nullptr) return;
    // Row 0 holds the titles, so the first data row is 1. A row of empty cells still takes up a
    // row.
    const auto row = static_cast<lxw_row_t>(++rows_);
    // Cells beyond the sheet's columns are dropped; a short row leaves its last columns blank.
    for (size_t column = 0; column < cells.size() && column < columns_.size(); ++column) {
        const std::string& cell = cells[column];
        if (cell.empty()) continue;
        const auto col = static_cast<lxw_col_t>(column);
        lxw_error written = LXW_NO_ERROR;
        std::optional<double> number;
        if (columns_[column].numeric) number = NumberOf(cell);
        if (number) {
            written = worksheet_write_number(book_->sheet, row, col, *number, nullptr);
            widths_[column] = std::max(widths_[column], TextWidth(cell) + 2);
        } else {
            const std::string text = CellText(cell);
            written = worksheet_write_string(book_->sheet, row, col, text.c_str(), nullptr);
            widths_[column] = std::max(widths_[column], TextWidth(text) + 2);
        }
        // Keeps the first write error and carries on with the other cells; Close reports it even
        // if the file itself gets written.
        if (written != LXW_NO_ERROR && error_.empty()) error_ = lxw_strerror(written);
    }
}

void XlsxWriter::WriteGbkRow(std::span<const GbkText> cells) {
    std::vector<std::string> utf8;
    utf8.reserve(cells.size());
    for (const GbkText& cell : cells) utf8.push_back(GbkToUtf8(AsText(cell)));
    WriteRow(utf8);
}

void XlsxWriter::EndSheet() {
    if (book_->sheet == nullptr || columns_.empty()) return;
    const auto last = static_cast<lxw_col_t>(columns_.size() - 1);
    // The bounds are inclusive: three rows under five columns filter rows 0 to 3 and columns 0 to
    // 4.
    worksheet_autofilter(book_->sheet, 0, 0, rows_, last);
    for (size_t column = 0; column < columns_.size(); ++column) {
        const auto col = static_cast<lxw_col_t>(column);
        worksheet_set_column(book_->sheet, col, col, std::min(widths_[column], kMaxWidth), nullptr);
    }
    book_->sheet = nullptr;
}

std::string XlsxWriter::Close() {
    if (book_->book == nullptr) return error_.empty() ? "the workbook is closed" : error_;
    EndSheet();
    const lxw_error closed = workbook_close(book_->book);
    // workbook_close frees the book even when it fails, so clearing the pointer keeps the
    // destructor from closing it again.
    book_->book = nullptr;
    if (closed != LXW_NO_ERROR && error_.empty()) error_ = lxw_strerror(closed);
    return error_;
}

std::vector<SheetColumn> GoodsSheetColumns(bool keywordColumn) {
    std::vector<SheetColumn> columns;
    if (keywordColumn) columns.push_back({"关键词", false});
    for (int column = 0; column < kPromotedGoodsColumns; ++column) {
        // The loop index serves as both enum value and title index, so the two must keep the same
        // order.
        const auto which = static_cast<GoodsColumn>(column);
        // Names and identifiers stay text: a goods id is no quantity.
        const bool text = which == GoodsColumn::Name || which == GoodsColumn::GoodsId ||
                          which == GoodsColumn::ShopName;
        columns.push_back({kGoodsColumnTitles[static_cast<size_t>(column)], !text});
    }
    return columns;
}

std::vector<SheetColumn> OverviewSheetColumns() {
    std::vector<SheetColumn> columns;
    for (size_t column = 0; column < kOverviewTitles.size(); ++column) {
        // Only the first column stays text.
        columns.push_back({kOverviewTitles[column], column > 0});
    }
    return columns;
}

std::string WriteGoodsWorkbook(const std::string& path, std::span<const KeywordGoods> keywords,
                               bool batch, std::span<const KeywordOverview> overview) {
    XlsxWriter writer(path);
    writer.AddSheet(kGoodsSheetName, GoodsSheetColumns(batch));
    std::vector<GbkText> cells;
    for (const KeywordGoods& keyword : keywords) {
        for (const PromotedGoodsRow& row : keyword.rows) {
            cells.clear();
            // Must match the flag given to GoodsSheetColumns, or every cell would land one column
            // away from its title.
            if (batch) cells.push_back(keyword.keyword);
            cells.insert(cells.end(), row.begin(), row.end());
            writer.WriteGbkRow(cells);
        }
    }
    if (!overview.empty()) {
        writer.AddSheet(kOverviewSheetName, OverviewSheetColumns());
        for (const KeywordOverview& keyword : overview) {
            const auto row = keyword.Cells();
            writer.WriteGbkRow(row);
        }
    }
    return writer.Close();
}

}  // namespace vantrel
