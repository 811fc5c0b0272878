#pragma once
// Pattern matcher over GBK text: one pattern run over a whole subject, matches and groups
// read back by number (both counted from 1). Matching happens on the Unicode form, so `.`
// takes a whole Chinese character; `.` matches CR but not LF.

#include <memory>
#include <optional>

#include "text/GbkText.h"

namespace vantrel {

class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // Switches default to: case ignored, multi-line on, every match collected.
    bool Create(const GbkText& pattern, const GbkText& subject,
                std::optional<bool> caseSensitive = std::nullopt,
                std::optional<bool> multiLine = std::nullopt,
                std::optional<bool> global = std::nullopt);
    GbkText Pattern() const;
    GbkText ReplaceAll(const GbkText& replacement) const;
    int MatchCount() const;
    GbkText MatchText(int match, int* offset = nullptr) const;
    GbkText SubmatchText(int match, int group, int* offset = nullptr) const;
    int SubmatchCount() const;
    // A new matcher sharing this one's compiled pattern and matches, with its own subject copy.
    std::unique_ptr<RegexMatcher> Copy() const;

private:
    struct State;
    // Group 0 is the whole match.
    GbkText GroupText(int match, int group, int* offset) const;

    std::shared_ptr<const State> state_;
    GbkText subject_;
};

}  // namespace vantrel
