#include "text/RegexMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/CodePage.h"
#include "text/CodePageInternal.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

// Work limits per starting point, in the engine's match steps (a lazy group takes about one
// per character). Every attempt gets kProbeLimit; one that needs more is tried again on its own
// with a share of a budget that grows with the subject (a lazy group over a field of some hundred
// kilobytes still matches), and once hostile records have spent that budget each further one
// costs no more than kProbeLimit, so an answer of near-miss records scans in about the time of
// a normal one. A starting point that exceeds its limit is skipped.
constexpr uint32_t kProbeLimit = 5'000;
constexpr uint32_t kMatchLimit = 20'000'000;
constexpr uint64_t kBudgetFloor = 1'000'000;
constexpr uint64_t kBudgetBytesPerStep = 2;
constexpr uint32_t kDepthLimit = 10'000'000;
constexpr PCRE2_SIZE kHeapLimitKib = 512 * 1024;
constexpr PCRE2_SIZE kJitStackStart = 64 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 16 * 1024 * 1024;

struct CodeDeleter {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

// Length of the UTF-8 character that starts with byte c.
size_t Utf8Width(unsigned char c) {
    if (c < 0xC0) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    return 4;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// A starting point that needs more work than the limits allow; not a failure of the pattern.
bool IsLimitReached(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
           rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

// Number of UTF-16 units in a valid UTF-8 text: what a character index counts.
int Utf16Length(std::string_view utf8) {
    int units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

}  // namespace

struct RegexMatcher::State {
    GbkText pattern;
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    uint32_t groupCount = 0;
    // When the subject is plain ASCII its UTF-8 form is the subject itself and stays empty here.
    bool asciiSubject = true;
    std::string utf8Subject;
    // Per match: (groupCount + 1) pairs of start and end offsets into the UTF-8 subject.
    std::vector<PCRE2_SIZE> offsets;
    int matchCount = 0;

    std::string_view Utf8(const GbkText& subject) const {
        return asciiSubject ? std::string_view(subject) : std::string_view(utf8Subject);
    }
    // The part of the UTF-8 subject held by group k (0 = whole match) of match i (0-based);
    // false when the group took no part.
    bool Span(int i, uint32_t k, PCRE2_SIZE& start, PCRE2_SIZE& end) const {
        const size_t base = (static_cast<size_t>(i) * (groupCount + 1) + k) * 2;
        start = offsets[base];
        end = offsets[base + 1];
        return start != PCRE2_UNSET && end != PCRE2_UNSET && end >= start;
    }
    GbkText ToGbk(std::string_view utf8) const {
        if (asciiSubject || AsciiRunEnd(utf8, 0) == utf8.size()) return GbkText(utf8);
        return Utf8ToGbk(utf8);
    }
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::Create(const GbkText& pattern, const GbkText& subject,
                          std::optional<bool> caseSensitive, std::optional<bool> multiLine,
                          std::optional<bool> global) {
    auto state = std::make_shared<State>();
    state->pattern = GbkText(AsText(pattern));
    state_ = state;
    // One pass finds where the text ends and whether it is plain ASCII (then it is its own
    // UTF-8 form); otherwise the conversion itself finds the end.
    const size_t plainEnd = PlainRunEnd(subject, 0);
    if (plainEnd == subject.size() || subject[plainEnd] == '\0') {
        subject_.assign(subject, 0, plainEnd);
    } else {
        state->asciiSubject = false;
        subject_.clear();
        if (AppendGbkTextAsUtf8(subject, state->utf8Subject, &subject_) == std::string_view::npos) {
            subject_.clear();
            return false;
        }
    }

    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> compileContext(
        pcre2_compile_context_create(nullptr));
    if (!compileContext) return false;
    // LF alone ends a line, so `.` still takes a CR.
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_LF);
    uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK;
    if (!caseSensitive.value_or(false)) options |= PCRE2_CASELESS;
    if (multiLine.value_or(true)) options |= PCRE2_MULTILINE;
    const std::string utf8Pattern = GbkToUtf8(state->pattern);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    state->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8Pattern.data()),
                                    utf8Pattern.size(), options, &errorCode, &errorOffset,
                                    compileContext.get()));
    if (!state->code) return false;
    pcre2_jit_compile(state->code.get(), PCRE2_JIT_COMPLETE);  // the interpreter stays as fallback
    pcre2_pattern_info(state->code.get(), PCRE2_INFO_CAPTURECOUNT, &state->groupCount);

    const std::string_view text = state->Utf8(subject_);

    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData(
        pcre2_match_data_create_from_pattern(state->code.get(), nullptr));
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> matchContext(
        pcre2_match_context_create(nullptr));
    if (!matchData || !matchContext) return false;
    pcre2_set_match_limit(matchContext.get(), kProbeLimit);
    pcre2_set_depth_limit(matchContext.get(), kDepthLimit);
    pcre2_set_heap_limit(matchContext.get(), kHeapLimitKib);
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack(
        pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    if (jitStack) pcre2_jit_stack_assign(matchContext.get(), nullptr, jitStack.get());

    const bool collectAll = global.value_or(true);
    const auto subjectPtr = reinterpret_cast<PCRE2_SPTR>(text.data());
    const size_t pairs = state->groupCount + 1;
    // The same pattern anchored at compile time (JIT takes no anchoring at match time), made
    // only once a limit is reached.
    std::unique_ptr<pcre2_code, CodeDeleter> anchored;
    const auto run = [&](const pcre2_code* code, PCRE2_SIZE at) {
        // The subject was made valid UTF-8 by its conversion, so it is never checked again.
        int rc = pcre2_match(code, subjectPtr, text.size(), at, PCRE2_NO_UTF_CHECK, matchData.get(),
                             matchContext.get());
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            rc = pcre2_match(code, subjectPtr, text.size(), at, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT,
                             matchData.get(), matchContext.get());
        }
        return rc;
    };
    // Where an attempt can begin: at an ASCII first character the pattern needs (either case
    // of a letter), or anywhere.
    uint32_t firstType = 0;
    uint32_t firstUnit = 0;
    pcre2_pattern_info(state->code.get(), PCRE2_INFO_FIRSTCODETYPE, &firstType);
    if (firstType == 1) pcre2_pattern_info(state->code.get(), PCRE2_INFO_FIRSTCODEUNIT, &firstUnit);
    const bool knownFirst = firstType == 1 && firstUnit < 0x80;
    const auto nextCandidate = [&](PCRE2_SIZE at) -> PCRE2_SIZE {
        if (!knownFirst) return at;
        const char lower = FoldAscii(static_cast<char>(firstUnit));
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (c == static_cast<char>(firstUnit) || FoldAscii(c) == lower) return at;
        }
        return text.size() + 1;
    };
    const auto nextCharacter = [&](PCRE2_SIZE at) {
        return at < text.size() ? at + Utf8Width(static_cast<unsigned char>(text[at])) : at + 1;
    };

    uint64_t budget = kBudgetFloor + text.size() / kBudgetBytesPerStep;
    PCRE2_SIZE start = 0;
    while (start <= text.size()) {
        int rc = run(state->code.get(), start);
        if (IsLimitReached(rc)) {
            // One starting point at or after `start` costs more than the limits allow: try the
            // starting points one by one from there, and skip the one that fails that way, so
            // that a single hostile record never hides the records after it.
            if (!anchored) {
                anchored.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8Pattern.data()),
                                             utf8Pattern.size(), options | PCRE2_ANCHORED,
                                             &errorCode, &errorOffset, compileContext.get()));
                if (!anchored) break;
                pcre2_jit_compile(anchored.get(), PCRE2_JIT_COMPLETE);
            }
            bool skipped = false;
            for (PCRE2_SIZE at = nextCandidate(start); at <= text.size();
                 at = nextCandidate(nextCharacter(at))) {
                const uint32_t limit =
                    static_cast<uint32_t>(std::clamp<uint64_t>(budget, kProbeLimit, kMatchLimit));
                pcre2_set_match_limit(matchContext.get(), limit);
                rc = run(anchored.get(), at);
                if (rc >= 0) break;
                if (IsLimitReached(rc)) {
                    budget -= std::min<uint64_t>(budget, limit);
                    start = nextCharacter(at);
                    skipped = true;
                    break;
                }
            }
            pcre2_set_match_limit(matchContext.get(), kProbeLimit);
            if (skipped) continue;
        }
        // No match (or no starting point left): the collection ends.
        if (rc < 0) break;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData.get());
        const uint32_t filled = pcre2_get_ovector_count(matchData.get());
        for (size_t k = 0; k < pairs; ++k) {
            const bool set = k < filled && (rc == 0 || k < static_cast<size_t>(rc));
            state->offsets.push_back(set ? ovector[2 * k] : PCRE2_UNSET);
            state->offsets.push_back(set ? ovector[2 * k + 1] : PCRE2_UNSET);
        }
        ++state->matchCount;
        if (!collectAll) break;
        PCRE2_SIZE next = ovector[1];
        if (next <= ovector[0] || next <= start) {
            // An empty match moves the next search on by one character.
            next = std::max(next, start);
            if (next >= text.size()) break;
            next += Utf8Width(static_cast<unsigned char>(text[next]));
        }
        start = next;
    }
    return true;
}

GbkText RegexMatcher::Pattern() const { return state_ ? state_->pattern : GbkText(); }

GbkText RegexMatcher::ReplaceAll(const GbkText& replacement) const {
    if (!state_) return {};
    // A pattern that did not compile leaves the text as it was rather than emptying it.
    if (!state_->code) return subject_;
    const std::string_view text = state_->Utf8(subject_);
    const std::string utf8Replacement = GbkToUtf8(replacement);
    const State& s = *state_;
    std::string result;
    result.reserve(text.size());
    PCRE2_SIZE copied = 0;
    for (int i = 0; i < s.matchCount; ++i) {
        PCRE2_SIZE start = 0;
        PCRE2_SIZE end = 0;
        if (!s.Span(i, 0, start, end) || start < copied) continue;
        result.append(text.substr(copied, start - copied));
        // `$` forms as a script engine knows them: $$, $&, $`, $', $n and $nn.
        const std::string_view r = utf8Replacement;
        for (size_t j = 0; j < r.size(); ++j) {
            if (r[j] != '$' || j + 1 >= r.size()) {
                result.push_back(r[j]);
                continue;
            }
            const char next = r[j + 1];
            if (next == '$') {
                result.push_back('$');
                ++j;
            } else if (next == '&') {
                result.append(text.substr(start, end - start));
                ++j;
            } else if (next == '`') {
                result.append(text.substr(0, start));
                ++j;
            } else if (next == '\'') {
                result.append(text.substr(end));
                ++j;
            } else if (next >= '0' && next <= '9') {
                uint32_t group = static_cast<uint32_t>(next - '0');
                size_t used = 1;
                if (j + 2 < r.size() && r[j + 2] >= '0' && r[j + 2] <= '9') {
                    const uint32_t two = group * 10 + static_cast<uint32_t>(r[j + 2] - '0');
                    if (two >= 1 && two <= s.groupCount) {
                        group = two;
                        used = 2;
                    }
                }
                if (group >= 1 && group <= s.groupCount) {
                    PCRE2_SIZE gs = 0;
                    PCRE2_SIZE ge = 0;
                    if (s.Span(i, group, gs, ge)) result.append(text.substr(gs, ge - gs));
                    j += used;
                } else {
                    result.push_back('$');
                }
            } else {
                result.push_back('$');
            }
        }
        copied = end;
    }
    result.append(text.substr(copied));
    // Judged on the result: an ASCII subject with a Chinese replacement is no longer ASCII.
    return AsciiRunEnd(result, 0) == result.size() ? GbkText(result) : Utf8ToGbk(result);
}

int RegexMatcher::MatchCount() const { return state_ ? state_->matchCount : 0; }

GbkText RegexMatcher::MatchText(int match, int* offset) const {
    return GroupText(match, 0, offset);
}

GbkText RegexMatcher::SubmatchText(int match, int group, int* offset) const {
    if (group < 1) {
        if (offset) *offset = -1;
        return {};
    }
    return GroupText(match, group, offset);
}

GbkText RegexMatcher::GroupText(int match, int group, int* offset) const {
    if (offset) *offset = -1;
    if (!state_ || match < 1 || match > state_->matchCount || group < 0 ||
        static_cast<uint32_t>(group) > state_->groupCount) {
        return {};
    }
    const std::string_view text = state_->Utf8(subject_);
    PCRE2_SIZE start = 0;
    PCRE2_SIZE end = 0;
    if (!state_->Span(match - 1, static_cast<uint32_t>(group), start, end)) return {};
    GbkText value = state_->ToGbk(text.substr(start, end - start));
    if (offset) {
        // The position is found the way the original engine reported it: its character index
        // of the match, used as a byte position to search the subject for the returned text.
        PCRE2_SIZE matchStart = 0;
        PCRE2_SIZE matchEnd = 0;
        state_->Span(match - 1, 0, matchStart, matchEnd);
        const int firstIndex = Utf16Length(text.substr(0, matchStart));
        const int at = Find(subject_, value, firstIndex + 1, false);
        *offset = at == -1 ? -1 : at - 1;
    }
    return value;
}

int RegexMatcher::SubmatchCount() const {
    if (!state_ || state_->matchCount == 0) return 0;
    return static_cast<int>(state_->groupCount);
}

std::unique_ptr<RegexMatcher> RegexMatcher::Copy() const {
    auto copy = std::make_unique<RegexMatcher>();
    copy->state_ = state_;
    copy->subject_ = subject_;
    return copy;
}

}  // namespace vantrel
