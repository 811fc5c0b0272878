#pragma once
// CSV as RFC 4180 writes it: shared by the command-line output and the window's table export.

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One field: control characters other than tab, CR and LF become spaces; quoted when it holds
// a comma, a quote, CR or LF; quotes doubled.
std::string CsvField(std::string_view field);
// The fields joined by commas, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// A cell that a spreadsheet would run as a formula (it starts with =, +, -, @, a tab or CR) gets
// a leading apostrophe, which spreadsheets show as text; a plain number such as -5 or +1.5
// stays as it is.
std::string NeutraliseFormula(std::string_view text);
// A line of cells that come from outside (answers, typed text), as CsvLine writes it with every
// cell first passed through NeutraliseFormula: the one way the command line and the window
// write such rows.
std::string FormulaSafeCsvLine(const std::vector<std::string>& cells);
// An optional sign, decimal digits and at most one point.
bool IsPlainNumber(std::string_view text);

}  // namespace vantrel
