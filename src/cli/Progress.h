#pragma once
// A progress line on a terminal's stderr, rewritten in place; silent when stderr is not a
// terminal, so that logs of scheduled runs stay clean.

#include <chrono>
#include <cstdio>
#include <string>

namespace vantrel::cli {

class Progress {
public:
    Progress(std::FILE* err, bool enabled) : err_(err), enabled_(enabled) {}
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Shows the line (UTF-8), at most every few tenths of a second unless forced.
    void Show(const std::string& line, bool force = false);
    // Removes the line, e.g. before a message or a row goes to the same terminal.
    void Clear();

private:
    std::FILE* err_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace vantrel::cli
