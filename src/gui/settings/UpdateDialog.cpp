/*
 * Builds the fixed-size 在线更新 window, which holds the given question in a label. 确定(Y) is wired to
 * accept and 取消(N) to reject.
 */
#include "gui/settings/UpdateDialog.h"

#include <QLabel>
#include <QPushButton>

#include "gui/common/FormLayout.h"

namespace tamsel::gui {

UpdateDialog::UpdateDialog(const QString& question, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Update"));
    setWindowTitle(QStringLiteral("在线更新"));
    FixDialogSize(*this, 210, 105);

    Place(new QLabel(question, this), QStringLiteral("标签1"), 7, 8, 190, 18);
    auto* update = Place(new QPushButton(QStringLiteral("确定(Y)"), this), QStringLiteral("按钮1"),
                         22, 41, 75, 20);
    auto* cancel = Place(new QPushButton(QStringLiteral("取消(N)"), this), QStringLiteral("按钮2"),
                         108, 41, 75, 20);
    // As the default button, 确定 is clicked by Enter, so Enter accepts. Closing the window rejects,
    // as QDialog does.
    update->setDefault(true);
    connect(update, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace tamsel::gui
