#include "gui/settings/ShortcutSettingsDialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "core/tracking/TypedCompany.h"
#include "gui/common/FormLayout.h"
#include "gui/common/QtText.h"
#include "gui/tracking/CompanyBox.h"
#include "gui/tracking/CompanyTyping.h"

namespace tamsel::gui {
namespace {

// Tops of the six slot rows (radio button and label) inside the group box.
constexpr std::array<int, settings::kShortcutCount> kRowTops = {20, 38, 56, 74, 92, 112};

}  // namespace

ShortcutSettingsDialog::ShortcutSettingsDialog(std::filesystem::path programDir,
                                               platform::MessageBoxes& messages, QWidget* parent)
    : QDialog(parent), programDir_(std::move(programDir)), messages_(messages) {
    setObjectName(QStringLiteral("常用配置"));
    setWindowTitle(QStringLiteral("常用配置"));
    FixDialogSize(*this, 217, 234);

    auto* group = Place(new QGroupBox(this), QStringLiteral("分组框1"), 5, 4, 203, 196);

    captions_ = settings::LoadShortcutCaptions(programDir_);
    for (std::size_t i = 0; i < settings::kShortcutCount; ++i) {
        const QString number = QString::number(i + 1);
        radios_[i] = Place(new QRadioButton(QStringLiteral("常用查询") + number, group),
                           QStringLiteral("单选框") + number, 13, kRowTops[i], 74, 13);
        labels_[i] = Place(new QLabel(ToQString(captions_[i]), group),
                           QStringLiteral("标签_常用") + number, 107, kRowTops[i], 80, 13);
    }
    radios_[0]->setChecked(true);

    Place(new QLabel(QStringLiteral("常用查询："), group), QStringLiteral("标签1"), 16, 132, 56,
          24);
    companyBox_ = Place(new QComboBox(group), QStringLiteral("组合框_配置"), 75, 134, 117, 20);
    CompanyTyping& typing = PrepareCompanyBox(*companyBox_);

    auto* save = Place(new QPushButton(QStringLiteral("更改(&G)"), group),
                       QStringLiteral("超级按钮_修改"), 31, 160, 67, 24);
    auto* cancel = Place(new QPushButton(QStringLiteral("取消(&Q)"), group),
                         QStringLiteral("超级按钮_取消"), 105, 160, 67, 24);
    // Enter never saves: only a click on 更改 (or its Alt+G) does.
    save->setAutoDefault(false);
    cancel->setAutoDefault(false);

    FillCompanyBox(*companyBox_, nullptr);

    // activated: an item chosen from the list by the user, not text typed into the box.
    connect(companyBox_, &QComboBox::activated, this, &ShortcutSettingsDialog::OnCompanyChosen);
    // Enter on typed text chooses the company it names.
    connect(&typing, &CompanyTyping::typedTextEntered, this,
            [this](const QString& text) { SetSelectedSlot(tracking::CompanyNameOf(ToGbk(text))); });
    connect(save, &QPushButton::clicked, this, &ShortcutSettingsDialog::OnSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ShortcutSettingsDialog::OnCompanyChosen(int index) {
    if (index < 0) {
        return;
    }
    // The name alone (顺丰), without the initial and hyphen of the list item.
    SetSelectedSlot(text::TextAfterLast(ToGbk(companyBox_->itemText(index)), "-"));
}

void ShortcutSettingsDialog::SetSelectedSlot(const text::Text& company) {
    if (company.empty()) {
        return;
    }
    for (std::size_t i = 0; i < settings::kShortcutCount; ++i) {
        if (radios_[i]->isChecked()) {
            captions_[i] = company;
            labels_[i]->setText(ToQString(captions_[i]));
            return;
        }
    }
}

void ShortcutSettingsDialog::OnSave() {
    const settings::ProfileWriteResult result =
        settings::SaveShortcutCaptions(programDir_, captions_);
    if (!result.ok()) {
        // The window stays open with the working copy: the user may try again or cancel.
        messages_.Show({.text = text::Text(settings::kShortcutsNotSavedMessage),
                        .icon = platform::MessageIcon::Warning});
        return;
    }
    saved_ = captions_;
    Q_EMIT captionsSaved(captions_);
    messages_.Show({.text = text::Text(settings::kShortcutsSavedMessage)});
    accept();
}

}  // namespace tamsel::gui
