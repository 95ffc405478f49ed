// The demo vendor service's command line: its test-only behaviours of the query route and the
// mistakes it refuses.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "VendorService.h"

namespace tamsel::vendor {
namespace {

using namespace std::chrono_literals;

// Feeds ParseOptions a series of argument lists, each shaped like a real argv: the program name
// first and a null pointer at the end. For lists it must accept, the call returns an empty
// optional, meaning the service should go on, and the answer options are compared one field at a
// time. For lists it must refuse, the call returns exit code 2 and writes something to standard
// error. Standard error is captured around every call, so refusals stay out of the test output and
// can be checked.
TEST(VendorServiceOptionsTest, AnswerOptionsAndTheirMistakes) {
    // ok marks the lists ParseOptions must accept; expected is only compared when ok is set.
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        AnswerOptions expected;
    };
    // "--port 0" shows that options outside the answers leave them at their defaults. "--slow
    // 1500" becomes 1500 ms, so the value is a whole number of milliseconds. An empty, negative or
    // suffixed value is refused, as is a missing one. The unknown "--fast" is refused with or
    // without a value.
    const Case cases[] = {
        {{}, true, {}},
        {{"--slow", "1500", "--huge"}, true, {.delay = 1500ms, .huge = true}},
        {{"--capital-context", "--escapes", "--html"},
         true,
         {.capitalContext = true, .escapedTexts = true, .htmlPage = true}},
        {{"--huge", "--port", "0"}, true, {.huge = true}},
        {{"--slow"}, false, {}},
        {{"--slow", ""}, false, {}},
        {{"--slow", "-5"}, false, {}},
        {{"--slow", "12ms"}, false, {}},
        {{"--fast"}, false, {}},
        {{"--fast", "1"}, false, {}},
    };
    for (const Case& c : cases) {
        // line gathers the whole command so a failing case names itself.
        std::string line = "tamsel-vendor-service";
        std::vector<std::string> words{line};
        for (const std::string& argument : c.arguments) {
            words.push_back(argument);
            line += " " + argument;
        }
        // The pointers point into the strings held by words, so words must stay unchanged until
        // ParseOptions has returned; the trailing null matches what main receives.
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        ServiceOptions options;
        testing::internal::CaptureStderr();
        const std::optional<int> exitCode =
            ParseOptions(static_cast<int>(words.size()), argv.data(), options);
        const std::string error = testing::internal::GetCapturedStderr();
        // Asserting here stops the case before its fields are compared against a parse that took
        // the other branch.
        ASSERT_EQ(!exitCode.has_value(), c.ok) << line;
        if (!exitCode) {
            EXPECT_EQ(options.answers.delay, c.expected.delay) << line;
            EXPECT_EQ(options.answers.huge, c.expected.huge) << line;
            EXPECT_EQ(options.answers.capitalContext, c.expected.capitalContext) << line;
            EXPECT_EQ(options.answers.escapedTexts, c.expected.escapedTexts) << line;
            EXPECT_EQ(options.answers.htmlPage, c.expected.htmlPage) << line;
        } else {
            // Every refusal must end with exit code 2 and leave a message on standard error.
            EXPECT_EQ(*exitCode, 2) << line;
            EXPECT_FALSE(error.empty()) << line;
        }
    }
}

// The live mode: its interval and the moment it counts from, the service's start unless given.
TEST(VendorServiceOptionsTest, TheLiveModeAndItsMistakes) {
    using std::chrono::system_clock;
    // ok again decides acceptance; live, interval and start are checked only for accepted lists.
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        bool live;
        std::chrono::seconds interval;
        std::optional<system_clock::time_point> start;  // none: the moment of reading
    };
    // "--live-interval" or "--live-start" alone turns on the live mode, as "--live" does. An
    // interval must be a positive whole number of seconds. A start must be whole non-negative
    // seconds since the epoch that the clock can represent.
    const Case cases[] = {
        {{}, true, false, {}, {}},
        {{"--live"}, true, true, kDefaultLiveInterval, {}},
        {{"--live-interval", "5"}, true, true, 5s, {}},
        {{"--live", "--live-start", "1714960800"},
         true,
         true,
         kDefaultLiveInterval,
         system_clock::time_point(1714960800s)},
        {{"--live-start", "0", "--live-interval", "60"},
         true,
         true,
         60s,
         system_clock::time_point()},
        {{"--live-interval", "0"}, false, false, {}, {}},
        {{"--live-interval", "-1"}, false, false, {}, {}},
        {{"--live-interval", "1m"}, false, false, {}, {}},
        {{"--live-start", "-5"}, false, false, {}, {}},
        {{"--live-start", "soon"}, false, false, {}, {}},
        {{"--live-start", "7258118400"}, false, false, {}, {}},  // 2200: past the clock's reach
        {{"--live-interval"}, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"tamsel-vendor-service"};
        // words must stay unchanged once argv points into it.
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const std::string line =
            std::accumulate(c.arguments.begin(), c.arguments.end(), std::string(),
                            [](auto a, const auto& b) { return a + " " + b; });
        ServiceOptions options;
        testing::internal::CaptureStderr();
        // Bracketing the call with two clock readings lets a start taken at parse time be checked
        // without knowing the exact instant.
        const auto before = system_clock::now();
        const std::optional<int> exitCode =
            ParseOptions(static_cast<int>(words.size()), argv.data(), options);
        const auto after = system_clock::now();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(!exitCode.has_value(), c.ok) << line;
        if (!c.ok) {
            EXPECT_EQ(*exitCode, 2) << line;
            continue;
        }
        ASSERT_EQ(options.answers.live.has_value(), c.live) << line;
        if (c.live) {
            EXPECT_EQ(options.answers.live->interval, c.interval) << line;
            if (c.start) {
                EXPECT_EQ(options.answers.live->start, *c.start) << line;
            } else {
                // When no start was given, the start must fall between the readings before and
                // after the call.
                EXPECT_GE(options.answers.live->start, before) << line;
                EXPECT_LE(options.answers.live->start, after) << line;
            }
        }
    }
}

}  // namespace
}  // namespace tamsel::vendor
