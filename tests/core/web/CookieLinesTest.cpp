// The cookie-file lines a store takes while it holds its cookies itself, and the changes a
// request's own store hands back to the store it came from.
#include "core/web/CookieLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamsel::web::detail {
namespace {

using Lines = std::vector<std::string>;

constexpr long long kNow = 2'000'000'000;

std::string Line(std::string domain, std::string path, std::string name, std::string value,
                 std::string expiry = "0") {
    return domain + "\tFALSE\t" + path + "\tFALSE\t" + expiry + "\t" + name + "\t" + value;
}

TEST(CookieLines, SameCookieIsDomainPathAndName) {
    const std::string a = Line("example.test", "/", "id", "1");
    struct Case {
        std::string other;
        bool same;
    };
    const Case cases[] = {
        {Line("example.test", "/", "id", "2", "1"), true},  // value and expiry do not count
        {Line("EXAMPLE.test", "/", "id", "1"), true},       // nor the domain's case
        {Line("#HttpOnly_example.test", "/", "id", "1"), true},
        {Line("example.test", "/a/", "id", "1"), false},
        {Line("example.test", "/", "ID", "1"), false},
        {Line("other.test", "/", "id", "1"), false},
        {"example.test\tFALSE\t/\tFALSE\t0\tid", false},  // six fields name no cookie
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameCookie(a, c.other), c.same) << c.other;
    }
}

TEST(CookieLines, TakenLinesReplaceAddAndTakeOut) {
    Lines held = {Line("a.test", "/", "id", "1"), Line("a.test", "/", "lang", "zh")};
    TakeCookieLines(held,
                    {Line("a.test", "/", "id", "2"), Line("b.test", "/", "id", "9"),
                     Line("a.test", "/", "lang", "zh", "1"), "no cookie here"},
                    kNow);
    EXPECT_EQ(held, (Lines{Line("a.test", "/", "id", "2"), Line("b.test", "/", "id", "9")}));
    // A cookie that expires later stays; one expired by now does not join.
    TakeCookieLines(
        held,
        {Line("c.test", "/", "s", "1", "2000000100"), Line("d.test", "/", "s", "1", "1999999999")},
        kNow);
    EXPECT_EQ(held.size(), 3u);
    EXPECT_EQ(held.back(), Line("c.test", "/", "s", "1", "2000000100"));
}

TEST(CookieLines, ChangesBringTheStoreToWhatTheRequestLeft) {
    const Lines before = {Line("a.test", "/", "kept", "1"), Line("a.test", "/", "changed", "1"),
                          Line("a.test", "/", "deleted", "1")};
    const Lines after = {Line("a.test", "/", "kept", "1"), Line("a.test", "/", "changed", "2"),
                         Line("a.test", "/", "new", "1")};
    const Lines changes = CookieChanges(before, after);
    EXPECT_EQ(changes, (Lines{Line("a.test", "/", "changed", "2"), Line("a.test", "/", "new", "1"),
                              Line("a.test", "/", "deleted", "1", "1")}));

    // A store that took them holds what the request left, and what it got meanwhile.
    Lines held = before;
    held.push_back(Line("b.test", "/", "meanwhile", "1"));
    TakeCookieLines(held, changes, kNow);
    Lines expected = after;
    expected.push_back(Line("b.test", "/", "meanwhile", "1"));
    std::sort(held.begin(), held.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected);

    EXPECT_TRUE(CookieChanges(after, after).empty());
}

}  // namespace
}  // namespace tamsel::web::detail
