#pragma once
// The remark dialog "添加备注": edits the remark of one history entry.

#include <QDialog>
#include <functional>

#include "core/platform/MessageBoxes.h"
#include "core/text/GbkText.h"

class QLineEdit;

namespace tamsel::gui {

enum class RemarkSaved {
    Saved,
    RecordGone,  // the record is no longer in the history (the list was rebuilt meanwhile)
    NotWritten,  // the history could not be written; the user has been told why
};

class RemarkDialog : public QDialog {
    Q_OBJECT

  public:
    // Saves the remark into the record the dialog was opened for.
    using SaveRemark = std::function<RemarkSaved(const text::Text& remark)>;

    // `selectedEntry` is the text of the history entry the dialog edits.
    RemarkDialog(const text::Text& selectedEntry, SaveRemark saveRemark,
                 platform::MessageBoxes& messages, QWidget* parent = nullptr);

  private:
    void OnSave();

    SaveRemark saveRemark_;
    platform::MessageBoxes& messages_;
    QLineEdit* remarkEdit_ = nullptr;
};

}  // namespace tamsel::gui
