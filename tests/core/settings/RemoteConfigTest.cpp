// The remote configuration's split and the network message.
#include "core/settings/RemoteConfig.h"

#include <gtest/gtest.h>

#include "support/Gbk.h"

namespace tamsel::settings {
namespace {

using test::G;

const std::string kSep(kItemSeparator);

struct SplitCase {
    const char* what;
    std::string body;
    std::vector<std::string> items;
};

class SplitRemoteConfigTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitRemoteConfigTest, GivesTheItems) {
    EXPECT_EQ(SplitRemoteConfig(GetParam().body), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SplitRemoteConfigTest,
    testing::Values(
        SplitCase{"two", "1.2" + kSep + "http://h/query?type=", {"1.2", "http://h/query?type="}},
        SplitCase{"one", "1.2", {"1.2"}},
        SplitCase{"three", "1.2" + kSep + "a" + kSep + "b", {"1.2", "a", "b"}},
        SplitCase{"empty", "", {}}, SplitCase{"separator at the end", "1.2" + kSep, {"1.2"}},
        // Line breaks stay part of the items.
        SplitCase{"line break after item 1", "1.2\r\n" + kSep + "q\r\n", {"1.2\r\n", "q\r\n"}},
        // The body ends at its first zero byte.
        SplitCase{
            "zero byte", "1.2" + kSep + "q" + std::string(1, '\0') + kSep + "x", {"1.2", "q"}},
        // A separator whose first byte is the trail byte of a double-byte character is not
        // one: "啊" is B0 A1, so B0 A1 FA ... reads 啊 then FA A1 ...
        SplitCase{"separator inside a character", "1.2\xB0" + kSep + "q", {"1.2\xB0" + kSep + "q"}},
        SplitCase{"Chinese items", G("最新版") + kSep + G("地址"), {G("最新版"), G("地址")}}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(RemoteConfigTest, IsUsableWithExactlyTwoItems) {
    EXPECT_FALSE(IsUsable({}));
    EXPECT_FALSE(IsUsable({"1.2"}));
    EXPECT_TRUE(IsUsable({"1.2", "q"}));
    EXPECT_FALSE(IsUsable({"1.2", "q", "x"}));
}

TEST(RemoteConfigTest, SeparatorIsTheEightBytes) {
    EXPECT_EQ(test::Hex(kItemSeparator), "A1 FA A1 F9 A1 FB 4B 4F");
    EXPECT_EQ(std::string(kItemSeparator), G("→※←KO"));
}

TEST(RemoteConfigTest, AddressIsVarAspOfTheVendor) {
    EXPECT_EQ(RemoteConfigUrl("http://127.0.0.1:18080"), "http://127.0.0.1:18080/Var.asp");
}

TEST(RemoteConfigTest, NetworkMessageHasOnlyOkAndTheDefaultTitle) {
    const platform::Message message = NetworkFailureMessage();
    EXPECT_EQ(message.text, G("由于网络太卡导致数据加载不全,请重新打开软件重试！"));
    EXPECT_EQ(message.title, G("信息："));
    EXPECT_EQ(message.buttons, platform::MessageButtons::Ok);
    EXPECT_EQ(message.icon, platform::MessageIcon::None);
}

}  // namespace
}  // namespace tamsel::settings
