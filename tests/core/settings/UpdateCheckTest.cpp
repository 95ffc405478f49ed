// The update check's decisions: when it asks, what it asks, and what each answer does.
#include "core/settings/UpdateCheck.h"

#include <gtest/gtest.h>

#include "support/Gbk.h"

namespace tamsel::settings {
namespace {

using platform::MessageResult;
using test::G;

// Steps that record every call in order and answer as scripted.
struct ScriptedSteps {
    // An empty optional means no answer came, as when the window went away. The defaults answer No
    // and false.
    std::optional<MessageResult> warningAnswer = MessageResult::No;
    std::optional<bool> windowAnswer = false;
    // Holds one name per step called, in call order. The vectors below keep each step's arguments.
    std::vector<std::string> calls;
    std::vector<platform::Message> asked;
    std::vector<text::Text> questions;
    std::vector<int> exitCodes;

    // Each lambda captures this and reads the answers at call time. The script must outlive the
    // returned steps, and answers may be set after Steps() is called.
    UpdateSteps Steps() {
        return {
            .ask =
                [this](const platform::Message& message) {
                    calls.push_back("ask");
                    asked.push_back(message);
                    return warningAnswer;
                },
            .resetHistory = [this] { calls.push_back("reset"); },
            .confirmUpdate =
                [this](const text::Text& question) {
                    calls.push_back("window");
                    questions.push_back(question);
                    return windowAnswer;
                },
            .startUpdater = [this] { calls.push_back("updater"); },
            .endProgram =
                [this](int code) {
                    calls.push_back("end");
                    exitCodes.push_back(code);
                },
        };
    }
};

// The version is the text after the last capital V: "V1 V2.0" gives "2.0". Text without a capital
// V, including a lowercase v, gives "".
TEST(UpdateCheckTest, CurrentVersionIsTheTextAfterTheLastV) {
    EXPECT_EQ(CurrentVersionOf(G("Tamsel快递查询小助手 V1.2")), "1.2");
    EXPECT_EQ(CurrentVersionOf(G("V1 V2.0")), "2.0");
    EXPECT_EQ(CurrentVersionOf(G("小助手")), "");
    EXPECT_EQ(CurrentVersionOf(G("v1.2")), "");  // case-sensitive
}

struct VersionCase {
    const char* latest;
    bool asks;
};

class VersionCompareTest : public testing::TestWithParam<VersionCase> {};

// No order of versions: any byte difference prompts, older or newer.
TEST_P(VersionCompareTest, AsksOnlyWhenTheTextsDiffer) {
    ScriptedSteps script;
    // The versions are compared as plain text. "1.10" against "1.2" prompts, and so does
    // "1.2\r\n", because a trailing line break is not stripped.
    const UpdateOutcome outcome = UpdateCheck("1.2", GetParam().latest, "a@b", script.Steps());
    EXPECT_EQ(!script.asked.empty(), GetParam().asks);
    EXPECT_EQ(outcome == UpdateOutcome::UpToDate, !GetParam().asks);
}

INSTANTIATE_TEST_SUITE_P(Latest, VersionCompareTest,
                         testing::Values(VersionCase{"1.2", false}, VersionCase{"1.10", true},
                                         VersionCase{"1.1", true}, VersionCase{"1.3", true},
                                         VersionCase{"1.2\r\n", true}, VersionCase{"", true},
                                         VersionCase{"1.20", true}));

// The contact address ends the warning in square brackets, and the warning offers Yes and No.
TEST(UpdateCheckTest, WarningNamesTheContactAddress) {
    ScriptedSteps script;
    UpdateCheck("1.2", "1.3", "help@tamsel.example", script.Steps());
    ASSERT_EQ(script.asked.size(), 1u);
    const platform::Message& warning = script.asked[0];
    EXPECT_EQ(warning.text, G("注意：由于增加备注功能，本次更新将会覆盖原有数据库，请您谨慎操作！"
                              "如有疑问联系邮箱：[help@tamsel.example]"));
    EXPECT_EQ(warning.title, G("更新警告"));
    EXPECT_EQ(warning.buttons, platform::MessageButtons::YesNo);
}

TEST(UpdateCheckTest, QuestionNamesTheLatestVersion) {
    EXPECT_EQ(UpdateQuestion("1.3"), G("发现新版本[V1.3]是否立即更新？"));
}

struct FlowCase {
    const char* what;
    std::optional<MessageResult> warningAnswer;
    std::optional<bool> windowAnswer;
    UpdateOutcome outcome;
    std::vector<std::string> calls;
};

class UpdateFlowTest : public testing::TestWithParam<FlowCase> {};

// Every exit code must be 0, and the update window's question must name the latest version, V1.3.
TEST_P(UpdateFlowTest, AnswersLeadToTheirSteps) {
    const FlowCase& c = GetParam();
    ScriptedSteps script;
    script.warningAnswer = c.warningAnswer;
    script.windowAnswer = c.windowAnswer;
    EXPECT_EQ(UpdateCheck("1.2", "1.3", "a@b", script.Steps()), c.outcome);
    EXPECT_EQ(script.calls, c.calls);
    for (int code : script.exitCodes) {
        EXPECT_EQ(code, 0);
    }
    if (!script.questions.empty()) {
        EXPECT_EQ(script.questions[0], G("发现新版本[V1.3]是否立即更新？"));
    }
}

// Only Yes to the warning goes on. The history is reset before the update window opens, so
// cancelling there still leaves it reset. An empty answer at either prompt stops everything and
// does not end the program.
INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateFlowTest,
    testing::Values(
        FlowCase{"No", MessageResult::No, false, UpdateOutcome::Declined, {"ask", "end"}},
        // Closing the warning is not Yes.
        FlowCase{"Closed", MessageResult::Cancel, false, UpdateOutcome::Declined, {"ask", "end"}},
        FlowCase{"YesThenCancel",
                 MessageResult::Yes,
                 false,
                 UpdateOutcome::Cancelled,
                 {"ask", "reset", "window", "end"}},
        FlowCase{"YesThenUpdate",
                 MessageResult::Yes,
                 true,
                 UpdateOutcome::UpdaterStarted,
                 {"ask", "reset", "window", "updater", "end"}},
        // The window went away while the worker waited: nothing more happens.
        FlowCase{"WarningUnanswered", std::nullopt, false, UpdateOutcome::Abandoned, {"ask"}},
        FlowCase{"WindowUnanswered",
                 MessageResult::Yes,
                 std::nullopt,
                 UpdateOutcome::Abandoned,
                 {"ask", "reset", "window"}}),
    [](const auto& info) { return std::string(info.param.what); });

// An installed copy: the warning tells that the package manager updates it; whatever the
// answer, nothing is reset, no updater is written and the program goes on.
class PackagedUpdateTest : public testing::TestWithParam<std::optional<MessageResult>> {};

// On the package manager route, a single Ok message with an Information icon is shown.
// windowAnswer is true here to show the update window is never opened. Any answer gives
// LeftToPackages, while no answer gives Abandoned.
TEST_P(PackagedUpdateTest, OnlyTellsToUpdateThroughThePackageManager) {
    ScriptedSteps script;
    script.warningAnswer = GetParam();
    script.windowAnswer = true;
    const UpdateOutcome outcome =
        UpdateCheck("1.2", "1.3", "a@b", script.Steps(), UpdateRoute::PackageManager);
    EXPECT_EQ(outcome, GetParam() ? UpdateOutcome::LeftToPackages : UpdateOutcome::Abandoned);
    EXPECT_EQ(script.calls, std::vector<std::string>{"ask"});
    ASSERT_EQ(script.asked.size(), 1u);
    const platform::Message& warning = script.asked[0];
    EXPECT_EQ(warning.text, G("发现新版本[V1.3]。本程序由系统的软件包管理器安装，"
                              "请通过软件包管理器更新；您的历史记录保持不变。"));
    EXPECT_EQ(warning.title, G("更新警告"));
    EXPECT_EQ(warning.buttons, platform::MessageButtons::Ok);
    EXPECT_EQ(warning.icon, platform::MessageIcon::Information);
}

INSTANTIATE_TEST_SUITE_P(Answers, PackagedUpdateTest,
                         testing::Values(MessageResult::Ok, MessageResult::Cancel, std::nullopt));

// Equal version texts skip even the message, so no step is called at all.
TEST(PackagedUpdateTest, TheSameVersionAsksNothing) {
    ScriptedSteps script;
    EXPECT_EQ(UpdateCheck("1.2", "1.2", "a@b", script.Steps(), UpdateRoute::PackageManager),
              UpdateOutcome::UpToDate);
    EXPECT_TRUE(script.calls.empty());
}

}  // namespace
}  // namespace tamsel::settings
