/*
 * Builds the 添加备注 dialog around a line edit pre-filled from the selected entry, and hands the
 * edited text to the SaveRemark callback when 确定 is clicked. The callback's answer decides how the
 * dialog ends. A save accepts it. A record that has gone brings a notice and then rejects it. A
 * history that could not be written leaves the dialog open, so the typed remark is kept for
 * another try.
 */
#include "gui/history/RemarkDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/history/store/EntryRules.h"
#include "core/history/store/HistoryStore.h"
#include "gui/common/FormLayout.h"
#include "gui/common/QtText.h"

namespace tamsel::gui {

RemarkDialog::RemarkDialog(const text::Text& selectedEntry, SaveRemark saveRemark,
                           platform::MessageBoxes& messages, QWidget* parent)
    : QDialog(parent), saveRemark_(std::move(saveRemark)), messages_(messages) {
    setObjectName(QStringLiteral("添加备注"));
    setWindowTitle(QStringLiteral("添加备注"));
    FixDialogSize(*this, 231, 134);
    move(50, 50);

    auto* caption = Place(new QLabel(QStringLiteral("★备注内容★"), this), QStringLiteral("标签1"),
                          15, 8, 198, 16);
    // Asked for by name; where the face is missing Qt falls back to an installed CJK font.
    QFont font(QStringLiteral("新宋体"));
    font.setPixelSize(14);
    font.setBold(true);
    caption->setFont(font);

    // RemarkPrefillOf takes the starting remark from the entry's text.
    remarkEdit_ = Place(new QLineEdit(ToQString(history::RemarkPrefillOf(selectedEntry)), this),
                        QStringLiteral("编辑框_备注内容"), 14, 35, 200, 20);
    // Whatever the user types replaces the pre-filled remark.
    remarkEdit_->selectAll();
    remarkEdit_->setFocus();

    auto* save = Place(new QPushButton(QStringLiteral("确定"), this), QStringLiteral("按钮_确定"),
                       29, 66, 75, 25);
    // As the default button, 确定 is clicked by Enter in the edit, so Enter saves.
    save->setDefault(true);

    auto* cancel = Place(new QPushButton(QStringLiteral("取消"), this), QStringLiteral("按钮_取消"),
                         125, 65, 75, 25);

    connect(save, &QPushButton::clicked, this, &RemarkDialog::OnSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void RemarkDialog::OnSave() {
    // The typed text passes through RemarkToSave before the callback sees it.
    switch (saveRemark_(history::RemarkToSave(ToGbk(remarkEdit_->text())))) {
        case RemarkSaved::Saved:
            accept();
            return;
        case RemarkSaved::RecordGone:
            // Here the dialog tells the user itself; for NotWritten the callback has already done
            // so.
            messages_.Show({.text = text::Text(history::kRemarkNotSavedMessage)});
            reject();
            return;
        case RemarkSaved::NotWritten:
            return;  // the dialog stays with the remark, to try again or cancel
    }
}

}  // namespace tamsel::gui
