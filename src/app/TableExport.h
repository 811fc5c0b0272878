#pragma once
// Saving what a tab shows as a table for spreadsheet programs.

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {

class ResultView;

// A table as a tab shows it, ready to be written: titles and rows of UTF-8 cells, each cell as
// the data has it (not as the list rounds it for the eye).
struct ExportTable {
    QString name;  // what the file is called by default, without its extension; empty: no table
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;
    const ResultView* list = nullptr;  // the result list the rows come from, if they do
};

// A result list's column titles and every row in the order shown (header rows included).
ExportTable ResultTableOf(const ResultView* list, QString name);

// The file formats the export writes, by the file's extension; the first is the default.
QString ExportFilter();
// The table's bytes in the format of the path's extension (CSV, or a workbook for .xlsx); an
// empty text, or why there are none.
QString TableFileBytes(const ExportTable& table, const QString& path, std::string& bytes);
// CSV: UTF-8 with a byte-order mark so that spreadsheet programs read the Chinese text
// correctly; no cell can run as a formula.
std::string TableCsv(const ExportTable& table);

// The list as CSV, as the export writes it.
std::string ResultTableCsv(const ResultView* list);

// Writes the bytes through a temporary file renamed over the target, so a failed write leaves
// whatever was on disk untouched. Returns an empty text on success, else the reason.
QString SaveFileAtomically(const QString& path, const std::string& bytes);

// Asks where to save; an empty path means the user cancelled. Tests replace the dialog.
using ExportPathChooser = std::function<QString()>;
void SetExportPathChooser(ExportPathChooser chooser);

}  // namespace vantrel
