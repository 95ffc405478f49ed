/*
 * Turns a combo box into a company picker and fills it from the catalogue. The CompanyTyping
 * helper is created with the box as its parent, so the returned reference stays valid as long as
 * the box lives.
 */
#include "gui/tracking/CompanyBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include "core/tracking/Catalogue.h"
#include "gui/common/QtText.h"
#include "gui/tracking/CompanyTyping.h"

namespace tamsel::gui {

CompanyTyping& PrepareCompanyBox(QComboBox& box) {
    box.setEditable(true);
    box.setInsertPolicy(QComboBox::NoInsert);
    return *new CompanyTyping(box);
}

void FillCompanyBox(QComboBox& box, QLabel* countLabel) {
    // Events run during the fill; the window may close and take the box or label with it.
    const QPointer<QComboBox> boxAlive(&box);
    const QPointer<QLabel> labelAlive(countLabel);
    const std::vector<text::Text> items = tracking::CompanyListItems();
    for (const auto& item : items) {
        box.addItem(ToQString(item));
        // Letting handlers run after each item keeps the window responsive, but any of them may
        // destroy the box.
        QCoreApplication::processEvents();
        if (boxAlive.isNull()) {
            return;
        }
    }
    if (box.count() > 0) {
        box.setCurrentIndex(0);
    }
    // Two separate checks: a null countLabel means no label was asked for, and a null labelAlive
    // means the label was destroyed during the fill.
    if (countLabel != nullptr && !labelAlive.isNull()) {
        countLabel->setText(ToQString(tracking::CompanyCountCaption(items.size())));
    }
}

}  // namespace tamsel::gui
