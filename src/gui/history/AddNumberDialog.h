#pragma once
// The add-number dialog "增加窗口": puts a tracking number and its courier into the history
// without querying it.

#include <QDialog>
#include <functional>
#include <vector>

#include "core/platform/MessageBoxes.h"
#include "core/text/GbkText.h"

class QComboBox;
class QLineEdit;

namespace tamsel::gui {

class AddNumberDialog : public QDialog {
    Q_OBJECT

  public:
    // Stores a new record: the number as typed, the company as the store keeps it. False
    // when it could not be stored; the caller has told the user why, and the dialog stays.
    using AddRecord = std::function<bool(const text::Text& number, const text::Text& company)>;

    // `listedNumbers` are the numbers of the history list's records, for the duplicate test.
    AddNumberDialog(platform::MessageBoxes& messages, std::vector<text::Text> listedNumbers,
                    AddRecord addRecord, QWidget* parent = nullptr);

    // After accept(): the entry to show in the history list until it is rebuilt.
    const text::Text& provisionalEntry() const { return provisionalEntry_; }
    // After accept(): the number as typed and stored.
    const text::Text& addedNumber() const { return addedNumber_; }

  private:
    void OnAdd();

    platform::MessageBoxes& messages_;
    std::vector<text::Text> listedNumbers_;
    AddRecord addRecord_;
    text::Text provisionalEntry_;
    text::Text addedNumber_;
    QComboBox* companyBox_ = nullptr;
    QLineEdit* numberEdit_ = nullptr;
};

}  // namespace tamsel::gui
