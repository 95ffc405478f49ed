#pragma once
// Find in the history list (Ctrl+F, and 查找 in the 文件 menu): the find bar under the list,
// and what the user does in it. As the user types, the list shows only the entries that hold
// the text; Enter selects the first of them; Escape or the close button close the bar and
// bring back the whole list with the same entry current. While the bar is closed the window
// is laid out exactly as designed.

#include <QObject>

namespace tamsel::gui {

class HistoryListController;
class MainForm;

class HistoryFind final : public QObject {
    Q_OBJECT
  public:
    HistoryFind(MainForm& form, HistoryListController& history, QObject* parent);

    // Shows the bar, or goes back to it, with the keyboard in its box and its text selected.
    void Open();
    // Closes the bar: its text goes, every entry shows again, and the list has the keyboard
    // with the current entry in view.
    void Close();
    bool IsOpen() const;

  private:
    void Find(const QString& text);

    MainForm& form_;
    HistoryListController& history_;
};

}  // namespace tamsel::gui
