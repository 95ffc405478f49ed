#pragma once
// Regular expressions over GBK texts, in an ECMAScript-style dialect: ASCII letters fold case
// unless case-sensitive (as in every case-insensitive comparison of texts), ^ and $ at line
// breaks when multiline, all non-overlapping matches when global (else the first), a dot that
// never matches a line break (CR or LF), \s \d \w of ASCII only, \xhh and \uhhhh escapes.
//
// Subject and pattern are converted to UTF-16 for the engine; texts handed back are the
// subject's own bytes, and positions are 0-based byte offsets into the subject.
//
// No input can make a run go away with the program: the attempt at one starting point is cut
// off after kMatchLimit engine steps, backtracking memory is bounded, a whole MatchAll gives up
// after kTimeBudget, and it keeps at most kMaxPositions match and group positions. A run that is
// cut off fails as a pattern that does not compile does: MatchAll returns false and there are
// no matches.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/text/GbkText.h"

namespace tamsel::util {

class RegexMatcher {
  public:
    static constexpr std::uint32_t kMatchLimit = 1'000'000;
    static constexpr std::chrono::milliseconds kTimeBudget{3000};
    static constexpr std::size_t kMaxPositions = 16 * 1024 * 1024;

    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(RegexMatcher&&) noexcept;
    RegexMatcher& operator=(RegexMatcher&&) noexcept;
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // Runs `pattern` over `subject`, replacing the results of the previous run. True when the
    // run produced a (possibly empty) set of matches; false when the pattern does not compile
    // or the run was cut off.
    bool MatchAll(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                  bool multiline = true, bool global = true);

    // The pattern of the last MatchAll, compiled or not; empty before the first one.
    text::Text PatternText() const;

    // The subject of the last successful MatchAll with its matches replaced. In the
    // replacement $1..$99 stand for a group, $& for the match, $` and $' for the text before
    // and after it, $$ for a dollar; any other $ is literal. Empty text when there is no
    // successful run.
    text::Text ReplaceMatches(std::string_view replacement) const;

    int MatchCount() const;

    // Match n (1-based); empty text when there is none. `position` receives its 0-based byte
    // offset in the subject, or -1 when there is no such match.
    text::Text MatchText(int n, int* position = nullptr) const;

    // Capture group k (1-based) of match n; empty text when the group does not exist or did
    // not take part in the match, and then a position of -1.
    text::Text GroupText(int n, int k, int* position = nullptr) const;

    // The number of capture groups; 0 when there is no match.
    int GroupCount() const;

  private:
    struct Run;
    text::Text pattern_;
    std::unique_ptr<Run> run_;
};

}  // namespace tamsel::util
