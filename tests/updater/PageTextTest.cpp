// The update page as the updater shows it: its text, without markup, bounded.
#include "updater/PageText.h"

#include <gtest/gtest.h>

#include "support/Gbk.h"

namespace tamsel::updater {
namespace {

struct PageCase {
    const char* what;
    std::string html;
    std::string text;
};

class PageTextTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageTextTest, KeepsTheTextOnly) {
    EXPECT_EQ(PageText(GetParam().html), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageTextTest,
    testing::Values(
        PageCase{"TheVendorsPage",
                 "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<title>Tamsel 在线更新</title>\n</head>\n<body style=\"color: #234;\">\n"
                 "<h3 style=\"color: #2b5d8c;\">Tamsel 快递查询小助手 新版本</h3>\n"
                 "<p>正在下载更新包，请稍候。</p>\n<ul>\n  <li>历史记录支持备注</li>\n"
                 "  <li>查询更快、更稳定</li>\n</ul>\n</body>\n</html>\n",
                 "Tamsel 快递查询小助手 新版本\n正在下载更新包，请稍候。\n· 历史记录支持备注\n"
                 "· 查询更快、更稳定"},
        PageCase{"ScriptStyleAndComments",
                 "<style>p { color: red }</style><script>if (a < b) alert('x');</script>"
                 "<!-- <p>hidden</p> -->before<SCRIPT type=x>y</ScRiPt> after",
                 "before after"},
        PageCase{"QuotedGreaterThan", "<a title=\"a > b\" href='x>y'>link</a> text", "link text"},
        PageCase{"References", "a&amp;b &lt;p&gt; &#20320;&#x597D; &nbsp;&copy;&bogus; & x",
                 "a&b <p> 你好 ©&bogus; & x"},
        PageCase{"BadReferences", "&#0;&#xD800;&#1114112;&#7;.",
                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD ."},
        PageCase{"TableCells",
                 "<table><tr><td>版本</td><td>1.3</td></tr><tr><td>大小</td>"
                 "<td>2 MB</td></tr></table>",
                 "版本 1.3\n大小 2 MB"},
        PageCase{"WhiteSpace", "  a \t\r\n  b  <br><br><br>   c   ", "a b\nc"},
        PageCase{"StrayLessThan", "1 < 2 <3 <>x", "1 < 2 <3 <>x"},
        PageCase{"UnclosedTag", "text<div class=\"never closed", "text"},
        PageCase{"UnclosedComment", "text<!-- never closed", "text"},
        // GBK pages name their character set; the text comes out in UTF-8.
        PageCase{"GbkMetaCharset",
                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">" +
                     test::G("<p>新版本</p>"),
                 "新版本"},
        PageCase{"ZeroBytes", std::string("a\0b", 3), "a b"}),
    [](const auto& info) { return std::string(info.param.what); });

// Characters, not bytes, up to the bound, then an ellipsis.
TEST(PageTextTest, IsCutAtItsLength) {
    std::string html;
    for (std::size_t i = 0; i < kMaxPageTextLength + 100; ++i) {
        html += "字";
    }
    const std::string text = PageText(html);
    EXPECT_TRUE(text.ends_with("……"));
    EXPECT_EQ(text.size(), kMaxPageTextLength * 3 + std::string("……").size());
}

// Pages that keep a rich-text layout busy for ever: 40 nested tables in 1.3 KB, or a megabyte
// of nested lists and blocks. Their text is all that is left of them.
TEST(PageTextTest, NestedMarkupLeavesItsText) {
    std::string tables;
    for (int i = 0; i < 40; ++i) {
        tables += "<table><tr><td>";
    }
    tables += "新版本";
    for (int i = 0; i < 40; ++i) {
        tables += "</td></tr></table>";
    }
    EXPECT_LT(tables.size(), 1400u);
    EXPECT_EQ(PageText(tables), "新版本");

    std::string lists;
    while (lists.size() < (1u << 20)) {
        lists += "<ul><li>x<div>";
    }
    const std::string text = PageText(lists);
    EXPECT_TRUE(text.starts_with("· x\n· x\n"));
    EXPECT_TRUE(text.ends_with("……"));

    // A megabyte of ampersands, of unclosed scripts and of comment starts.
    for (const std::string_view piece : {"&", "<script>x</scrip", "<!-"}) {
        std::string page = "a";
        while (page.size() < (1u << 20)) {
            page += piece;
        }
        EXPECT_TRUE(PageText(page).starts_with("a")) << piece;
    }
}

}  // namespace
}  // namespace tamsel::updater
