/*
 * Builds the fixed-size About window from children placed at fixed rectangles: the version line
 * with the test-release suffix, a wrapped about text, a picture that opens the chat link when
 * pressed, and a read-only box with the files folder. Each child gets the dialog as its Qt parent,
 * so the dialog owns and deletes it.
 */
#include "gui/app/AboutDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include "core/platform/Shell.h"
#include "gui/app/ContactLinks.h"
#include "gui/app/MainTexts.h"
#include "gui/app/PressableLabel.h"
#include "gui/common/FormLayout.h"
#include "gui/common/QtText.h"

namespace tamsel::gui {

AboutDialog::AboutDialog(const QString& version, const std::filesystem::path& filesDir,
                         platform::Shell& shell, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("关于程序"));
    setWindowTitle(QStringLiteral("关于程序"));
    setFixedSize(266, 187);

    Place(new QLabel(version + ToQString(texts::kTestReleaseSuffix), this),
          QStringLiteral("标签_版本"), 7, 9, 250, 18);

    auto* aboutLabel =
        Place(new QLabel(QStringLiteral("选择快递公司，输入快递单号，即可查询包裹的跟踪信息。"
                                        "查询过的单号自动保存在历史记录中，可随时查看和备注。"),
                         this),
              QStringLiteral("标签_关于"), 7, 40, 250, 64);
    aboutLabel->setWordWrap(true);
    aboutLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* picture = Place(new PressableLabel(this), QStringLiteral("图片框2"), 61, 115, 138, 29);
    picture->setPixmap(QPixmap(QStringLiteral(":/images/contact.gif")));
    picture->setCursor(Qt::PointingHandCursor);
    picture->setToolTip(QStringLiteral("点击这里给我发消息"));
    // The lambda holds `shell` by reference, so the Shell must outlive this dialog. The link is
    // built anew at each press.
    connect(picture, &PressableLabel::pressed, this, [&shell] { shell.OpenLink(ChatLink()); });

    // Where the history and Config.ini are: next to the program, or for an installed copy in
    // the user's data folder. A read-only box, so that a long path can be scrolled and copied.
    Place(new QLabel(QStringLiteral("文件位置："), this), QStringLiteral("标签_文件位置"), 7, 152,
          60, 18);
    const QString folder = QString::fromStdString(filesDir.string());
    auto* folderBox =
        Place(new QLineEdit(folder, this), QStringLiteral("编辑框_文件位置"), 67, 150, 190, 20);
    folderBox->setReadOnly(true);
    // A new QLineEdit's cursor sits at the end of its text, so a path wider than the box would
    // show its tail. At 0 it shows its start, and the tooltip gives the whole path.
    folderBox->setCursorPosition(0);
    folderBox->setToolTip(folder);
}

}  // namespace tamsel::gui
