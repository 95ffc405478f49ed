// The program's message boxes on QMessageBox, offscreen: texts from outside (a reply, a remark,
// a file name) are shown exactly as they are, never rendered as markup.

#include "gui/common/QtMessageBoxes.h"

#include <gtest/gtest.h>

#include "MessageBoxWatch.h"
#include "support/Gbk.h"

namespace tamsel::test {
namespace {

TEST(QtMessageBoxesTest, TextsThatLookLikeMarkupAreShownAsTheyAre) {
    const struct {
        const char* what;
        const char* text;  // UTF-8
        platform::MessageIcon icon;
        platform::MessageButtons buttons;
    } cases[] = {
        {"an HTML error page as the reply",
         "<!DOCTYPE html><html><head><title>维护</title></head><body><h1>服务维护中</h1>"
         "<p>请稍后再试</p></body></html>",
         platform::MessageIcon::Error, platform::MessageButtons::Ok},
        {"a remark with tags and entities", "备注 <b>加急</b> & 周五前 &lt;到&gt;<br>签收",
         platform::MessageIcon::None, platform::MessageButtons::Ok},
        {"a file name with markup in it",
         "历史记录保存失败，请检查程序目录是否可写、磁盘是否已满：\n/home/u/<i>快递</i>&amp;/",
         platform::MessageIcon::Warning, platform::MessageButtons::Ok},
        {"a question", "<font color=red>确定</font>？", platform::MessageIcon::Question,
         platform::MessageButtons::OkCancel},
        {"a yes/no question", "<h2>更新</h2>", platform::MessageIcon::Question,
         platform::MessageButtons::YesNo},
    };
    gui::QtMessageBoxes boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Message message;
        message.text = G(c.text);
        message.title = G("<b>标题</b>");
        message.icon = c.icon;
        message.buttons = c.buttons;
        const auto seen = WatchMessageBoxes([&] { boxes.Show(message); });
        ASSERT_EQ(seen.size(), 1u);
        const QString verbatim = QString::fromUtf8(c.text);
        EXPECT_EQ(seen[0].format, Qt::PlainText);
        EXPECT_EQ(seen[0].text, verbatim);
        EXPECT_EQ(seen[0].labelFormat, Qt::PlainText);
        EXPECT_EQ(seen[0].labelText, verbatim);
        EXPECT_EQ(seen[0].title, QStringLiteral("<b>标题</b>"));
    }
}

}  // namespace
}  // namespace tamsel::test
