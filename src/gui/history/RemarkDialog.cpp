#include "gui/history/RemarkDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/history/EntryRules.h"
#include "gui/common/QtText.h"

namespace tamsel::gui {

RemarkDialog::RemarkDialog(const text::Text& selectedEntry, SaveRemark saveRemark,
                           platform::MessageBoxes& messages, QWidget* parent)
    : QDialog(parent), saveRemark_(std::move(saveRemark)), messages_(messages) {
    setWindowTitle(QStringLiteral("添加备注"));
    setFixedSize(231, 134);
    move(50, 50);

    auto* caption = new QLabel(QStringLiteral("★备注内容★"), this);
    caption->setObjectName(QStringLiteral("标签1"));
    caption->setGeometry(15, 8, 198, 16);
    // Asked for by name; where the face is missing Qt falls back to an installed CJK font.
    QFont font(QStringLiteral("新宋体"));
    font.setPixelSize(14);
    font.setBold(true);
    caption->setFont(font);

    remarkEdit_ = new QLineEdit(ToQString(history::RemarkPrefill(selectedEntry)), this);
    remarkEdit_->setObjectName(QStringLiteral("编辑框_备注内容"));
    remarkEdit_->setGeometry(14, 35, 200, 20);

    auto* save = new QPushButton(QStringLiteral("确定"), this);
    save->setObjectName(QStringLiteral("按钮_确定"));
    save->setGeometry(29, 66, 75, 25);
    save->setDefault(true);

    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("按钮_取消"));
    cancel->setGeometry(125, 65, 75, 25);

    connect(save, &QPushButton::clicked, this, &RemarkDialog::OnSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void RemarkDialog::OnSave() {
    if (!saveRemark_(history::RemarkToSave(ToGbk(remarkEdit_->text())))) {
        messages_.Show({.text = text::Text(history::kRemarkNotSavedMessage)});
        reject();
        return;
    }
    accept();
}

}  // namespace tamsel::gui
