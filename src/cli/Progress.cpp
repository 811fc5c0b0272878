/*
 * Keeps one line of a terminal up to date: Show makes the text plain, cuts it to the width and
 * overwrites the previous one, and Clear erases it if one is showing.
 */
#include "cli/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/RowOutput.h"

namespace vantrel::cli {
namespace {

constexpr auto kInterval = std::chrono::milliseconds(100);

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// The line cut to the terminal's width, so that "\r" always returns to its start.
std::string FitLine(const std::string& line, int columns) {
    std::string fitted;
    int width = 0;
    size_t i = 0;
    while (i < line.size()) {
        size_t next = i + 1;
        while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) {
            ++next;
        }
        const std::string piece = line.substr(i, next - i);
        const int pieceWidth = DisplayWidth(piece);
        // The last column stays free, since filling it can make a terminal wrap. With 80 columns
        // the limit is 79, so a wide character at width 78 is left out whole.
        if (width + pieceWidth > columns - 1) break;
        fitted += piece;
        width += pieceWidth;
        i = next;
    }
    return fitted;
}

}  // namespace

void Progress::Show(const std::string& line, bool force) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // A line that comes too soon is dropped, not kept for later; after Clear the next one shows at
    // once.
    if (!force && shown_ && now - last_ < kInterval) return;
    last_ = now;
    std::string text = "\r";
    // Controls become spaces before the cut, because DisplayWidth counts them as no columns.
    text += FitLine(PlainCell(line), TerminalColumns(err_));
    text += "\033[K";
    std::fwrite(text.data(), 1, text.size(), err_);
    std::fflush(err_);
    shown_ = true;
}

void Progress::Clear() {
    if (!enabled_ || !shown_) return;
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
    shown_ = false;
}

}  // namespace vantrel::cli
