#include "cli/RowOutput.h"

#include <QString>
#include <algorithm>
#include <utility>

#include "text/CodePage.h"
#include "text/Csv.h"

namespace vantrel::cli {
namespace {

struct Decoded {
    char32_t codePoint;
    size_t length;
};

// One code point of well-formed UTF-8; a malformed byte counts as one replacement character.
Decoded DecodeAt(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    size_t length = 0;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return {0xFFFD, 1};
    }
    if (i + length > text.size()) return {0xFFFD, 1};
    // Overlong forms, surrogates and values above U+10FFFF are malformed.
    const unsigned char second = byte(i + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return {0xFFFD, 1};
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    return {value, length};
}

bool IsCombining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B ||
           c == 0x200C || c == 0x200D || (c >= 0xE0100 && c <= 0xE01EF);
}

bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::vector<std::string> ConvertRow(std::span<const GbkText> cells) {
    std::vector<std::string> converted;
    converted.reserve(cells.size());
    for (const GbkText& cell : cells) converted.push_back(OutputText(cell));
    return converted;
}

class StreamSink : public RowSink {
public:
    StreamSink(std::FILE* out, std::function<void()> beforeWrite)
        : out_(out), beforeWrite_(std::move(beforeWrite)) {}

protected:
    // Each row goes out at once, so that a script reading the pipe sees rows as they come.
    void Emit(const std::string& text) {
        if (beforeWrite_) beforeWrite_();
        std::fwrite(text.data(), 1, text.size(), out_);
        std::fflush(out_);
    }

private:
    std::FILE* out_;
    std::function<void()> beforeWrite_;
};

class TsvSink : public StreamSink {
public:
    TsvSink(const std::vector<std::string>& titles, std::FILE* out, std::function<void()> hook)
        : StreamSink(out, std::move(hook)) {
        Emit(Line(titles));
    }
    void WriteRow(std::span<const GbkText> cells) override { Emit(Line(ConvertRow(cells))); }
    void Finish() override {}

private:
    static std::string Line(const std::vector<std::string>& cells) {
        std::string line;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) line += '\t';
            line += PlainCell(cells[i]);
        }
        line += '\n';
        return line;
    }
};

class CsvSink : public StreamSink {
public:
    CsvSink(const std::vector<std::string>& titles, std::FILE* out, std::function<void()> hook)
        : StreamSink(out, std::move(hook)) {
        Emit(Line(titles));
    }
    void WriteRow(std::span<const GbkText> cells) override { Emit(Line(ConvertRow(cells))); }
    void Finish() override {}

private:
    static std::string Line(const std::vector<std::string>& cells) { return CsvLine(cells); }
};

class JsonSink : public StreamSink {
public:
    JsonSink(std::vector<std::string> titles, std::FILE* out, std::function<void()> hook)
        : StreamSink(out, std::move(hook)) {
        keys_.reserve(titles.size());
        for (const std::string& title : titles) keys_.push_back(JsonString(title));
    }
    void WriteRow(std::span<const GbkText> cells) override {
        const std::vector<std::string> values = ConvertRow(cells);
        std::string object = rows_ == 0 ? "[\n{" : ",\n{";
        for (size_t i = 0; i < keys_.size(); ++i) {
            if (i > 0) object += ',';
            object += keys_[i];
            object += ':';
            object += JsonString(i < values.size() ? values[i] : std::string());
        }
        object += '}';
        ++rows_;
        Emit(object);
    }
    void Finish() override { Emit(rows_ == 0 ? "[]\n" : "\n]\n"); }

private:
    std::vector<std::string> keys_;
    size_t rows_ = 0;
};

class TableSink : public RowSink {
public:
    TableSink(std::vector<std::string> titles, std::FILE* out, std::function<void()> hook)
        : out_(out), beforeWrite_(std::move(hook)) {
        AddLine(std::move(titles));
    }
    void WriteRow(std::span<const GbkText> cells) override { AddLine(ConvertRow(cells)); }
    void Finish() override {
        std::vector<int> widths;
        for (const Line& line : lines_) {
            widths.resize(std::max(widths.size(), line.cells.size()), 0);
            for (size_t i = 0; i < line.cells.size(); ++i) {
                widths[i] = std::max(widths[i], line.widths[i]);
            }
        }
        std::string text;
        for (size_t n = 0; n < lines_.size(); ++n) {
            text += Format(lines_[n], widths);
            if (n == 0) {
                Line rule;
                for (int width : widths) {
                    rule.cells.emplace_back(static_cast<size_t>(width), '-');
                    rule.widths.push_back(width);
                }
                text += Format(rule, widths);
            }
        }
        if (beforeWrite_) beforeWrite_();
        std::fwrite(text.data(), 1, text.size(), out_);
        std::fflush(out_);
    }

private:
    struct Line {
        std::vector<std::string> cells;
        std::vector<int> widths;
    };

    void AddLine(std::vector<std::string> cells) {
        Line line;
        for (std::string& cell : cells) {
            line.cells.push_back(PlainCell(cell));
            line.widths.push_back(DisplayWidth(line.cells.back()));
        }
        lines_.push_back(std::move(line));
    }

    // Two spaces between columns; the last cell is not padded, so no line ends in blanks.
    static std::string Format(const Line& line, const std::vector<int>& widths) {
        std::string text;
        for (size_t i = 0; i < line.cells.size(); ++i) {
            if (i > 0) text += "  ";
            text += line.cells[i];
            if (i + 1 < line.cells.size()) {
                text.append(static_cast<size_t>(widths[i] - line.widths[i]), ' ');
            }
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        text += '\n';
        return text;
    }

    std::FILE* out_;
    std::function<void()> beforeWrite_;
    std::vector<Line> lines_;
};

}  // namespace

std::string OutputText(std::string_view gbk) {
    std::string utf8 = GbkToUtf8(AsText(gbk));
    // The converter substitutes what it cannot map; should a malformed sequence get through
    // all the same, it is replaced before it reaches a JSON or CSV reader.
    if (IsValidUtf8(utf8)) return utf8;
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdString();
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const Decoded d = DecodeAt(text, i);
        if (d.codePoint == 0xFFFD && d.length == 1) return false;
        i += d.length;
    }
    return true;
}

int DisplayWidth(std::string_view utf8) {
    int width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeAt(utf8, i);
        i += d.length;
        if (IsCombining(d.codePoint) || IsControl(d.codePoint)) continue;
        width += IsWide(d.codePoint) ? 2 : 1;
    }
    return width;
}

std::string PlainCell(std::string_view utf8) {
    std::string plain;
    plain.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeAt(utf8, i);
        if (IsControl(d.codePoint)) {
            plain += ' ';
        } else {
            plain.append(utf8.substr(i, d.length));
        }
        i += d.length;
    }
    return plain;
}

std::string JsonString(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string literal = "\"";
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                literal += "\\\"";
                break;
            case '\\':
                literal += "\\\\";
                break;
            case '\n':
                literal += "\\n";
                break;
            case '\r':
                literal += "\\r";
                break;
            case '\t':
                literal += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    literal += "\\u00";
                    literal += kHex[byte >> 4];
                    literal += kHex[byte & 0x0F];
                } else {
                    literal += c;
                }
        }
    }
    literal += '"';
    return literal;
}

std::unique_ptr<RowSink> MakeRowSink(OutputFormat format, std::vector<std::string> titles,
                                     std::FILE* out, std::function<void()> beforeWrite) {
    switch (format) {
        case OutputFormat::Table:
            return std::make_unique<TableSink>(std::move(titles), out, std::move(beforeWrite));
        case OutputFormat::Tsv:
            return std::make_unique<TsvSink>(titles, out, std::move(beforeWrite));
        case OutputFormat::Csv:
            return std::make_unique<CsvSink>(titles, out, std::move(beforeWrite));
        case OutputFormat::Json:
            return std::make_unique<JsonSink>(std::move(titles), out, std::move(beforeWrite));
    }
    return nullptr;
}

}  // namespace vantrel::cli
