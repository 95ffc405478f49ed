// Qt's own texts in the windows' language: run with LANG=zh_CN.UTF-8, a line edit's context
// menu reads Chinese; other locales get Qt's texts in their Chinese or in simplified Chinese.
#include "gui/common/QtTranslations.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTranslator>
#include <memory>

namespace tamsel::gui {
namespace {

// The first five captions of a line edit's context menu, without their "(&U)" and shortcuts.
QStringList ContextMenuCaptions() {
    QLineEdit edit;
    edit.setText(QStringLiteral("SF1000000002"));
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList captions;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator() && captions.size() < 5) {
            captions << action->text()
                            .section(u'\t', 0, 0)
                            .remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        }
    }
    return captions;
}

// Installs the translation for `locale` for one test, and takes it out again.
class InstalledTranslation {
  public:
    explicit InstalledTranslation(const QLocale& locale)
        : translator_(InstallQtTranslations(*QCoreApplication::instance(), locale)) {}
    ~InstalledTranslation() {
        if (translator_ != nullptr) {
            QCoreApplication::removeTranslator(translator_);
            delete translator_;
        }
    }
    bool Installed() const { return translator_ != nullptr; }

  private:
    QTranslator* translator_;
};

const QStringList kSimplified = {QStringLiteral("撤销"), QStringLiteral("重做"),
                                 QStringLiteral("剪切"), QStringLiteral("复制"),
                                 QStringLiteral("粘贴")};

TEST(QtTranslations, TheUsersChineseLocaleGivesAChineseContextMenu) {
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("zh_CN")) << "run with LANG=zh_CN.UTF-8";
    ASSERT_NE(ContextMenuCaptions(), kSimplified) << "Chinese before any translation";
    const InstalledTranslation translation(QLocale::system());
    ASSERT_TRUE(translation.Installed());
    EXPECT_EQ(ContextMenuCaptions(), kSimplified);
}

TEST(QtTranslations, ALocaleWithoutChineseGetsSimplifiedChinese) {
    const InstalledTranslation translation(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(translation.Installed());
    EXPECT_EQ(ContextMenuCaptions(), kSimplified);
}

TEST(QtTranslations, TaiwanGetsTraditionalCharacters) {
    const InstalledTranslation translation(QLocale(QLocale::Chinese, QLocale::Taiwan));
    ASSERT_TRUE(translation.Installed());
    const QStringList captions = ContextMenuCaptions();
    EXPECT_NE(captions, kSimplified);
    EXPECT_TRUE(captions.contains(QStringLiteral("複製"))) << captions.join(u' ').toStdString();
}

}  // namespace
}  // namespace tamsel::gui
