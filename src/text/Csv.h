#pragma once
// CSV as RFC 4180 writes it: shared by the command-line output and the window's table export.

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One field: quoted when it holds a comma, a quote, CR or LF; quotes doubled.
std::string CsvField(std::string_view field);
// The fields joined by commas, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace vantrel
