#include "core/util/RegexMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <string>
#include <vector>

#include "core/text/CodePage.h"

namespace tamsel::util {
namespace {

// A move-only owner for each kind of PCRE2 handle.
template <typename T, void (*Free)(T*)>
struct Pcre2Free {
    void operator()(T* handle) const { Free(handle); }
};
template <typename T, void (*Free)(T*)>
using Pcre2Handle = std::unique_ptr<T, Pcre2Free<T, Free>>;

using CodeHandle = Pcre2Handle<pcre2_code, pcre2_code_free>;
using CompileContextHandle = Pcre2Handle<pcre2_compile_context, pcre2_compile_context_free>;
using MatchContextHandle = Pcre2Handle<pcre2_match_context, pcre2_match_context_free>;
using MatchDataHandle = Pcre2Handle<pcre2_match_data, pcre2_match_data_free>;
using JitStackHandle = Pcre2Handle<pcre2_jit_stack, pcre2_jit_stack_free>;

// Starting points tried per engine call, so that the time budget is checked often enough
// even when no match is found for a long stretch.
constexpr std::size_t kWindow = 256;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;
constexpr std::uint32_t kDepthLimit = 100'000;      // the interpreter's backtracking depth
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;  // and its backtracking memory

constexpr std::uint32_t kCompileOptions =
    PCRE2_UTF | PCRE2_NEVER_UCP |  // \s \d \w stay ASCII even if the pattern asks for UCP
    PCRE2_NEVER_BACKSLASH_C |      // a match never splits a character
    PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |  // ECMAScript-style
    PCRE2_DOLLAR_ENDONLY |  // without multiline, $ is the end of the subject only
    PCRE2_USE_OFFSET_LIMIT;

constexpr bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The compiled pattern with what one run over a subject needs.
class Engine {
  public:
    bool Compile(std::u16string_view pattern, bool caseSensitive, bool multiline) {
        CompileContextHandle compile(pcre2_compile_context_create(nullptr));
        match_.reset(pcre2_match_context_create(nullptr));
        if (!compile || !match_) {
            return false;
        }
        // A dot stops at CR and LF, and ^ $ see both (and CR LF) as line breaks.
        pcre2_set_newline(compile.get(), PCRE2_NEWLINE_ANYCRLF);
        pcre2_set_compile_extra_options(compile.get(), PCRE2_EXTRA_ALT_BSUX);
        const std::uint32_t options = kCompileOptions | (caseSensitive ? 0 : PCRE2_CASELESS) |
                                      (multiline ? PCRE2_MULTILINE : 0);
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  options, &error, &errorOffset, compile.get()));
        if (!code_) {
            return false;
        }
        // Without JIT (unsupported or out of memory) the interpreter does the same work.
        if (pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0) {
            stack_.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
            pcre2_jit_stack_assign(match_.get(), nullptr, stack_.get());
        }
        pcre2_set_match_limit(match_.get(), RegexMatcher::kMatchLimit);
        pcre2_set_depth_limit(match_.get(), kDepthLimit);
        pcre2_set_heap_limit(match_.get(), kHeapLimitKiB);
        data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
        return data_ != nullptr;
    }

    int GroupCount() const {
        std::uint32_t count = 0;
        pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &count);
        return int(count);
    }

    // The first match that starts at or after `start`: the engine's return code.
    int Search(std::u16string_view subject, std::size_t start, std::uint32_t options,
               std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            if ((options & PCRE2_ANCHORED) == 0) {
                pcre2_set_offset_limit(match_.get(), start + kWindow);
            } else {
                pcre2_set_offset_limit(match_.get(), PCRE2_UNSET);
            }
            // The subject comes from our own conversion; checking it once is enough.
            const int rc = pcre2_match(
                code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                options | (checked_ ? PCRE2_NO_UTF_CHECK : 0), data_.get(), match_.get());
            checked_ = true;
            if (std::chrono::steady_clock::now() > deadline) {
                return PCRE2_ERROR_MATCHLIMIT;
            }
            if (rc != PCRE2_ERROR_NOMATCH || (options & PCRE2_ANCHORED) != 0 ||
                start + kWindow >= subject.size()) {
                return rc;
            }
            start += kWindow + 1;
            if (start < subject.size() && IsLowSurrogate(subject[start])) {
                ++start;
            }
        }
    }

    const PCRE2_SIZE* Spans() const { return pcre2_get_ovector_pointer(data_.get()); }

  private:
    CodeHandle code_;
    MatchContextHandle match_;
    MatchDataHandle data_;
    JitStackHandle stack_;
    bool checked_ = false;
};

// Where the search goes on after a failed retry at `start` for a non-empty match.
std::size_t NextStart(std::u16string_view subject, std::size_t start) {
    if (subject[start] == u'\r' && start + 1 < subject.size() && subject[start + 1] == u'\n') {
        return start + 2;
    }
    if (IsHighSurrogate(subject[start]) && start + 1 < subject.size() &&
        IsLowSurrogate(subject[start + 1])) {
        return start + 2;
    }
    return start + 1;
}

}  // namespace

// The result of one successful MatchAll.
struct RegexMatcher::Run {
    text::Text subject;
    std::vector<std::int32_t> byteOffsets;  // per UTF-16 unit, plus the subject's end
    int groupCount = 0;
    std::vector<std::size_t> spans;  // per match, groupCount + 1 unit ranges; kNone if unset

    static constexpr std::size_t kNone = ~std::size_t(0);

    std::size_t Stride() const { return 2 * std::size_t(groupCount + 1); }
    int MatchCount() const { return int(spans.size() / Stride()); }

    // The byte range of group k (0 = the whole match) of match n, both 0-based; false when the
    // group did not take part.
    bool ByteRange(int n, int k, std::size_t& begin, std::size_t& end) const {
        const std::size_t at = std::size_t(n) * Stride() + 2 * std::size_t(k);
        if (spans[at] == kNone) {
            return false;
        }
        begin = std::size_t(byteOffsets[spans[at]]);
        end = std::size_t(byteOffsets[spans[at + 1]]);
        return true;
    }

    text::Text Part(int n, int k, int* position) const {
        std::size_t begin = 0;
        std::size_t end = 0;
        const bool valid =
            n >= 0 && n < MatchCount() && k >= 0 && k <= groupCount && ByteRange(n, k, begin, end);
        if (position != nullptr) {
            *position = valid ? int(begin) : -1;
        }
        return valid ? subject.substr(begin, end - begin) : text::Text();
    }
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(RegexMatcher&&) noexcept = default;
RegexMatcher& RegexMatcher::operator=(RegexMatcher&&) noexcept = default;

bool RegexMatcher::MatchAll(std::string_view pattern, std::string_view subject, bool caseSensitive,
                            bool multiline, bool global) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeBudget;
    pattern_ = text::TextOf(pattern);
    run_.reset();
    auto run = std::make_unique<Run>();
    run->subject = text::TextOf(subject);
    const std::u16string units = text::GbkToUtf16(run->subject, run->byteOffsets);
    Engine engine;
    if (!engine.Compile(text::GbkToUtf16(pattern_), caseSensitive, multiline)) {
        return false;
    }
    run->groupCount = engine.GroupCount();
    const std::size_t pairs = std::size_t(run->groupCount) + 1;

    // Non-overlapping matches from left to right. After an empty match the next one may not be
    // empty at the same place; failing that, the search moves on by one character.
    std::size_t start = 0;
    std::uint32_t options = 0;
    while (start <= units.size()) {
        const int rc = engine.Search(units, start, options, deadline);
        if (rc == PCRE2_ERROR_NOMATCH && options != 0) {
            if (start == units.size()) {
                break;
            }
            start = NextStart(units, start);
            options = 0;
            continue;
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        if (rc < 0) {
            return false;  // cut off by a limit, or an engine failure
        }
        const PCRE2_SIZE* spans = engine.Spans();
        if (spans[1] < spans[0] || spans[1] < start) {
            return false;  // \K trickery that would make the search go backwards
        }
        for (std::size_t i = 0; i < pairs; ++i) {
            const bool set = i < std::size_t(rc) && spans[2 * i] != PCRE2_UNSET;
            run->spans.push_back(set ? spans[2 * i] : Run::kNone);
            run->spans.push_back(set ? spans[2 * i + 1] : Run::kNone);
        }
        if (!global) {
            break;
        }
        options = spans[0] == spans[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        start = spans[1];
    }
    run_ = std::move(run);
    return true;
}

text::Text RegexMatcher::PatternText() const {
    return pattern_;
}

text::Text RegexMatcher::ReplaceMatches(std::string_view replacement) const {
    if (!run_) {
        return {};
    }
    const std::string_view with = replacement.substr(0, replacement.find('\0'));
    const std::string_view subject = run_->subject;
    text::Text out;
    std::size_t copied = 0;
    for (int n = 0; n < run_->MatchCount(); ++n) {
        std::size_t begin = 0;
        std::size_t end = 0;
        run_->ByteRange(n, 0, begin, end);
        out.append(subject.substr(copied, begin - copied));
        for (std::size_t i = 0; i < with.size();) {
            if (with[i] != '$' || i + 1 == with.size()) {
                const std::size_t length = text::CharLengthAt(with, i);
                out.append(with.substr(i, length));
                i += length;
                continue;
            }
            const char next = with[i + 1];
            if (next == '$') {
                out.push_back('$');
                i += 2;
            } else if (next == '&') {
                out.append(subject.substr(begin, end - begin));
                i += 2;
            } else if (next == '`') {
                out.append(subject.substr(0, begin));
                i += 2;
            } else if (next == '\'') {
                out.append(subject.substr(end));
                i += 2;
            } else if (next >= '0' && next <= '9') {
                // $nn when group nn exists, else $n when group n exists, else literal.
                int group = next - '0';
                std::size_t length = 2;
                if (i + 2 < with.size() && with[i + 2] >= '0' && with[i + 2] <= '9' &&
                    group * 10 + (with[i + 2] - '0') <= run_->groupCount &&
                    group * 10 + (with[i + 2] - '0') >= 1) {
                    group = group * 10 + (with[i + 2] - '0');
                    length = 3;
                }
                if (group >= 1 && group <= run_->groupCount) {
                    out.append(run_->Part(n, group, nullptr));
                } else {
                    out.append(with.substr(i, length));
                }
                i += length;
            } else {
                out.push_back('$');
                i += 1;
            }
        }
        copied = end;
    }
    out.append(subject.substr(copied));
    return out;
}

int RegexMatcher::MatchCount() const {
    return run_ ? run_->MatchCount() : 0;
}

text::Text RegexMatcher::MatchText(int n, int* position) const {
    if (!run_) {
        if (position != nullptr) {
            *position = -1;
        }
        return {};
    }
    return run_->Part(n - 1, 0, position);
}

text::Text RegexMatcher::GroupText(int n, int k, int* position) const {
    if (!run_ || k < 1) {
        if (position != nullptr) {
            *position = -1;
        }
        return {};
    }
    return run_->Part(n - 1, k, position);
}

int RegexMatcher::GroupCount() const {
    return run_ && run_->MatchCount() > 0 ? run_->groupCount : 0;
}

}  // namespace tamsel::util
