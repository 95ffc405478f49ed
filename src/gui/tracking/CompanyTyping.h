#pragma once
// Typing into a company box. Its own drop-down would take the keyboard when it opens, so
// further keys and an input method's text would go to the list, and Enter would take the
// item the list highlights. So while the user types, a list of its own opens instead: the
// box's items under the box, wide enough for the longest name, never taking the focus and
// highlighting nothing until the arrow keys move onto an item.
//
// The typed text stays until the user picks an item: a click on it, or arrows then Enter.
// Enter on typed text, Tab, Escape and clicks elsewhere leave it as typed; none of them
// makes the box take an item by itself. A pick is reported as the box's activated().

#include <QObject>
#include <QString>

class QComboBox;
class QKeyEvent;
class QListView;
class QWidget;

namespace tamsel::gui {

class CompanyTyping final : public QObject {
    Q_OBJECT
  public:
    // Takes over the editable `box`, whose child it becomes.
    explicit CompanyTyping(QComboBox& box);
    ~CompanyTyping() override;

    bool IsListOpen() const;

  Q_SIGNALS:
    // Enter in the box while no list item is highlighted: the text as it stands is meant.
    void typedTextEntered(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnTextEdited();
    void OpenList();
    void CloseList();
    void PlaceList();
    // The next control of the Tab round when it stands right under the box, else none.
    QWidget* NextControlBeneath() const;
    // The item the box's text stands for: the current item while the text is its text, else
    // the one the typed text leads to; -1 for none.
    int NearestRow() const;
    // Moves the highlight `step` rows; from no highlight, onto the item the text leads to.
    void MoveHighlight(int step);
    void Pick(int row);
    // True when the key was the box's own business and is done with.
    bool HandleKey(const QKeyEvent& key);
    // A key or input-method event that arrived at the box's own open drop-down.
    bool HandleOwnDropDownEvent(QEvent& event);

    QComboBox& box_;
    QListView* list_;
};

}  // namespace tamsel::gui
