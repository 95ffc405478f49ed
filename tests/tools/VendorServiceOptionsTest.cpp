// The demo vendor service's command line: its test-only behaviours of the query route and the
// mistakes it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VendorService.h"

namespace tamsel::vendor {
namespace {

using namespace std::chrono_literals;

TEST(VendorServiceOptionsTest, AnswerOptionsAndTheirMistakes) {
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        AnswerOptions expected;
    };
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
        std::string line = "tamsel-vendor-service";
        std::vector<std::string> words{line};
        for (const std::string& argument : c.arguments) {
            words.push_back(argument);
            line += " " + argument;
        }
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
        ASSERT_EQ(!exitCode.has_value(), c.ok) << line;
        if (!exitCode) {
            EXPECT_EQ(options.answers.delay, c.expected.delay) << line;
            EXPECT_EQ(options.answers.huge, c.expected.huge) << line;
            EXPECT_EQ(options.answers.capitalContext, c.expected.capitalContext) << line;
            EXPECT_EQ(options.answers.escapedTexts, c.expected.escapedTexts) << line;
            EXPECT_EQ(options.answers.htmlPage, c.expected.htmlPage) << line;
        } else {
            EXPECT_EQ(*exitCode, 2) << line;
            EXPECT_FALSE(error.empty()) << line;
        }
    }
}

}  // namespace
}  // namespace tamsel::vendor
