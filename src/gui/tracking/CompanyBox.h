#pragma once
// Fills a company box with the courier catalogue.

class QComboBox;
class QLabel;

namespace tamsel::gui {

class CompanyTyping;

// Makes a box a company picker: editable, typing never adds an item to the catalogue, and
// typing opens the list without ever replacing what is typed (see CompanyTyping).
CompanyTyping& PrepareCompanyBox(QComboBox& box);

// Adds the catalogue's list items in order, letting pending events run after each one, selects
// the first item and, when a count label is given, writes the count into it ("快递：(81)").
// The box and the label may be destroyed by an event handled during the fill; the fill then
// stops.
void FillCompanyBox(QComboBox& box, QLabel* countLabel);

}  // namespace tamsel::gui
