#pragma once
// Saving a result list as CSV for spreadsheet programs.

#include <QString>
#include <functional>
#include <string>

namespace vantrel {

class ResultView;

// The list's column titles, then every row (header rows included), as CSV: UTF-8 with a
// byte-order mark so that spreadsheet programs read the Chinese text correctly.
std::string ResultTableCsv(const ResultView* list);

// Writes the bytes through a temporary file renamed over the target, so a failed write leaves
// whatever was on disk untouched. Returns an empty text on success, else the reason.
QString SaveFileAtomically(const QString& path, const std::string& bytes);

// Asks where to save; an empty path means the user cancelled. Tests replace the dialog.
using ExportPathChooser = std::function<QString()>;
void SetExportPathChooser(ExportPathChooser chooser);

}  // namespace vantrel
