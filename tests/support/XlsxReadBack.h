#pragma once
// An XLSX file read back the way a spreadsheet program reads it: by openpyxl, through Debian's
// python. Each cell comes back with its type, so a test sees whether a number went in as one.

#include <cstdio>
#include <string>
#include <vector>

namespace vantrel::test {

struct ReadSheet {
    std::string name;
    std::string frozen;          // the top-left cell of the unfrozen part ("A2"), empty for none
    std::string filter;          // the autofilter's range ("A1:N5"), empty for none
    std::vector<double> widths;  // of each used column; 0 where the default applies
    // Every row, every cell as "n:<number %.15g>", "s:<text>" or "" when empty.
    std::vector<std::vector<std::string>> rows;
};

inline const char* kXlsxReadScript = R"PY(
import sys, openpyxl
from openpyxl.utils import get_column_letter
book = openpyxl.load_workbook(sys.argv[1])
def esc(text):
    return text.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')
for ws in book.worksheets:
    widths = []
    for c in range(1, ws.max_column + 1):
        d = ws.column_dimensions.get(get_column_letter(c))
        widths.append('%g' % (d.width if d is not None and d.width else 0))
    print('sheet\t' + esc(ws.title) + '\t' + (ws.freeze_panes or '') + '\t' +
          (ws.auto_filter.ref or '') + '\t' + ','.join(widths))
    for row in ws.iter_rows():
        cells = []
        for cell in row:
            v = cell.value
            if v is None:
                cells.append('')
            elif isinstance(v, (int, float)) and not isinstance(v, bool):
                cells.append('n:%.15g' % v)
            else:
                cells.append('s:' + esc(str(v)))
        print('row\t' + '\t'.join(cells))
)PY";

// The sheets of the file; an empty list when python could not read it (the reason on stderr).
inline std::vector<ReadSheet> ReadXlsx(const std::string& path) {
    std::string script = "/usr/bin/python3 -c '";
    for (char c : std::string(kXlsxReadScript)) {
        if (c == '\'') {
            script += "'\\''";
        } else {
            script += c;
        }
    }
    script += "' '" + path + "'";
    std::FILE* pipe = popen(script.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    if (pclose(pipe) != 0) return {};

    const auto split = [](const std::string& line) {
        std::vector<std::string> fields;
        std::string field;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\t') {
                fields.push_back(field);
                field.clear();
            } else if (line[i] == '\\' && i + 1 < line.size()) {
                const char next = line[++i];
                field += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
            } else {
                field += line[i];
            }
        }
        fields.push_back(field);
        return fields;
    };
    std::vector<ReadSheet> sheets;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::vector<std::string> fields = split(output.substr(start, end - start));
        start = end + 1;
        if (fields[0] == "sheet" && fields.size() == 5) {
            ReadSheet sheet{fields[1], fields[2], fields[3], {}, {}};
            size_t from = 0;
            while (from < fields[4].size()) {
                size_t comma = fields[4].find(',', from);
                if (comma == std::string::npos) comma = fields[4].size();
                sheet.widths.push_back(std::stod(fields[4].substr(from, comma - from)));
                from = comma + 1;
            }
            sheets.push_back(std::move(sheet));
        } else if (fields[0] == "row" && !sheets.empty()) {
            fields.erase(fields.begin());
            sheets.back().rows.push_back(std::move(fields));
        }
    }
    return sheets;
}

}  // namespace vantrel::test
