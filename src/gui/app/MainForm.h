#pragma once
// The main window's client area: every control at its design place, with its form name as
// object name. Behaviour that belongs to the controls alone (the expand link, Enter in the
// number box, Space in the history list, the list opening while typing) lives here; the rest
// is wired by MainWindow.

#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolBar;
class QTreeWidget;

namespace tamsel::gui {

class HistoryFindBar;
class PressableLabel;

class MainForm final : public QWidget {
    Q_OBJECT
  public:
    // Makes the web pane `彗星网页框_ALI` as a child of `parent`. Tests pass a plain widget so
    // that no browser starts.
    using PaneFactory = std::function<QWidget*(QWidget* parent)>;

    static constexpr int kShortcutCount = 6;
    static constexpr int kCollapsedListWidth = 163;
    static constexpr int kExpandedListWidth = 280;
    static constexpr int kListHeight = 224;

    MainForm(const PaneFactory& makeWebPane, QWidget* parent);

    // "[点击这里展开列表]" and width 163 <-> "[点击这里还原列表]" and width 280.
    void ToggleHistoryList();
    bool IsHistoryListExpanded() const;

    // The find bar under the history list, in the list's own place: the list gives up the
    // bar's height while it is shown, and has its whole design height again when it goes.
    void ShowFindBar(bool shown);
    bool IsFindBarShown() const;

    QToolBar* toolbar;                                         // 工具条1
    QLabel* companyCountLabel;                                 // 标签_支持快递
    QComboBox* companyBox;                                     // 组合框_快递公司
    QLabel* numberLabel;                                       // 标签1
    QLineEdit* numberBox;                                      // 编辑框_快递单号
    QPushButton* queryButton;                                  // 按钮_查询
    QGroupBox* shortcutGroup;                                  // 分组框1
    std::array<QPushButton*, kShortcutCount> shortcutButtons;  // 超级按钮_常用1..6
    QListWidget* historyList;                                  // 选择列表框_历史记录
    PressableLabel* expandLabel;                               // 标签_展开
    QTreeWidget* traceList;                                    // 超级列表框_内容
    QWidget* webPane;                                          // 彗星网页框_ALI
    HistoryFindBar* findBar;                                   // 查找条, hidden until asked for

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls(const PaneFactory& makeWebPane);
    void SetTabOrder();
    void PlaceFindBar();
};

}  // namespace tamsel::gui
