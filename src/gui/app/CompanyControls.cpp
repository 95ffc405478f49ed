/*
 * Fills the company picker and the shortcut buttons from background workers, and lets each button
 * put its company into the picker. Reading the catalogue and Config.ini runs on a WorkerPool
 * thread. Only the code posted back with PostToUi touches the widgets. The lambdas capture `this`,
 * so these controls must outlive the work they start.
 */
#include "gui/app/CompanyControls.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "core/tracking/Catalogue.h"
#include "gui/app/MainForm.h"
#include "gui/app/WorkerPool.h"
#include "gui/common/QtText.h"

namespace tamsel::gui {

CompanyControls::CompanyControls(MainForm& form, WorkerPool& workers, QObject* parent)
    : QObject(parent), form_(form), workers_(workers) {
    // Each button's lambda captures its own slot, so a press knows which caption to read.
    for (int slot = 0; slot < MainForm::kShortcutCount; ++slot) {
        connect(form_.shortcutButtons[std::size_t(slot)], &QPushButton::clicked, this,
                [this, slot] { PutShortcutCompany(slot); });
    }
}

void CompanyControls::StartCompanyFill() {
    workers_.Start([this](std::stop_token) {
        // The catalogue work and the conversion to QStrings both happen on the worker. The UI
        // thread only adds the finished list.
        const std::vector<text::Text> items = tracking::CompanyListItems();
        QStringList texts = ToQStringList(items);
        QString count = ToQString(tracking::CompanyCountCaption(items.size()));
        workers_.PostToUi([this, texts = std::move(texts), count = std::move(count)] {
            form_.companyBox->addItems(texts);
            form_.companyBox->setCurrentIndex(0);
            form_.companyCountLabel->setText(count);
        });
    });
}

void CompanyControls::StartCaptionLoad(const std::filesystem::path& programDir) {
    workers_.Start([this, programDir](std::stop_token) {
        const settings::ShortcutCaptions captions = settings::LoadShortcutCaptions(programDir);
        workers_.PostToUi([this, captions] { SetShortcutCaptions(captions); });
    });
}

void CompanyControls::SetShortcutCaptions(const settings::ShortcutCaptions& captions) {
    // Buttons are indexed by the captions' own count, so that count must not exceed MainForm's
    // shortcut buttons.
    for (std::size_t slot = 0; slot < captions.size(); ++slot) {
        form_.shortcutButtons[slot]->setText(ToQString(captions[slot]));
    }
}

void CompanyControls::PutShortcutCompany(int slot) {
    const QString caption = form_.shortcutButtons[std::size_t(slot)]->text();
    // The caption goes back to GBK for the catalogue to turn into display text. setEditText
    // changes only the edit text, never the selected row.
    form_.companyBox->setEditText(ToQString(tracking::CompanyDisplayText(ToGbk(caption))));
}

}  // namespace tamsel::gui
