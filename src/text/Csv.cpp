#include "text/Csv.h"

namespace vantrel {
namespace {

// Control characters but the line breaks and the tab a field may hold: C0, DEL, and C1 in its
// UTF-8 form (C2 80 to C2 9F). Returns the length of the one at i, 0 when there is none.
size_t ControlAt(std::string_view text, size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return 1;
    if (c == 0xC2 && i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

}  // namespace

std::string CsvField(std::string_view field) {
    std::string clean;
    clean.reserve(field.size());
    for (size_t i = 0; i < field.size();) {
        // A raw escape or bell would reach whoever shows the file in a terminal.
        if (const size_t length = ControlAt(field, i)) {
            clean += ' ';
            i += length;
        } else {
            clean += field[i++];
        }
    }
    if (clean.find_first_of(",\"\r\n") == std::string::npos) return clean;
    std::string quoted = "\"";
    for (char c : clean) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += CsvField(fields[i]);
    }
    line += "\r\n";
    return line;
}

bool IsPlainNumber(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits > 0;
}

std::string NeutraliseFormula(std::string_view text) {
    const bool formulaStart =
        !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                          text[0] == '\t' || text[0] == '\r');
    if (formulaStart && !IsPlainNumber(text)) {
        // Appended, not `"'" + string`: g++ 12 warns wrongly about that in optimised builds.
        std::string quoted(1, '\'');
        quoted += text;
        return quoted;
    }
    return std::string(text);
}

std::string FormulaSafeCsvLine(const std::vector<std::string>& cells) {
    std::vector<std::string> safe;
    safe.reserve(cells.size());
    for (const std::string& cell : cells) safe.push_back(NeutraliseFormula(cell));
    return CsvLine(safe);
}

}  // namespace vantrel
