// The list of moves an install writes before it changes anything: read back exactly, and
// anything short of the whole list refused.
#include "updater/MoveList.h"

#include <gtest/gtest.h>

namespace tamsel::updater {
namespace {

// Names with non-ASCII bytes, an embedded line break and a space must all survive the round trip,
// so a name cannot end at the first newline; the "file 6 tamsel" line seen below gives each name's
// byte length.
MoveList Sample() {
    return {{"images", "images/new"},
            {"tamsel", "images/new/contact.gif", "说明.txt", "name with\nline break", "a b"}};
}

TEST(MoveListTest, ReadsBackWhatWasWritten) {
    EXPECT_EQ(ParseMoveList(MoveListText(Sample())), Sample());
    // An empty list also reads back, so the "Empty" case below fails because the text lacks the
    // list's framing, not because a list may not be empty.
    EXPECT_EQ(ParseMoveList(MoveListText({})), MoveList{});
}

struct DamageCase {
    const char* what;
    std::function<std::string(std::string)> damage;
};

class DamagedMoveListTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedMoveListTest, IsNoList) {
    // Every case damages the text of the same sample, and a failure prints the damaged text.
    const std::string text = GetParam().damage(MoveListText(Sample()));
    EXPECT_EQ(ParseMoveList(text), std::nullopt) << text;
}

// Replaces the first `from` in `text` with `to`.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    // If `from` is missing, this records which piece it was, since replace at npos throws
    // std::out_of_range.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// "CutInTheCheck" drops the last three bytes, inside the trailing check; "AWrongLength" states 5
// bytes for the 6 of "tamsel".
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedMoveListTest,
    testing::Values(
        DamageCase{"Empty", [](std::string) { return std::string(); }},
        DamageCase{"WithoutItsEnd",
                   [](std::string text) { return text.substr(0, text.rfind("end ")); }},
        DamageCase{"CutInTheCheck",
                   [](std::string text) { return text.substr(0, text.size() - 3); }},
        DamageCase{"AByteChanged",
                   [](std::string text) { return Replaced(text, "tamsel", "tamseL"); }},
        DamageCase{"ALineLess",
                   [](std::string text) { return Replaced(text, "file 6 tamsel\n", ""); }},
        DamageCase{
            "AWrongLength",
            [](std::string text) { return Replaced(text, "file 6 tamsel", "file 5 tamsel"); }},
        DamageCase{"MoreAfterTheEnd", [](std::string text) { return text + "file 1 x\n"; }},
        DamageCase{"AnotherVersion",
                   [](std::string text) { return Replaced(text, "moves 1", "moves 2"); }},
        // A list whose check matches but whose name would leave the program directory.
        DamageCase{"AnUnsafeName",
                   [](std::string) {
                       // MoveListText writes a matching check here, so only the name can cause the
                       // refusal.
                       return MoveListText({{}, {"../outside"}});
                   }},
        DamageCase{"AStagingName",
                   [](std::string) {
                       // A name under the updater's staging prefix is refused just like one that
                       // climbs out.
                       return MoveListText({{}, {".tamsel-update-x/y"}});
                   }}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tamsel::updater
