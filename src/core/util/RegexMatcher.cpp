#include "core/util/RegexMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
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

// Texts come from GBK, which has no character outside the BMP, so each UTF-16 unit is one
// character and the engine runs in its (twice as fast) non-UTF mode. Case folding then touches
// the ASCII letters only, as everywhere else in the system's texts.
constexpr std::uint32_t kCompileOptions =
    PCRE2_NEVER_UCP |  // \s \d \w stay ASCII even if the pattern asks for UCP
    PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |  // ECMAScript-style
    PCRE2_DOLLAR_ENDONLY |  // without multiline, $ is the end of the subject only
    PCRE2_USE_OFFSET_LIMIT;

// A monotonic clock read once per engine call: the coarse one costs a fraction of the precise
// one and its few milliseconds of resolution are plenty for the time budget.
std::chrono::milliseconds CoarseNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::nanoseconds(now.tv_nsec));
}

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
               std::chrono::milliseconds deadline) {
        for (;;) {
            if ((options & PCRE2_ANCHORED) == 0) {
                pcre2_set_offset_limit(match_.get(), start + kWindow);
            } else {
                pcre2_set_offset_limit(match_.get(), PCRE2_UNSET);
            }
            // Only a pattern that turns UTF mode on has the subject checked; once is enough.
            const int rc = pcre2_match(
                code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                options | (checked_ ? PCRE2_NO_UTF_CHECK : 0), data_.get(), match_.get());
            checked_ = true;
            if (CoarseNow() > deadline) {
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

// Byte offsets in the GBK subject of positions in its UTF-16 form. For well-formed GBK a unit
// below 0x80 is one byte and any other unit two, so a cursor walks the units from one position
// to the next (matches come in order, so the walk stays short) instead of a table of 4 bytes
// per unit; other subjects carry the converter's table.
class ByteMapper {
  public:
    ByteMapper(std::u16string_view units, const std::vector<std::int32_t>* offsets)
        : units_(units), offsets_(offsets) {}

    std::size_t operator()(std::size_t unit) {
        if (offsets_ != nullptr) {
            return std::size_t((*offsets_)[unit]);
        }
        if (unit >= unit_) {
            byte_ += BytesOf(units_.substr(unit_, unit - unit_));
        } else {
            byte_ -= BytesOf(units_.substr(unit, unit_ - unit));
        }
        unit_ = unit;
        return byte_;
    }

  private:
    static std::size_t BytesOf(std::u16string_view units) {
        std::size_t wide = 0;
        for (const char16_t unit : units) {
            wide += unit >> 7 != 0;  // no branch, so the loop vectorises
        }
        return units.size() + wide;
    }

    std::u16string_view units_;
    const std::vector<std::int32_t>* offsets_;
    std::size_t unit_ = 0;
    std::size_t byte_ = 0;
};

}  // namespace

// The result of one successful MatchAll.
struct RegexMatcher::Run {
    text::Text subject;
    int groupCount = 0;
    std::vector<std::uint32_t> spans;  // per match, groupCount + 1 byte ranges; kNone if unset

    static constexpr std::uint32_t kNone = ~std::uint32_t(0);

    std::size_t Stride() const { return 2 * std::size_t(groupCount + 1); }
    int MatchCount() const { return int(spans.size() / Stride()); }

    // Records the match in `unitSpans` (groupCount + 1 unit ranges, `set` of them taking part)
    // as byte ranges, mapping its positions in ascending order so that the mapper walks forward.
    // False when that would hold more positions than a run may keep.
    bool Add(const PCRE2_SIZE* unitSpans, std::size_t set, ByteMapper& toByte) {
        const std::size_t first = spans.size();
        if (first + Stride() > RegexMatcher::kMaxPositions) {
            return false;
        }
        spans.resize(first + Stride(), kNone);
        std::vector<std::size_t>& order = order_;
        order.clear();
        for (std::size_t i = 0; i < set && i < Stride() / 2; ++i) {
            if (unitSpans[2 * i] != PCRE2_UNSET) {
                order.push_back(2 * i);
                order.push_back(2 * i + 1);
            }
        }
        std::sort(order.begin(), order.end(), [unitSpans](std::size_t a, std::size_t b) {
            return unitSpans[a] < unitSpans[b];
        });
        for (const std::size_t i : order) {
            spans[first + i] = std::uint32_t(toByte(unitSpans[i]));
        }
        return true;
    }

    text::Text Part(int n, int k, int* position) const {
        const bool exists = n >= 0 && n < MatchCount() && k >= 0 && k <= groupCount;
        const std::size_t at = exists ? std::size_t(n) * Stride() + 2 * std::size_t(k) : 0;
        const bool valid = exists && spans[at] != kNone;
        if (position != nullptr) {
            *position = valid ? int(spans[at]) : -1;
        }
        return valid ? subject.substr(spans[at], spans[at + 1] - spans[at]) : text::Text();
    }

  private:
    std::vector<std::size_t> order_;
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(RegexMatcher&&) noexcept = default;
RegexMatcher& RegexMatcher::operator=(RegexMatcher&&) noexcept = default;

bool RegexMatcher::MatchAll(std::string_view pattern, std::string_view subject, bool caseSensitive,
                            bool multiline, bool global) {
    const auto deadline = CoarseNow() + kTimeBudget;
    pattern_ = text::TextOf(pattern);
    run_.reset();
    auto run = std::make_unique<Run>();
    run->subject = text::TextOf(subject);
    if (run->subject.size() > std::size_t(INT32_MAX)) {
        return false;  // positions are ints
    }
    std::u16string units;
    std::vector<std::int32_t> offsets;
    const bool wellFormed = text::WellFormedGbkToUtf16(run->subject, units);
    if (!wellFormed) {
        units = text::GbkToUtf16(run->subject, offsets);
    }
    ByteMapper toByte(units, wellFormed ? nullptr : &offsets);
    Engine engine;
    if (!engine.Compile(text::GbkToUtf16(pattern_), caseSensitive, multiline)) {
        return false;
    }
    run->groupCount = engine.GroupCount();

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
        if (!run->Add(spans, std::size_t(rc), toByte)) {
            return false;  // too many matches (or groups) to keep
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
        const std::size_t begin = run_->spans[std::size_t(n) * run_->Stride()];
        const std::size_t end = run_->spans[std::size_t(n) * run_->Stride() + 1];
        if (begin < copied) {
            continue;  // a match may look back, but never replaces text twice
        }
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
