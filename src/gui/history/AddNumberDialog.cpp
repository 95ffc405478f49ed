/*
 * Builds the fixed "增加窗口" dialog. On 确定 it checks the typed number against the listed ones, hands
 * it to the caller's AddRecord, and when that succeeds keeps the number and a provisional history
 * entry before accepting. 取消 rejects with nothing stored.
 */
#include "gui/history/AddNumberDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/history/store/EntryRules.h"
#include "core/history/store/HistoryStore.h"
#include "gui/common/FormLayout.h"
#include "gui/common/QtText.h"
#include "gui/tracking/CompanyBox.h"

namespace tamsel::gui {

AddNumberDialog::AddNumberDialog(platform::MessageBoxes& messages,
                                 std::vector<text::Text> listedNumbers, AddRecord addRecord,
                                 QWidget* parent)
    : QDialog(parent),
      messages_(messages),
      listedNumbers_(std::move(listedNumbers)),
      addRecord_(std::move(addRecord)) {
    setObjectName(QStringLiteral("增加窗口"));
    setWindowTitle(QStringLiteral("增加窗口"));
    // The design's outer size 216×146 less the frame allowance 6×30 gives a client area of
    // 210×116.
    FixDialogSize(*this, 216, 146);
    move(50, 50);

    auto* countLabel = Place(new QLabel(QStringLiteral("快递："), this),
                             QStringLiteral("标签_支持快递"), 23, 17, 61, 13);
    companyBox_ = Place(new QComboBox(this), QStringLiteral("组合框_快递"), 93, 14, 95, 20);
    PrepareCompanyBox(*companyBox_);
    Place(new QLabel(QStringLiteral("单号："), this), QStringLiteral("标签1"), 23, 50, 61, 13);
    numberEdit_ = Place(new QLineEdit(this), QStringLiteral("编辑框_增加单号"), 92, 48, 95, 18);

    auto* add = Place(new QPushButton(QStringLiteral("确定"), this), QStringLiteral("按钮1_确定"),
                      21, 80, 75, 25);
    // As the default button, Enter in the number edit presses 确定.
    add->setDefault(true);
    auto* cancel = Place(new QPushButton(QStringLiteral("取消"), this), QStringLiteral("按钮_取消"),
                         115, 79, 75, 25);

    FillCompanyBox(*companyBox_, countLabel);

    connect(add, &QPushButton::clicked, this, &AddNumberDialog::OnAdd);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void AddNumberDialog::OnAdd() {
    const text::Text number = ToGbk(numberEdit_->text());
    // An empty or already listed number shows its message and returns with the dialog open and
    // nothing stored.
    switch (history::CheckNumberToAdd(listedNumbers_, number)) {
        case history::AddNumberVerdict::EmptyNumber:
            messages_.Show({.text = text::Text(history::kEmptyNumberMessage)});
            return;
        case history::AddNumberVerdict::AlreadyListed:
            messages_.Show({.text = text::Text(history::kNumberListedMessage)});
            return;
        case history::AddNumberVerdict::Add:
            break;
    }
    QCoreApplication::processEvents();
    // The company goes to AddRecord in the store's form, derived from the box's current text;
    // false leaves the dialog open with the typed number.
    if (!addRecord_(number, history::StoredCompanyOf(ToGbk(companyBox_->currentText())))) {
        return;  // not stored: the dialog stays with what was typed
    }
    addedNumber_ = number;
    // currentIndex is -1 when nothing is selected; the provisional entry then gets an empty
    // company text.
    const int selected = companyBox_->currentIndex();
    const QString selectedItem = selected >= 0 ? companyBox_->itemText(selected) : QString();
    provisionalEntry_ = history::ProvisionalEntryText(number, ToGbk(selectedItem));
    accept();
}

}  // namespace tamsel::gui
