#include "gui/app/MainForm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>

#include "gui/app/HistoryEntryDelegate.h"
#include "gui/app/HistoryFindBar.h"
#include "gui/app/PressableLabel.h"
#include "gui/app/ShortcutButton.h"
#include "gui/app/TabChain.h"
#include "gui/common/FormLayout.h"
#include "gui/tracking/CompanyBox.h"

namespace tamsel::gui {
namespace {

const QString kExpandCaption = QStringLiteral("[点击这里展开列表]");
const QString kRestoreCaption = QStringLiteral("[点击这里还原列表]");

struct ShortcutPlace {
    const char16_t* caption;  // the design caption, replaced from Config.ini at start-up
    int left;
    int top;
};

constexpr std::array<ShortcutPlace, MainForm::kShortcutCount> kShortcutPlaces = {{
    {u"顺丰", 13, 24},
    {u"圆通", 60, 24},
    {u"韵达", 110, 24},
    {u"中通", 13, 69},
    {u"宅急送", 60, 69},
    {u"申通", 110, 69},
}};

}  // namespace

MainForm::MainForm(const PaneFactory& makeWebPane, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainForm"));
    BuildControls(makeWebPane);
    SetTabOrder();

    connect(expandLabel, &PressableLabel::pressed, this, &MainForm::ToggleHistoryList);
    // Enter in the number box runs the query, as a press of its button.
    connect(numberBox, &QLineEdit::returnPressed, queryButton, &QPushButton::click);
    historyList->installEventFilter(this);
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == historyList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QListWidgetItem* marked = historyList->currentItem();
        if ((key == Qt::Key_Space || key == Qt::Key_Select) && marked != nullptr &&
            !marked->isSelected()) {
            // Space makes the entry the keyboard marks the selected one, as a click does; the
            // list then ticks its box as ever. Qt's list would only tick it.
            historyList->setCurrentItem(marked, QItemSelectionModel::ClearAndSelect);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainForm::BuildControls(const PaneFactory& makeWebPane) {
    // The toolbar first: the controls at its right end lie over it.
    toolbar = Place(new QToolBar(this), QStringLiteral("工具条1"), 0, 0, 730, 44);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);

    companyCountLabel = Place(new QLabel(QStringLiteral("快递："), this),
                              QStringLiteral("标签_支持快递"), 448, 8, 61, 13);
    companyBox = Place(new QComboBox(this), QStringLiteral("组合框_快递公司"), 518, 4, 146, 20);
    PrepareCompanyBox(*companyBox);
    companyBox->setMaxVisibleItems(20);

    numberLabel =
        Place(new QLabel(QStringLiteral("单号："), this), QStringLiteral("标签1"), 448, 27, 61, 13);
    numberBox = Place(new QLineEdit(this), QStringLiteral("编辑框_快递单号"), 518, 25, 146, 18);
    queryButton = Place(new QPushButton(QStringLiteral("查  询"), this),
                        QStringLiteral("按钮_查询"), 665, 3, 61, 40);

    shortcutGroup = Place(new QGroupBox(QStringLiteral("常用快递"), this),
                          QStringLiteral("分组框1"), 2, 46, 164, 111);
    for (int i = 0; i < kShortcutCount; ++i) {
        const ShortcutPlace& place = kShortcutPlaces[std::size_t(i)];
        shortcutButtons[std::size_t(i)] =
            Place(new ShortcutButton(QString::fromUtf16(place.caption), shortcutGroup),
                  QStringLiteral("超级按钮_常用%1").arg(i + 1), place.left, place.top, 40, 30);
    }

    historyList = Place(new QListWidget(this), QStringLiteral("选择列表框_历史记录"), 2, 159,
                        kCollapsedListWidth, kListHeight);
    new HistoryEntryDelegate(*historyList);
    expandLabel = Place(new PressableLabel(kExpandCaption, this), QStringLiteral("标签_展开"), 16,
                        384, 136, 16);
    expandLabel->setCursor(Qt::PointingHandCursor);

    traceList = Place(new QTreeWidget(this), QStringLiteral("超级列表框_内容"), 167, 45, 562, 356);
    traceList->setHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("跟踪时间"), QStringLiteral("到达站")});
    traceList->setRootIsDecorated(false);
    traceList->setUniformRowHeights(true);
    traceList->setColumnWidth(0, 0);
    traceList->setColumnHidden(0, true);
    traceList->setColumnWidth(1, 160);
    // "到达站" (390 by design) takes the width that is left, with or without the vertical
    // scroll bar: the design's widths overflow the frame by a few pixels, which would bring
    // up a horizontal scroll bar for nothing.
    traceList->header()->setStretchLastSection(true);

    webPane = Place(makeWebPane(this), QStringLiteral("彗星网页框_ALI"), 0, 402, 759, 150);
    KeepOutOfTabChain(*webPane);

    findBar = new HistoryFindBar(this);
    findBar->hide();

    // The history list, and its find bar, grow over the trace list when expanded.
    historyList->raise();
    findBar->raise();
}

void MainForm::SetTabOrder() {
    QWidget* previous = companyBox;
    const auto chain = [&previous](QWidget* next) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    };
    chain(numberBox);
    chain(queryButton);
    for (QPushButton* button : shortcutButtons) {
        chain(button);
    }
    chain(historyList);
    chain(findBar->findBox);  // only while the bar is shown
    chain(traceList);
}

void MainForm::ToggleHistoryList() {
    const bool expand = expandLabel->text() == kExpandCaption;
    expandLabel->setText(expand ? kRestoreCaption : kExpandCaption);
    historyList->resize(expand ? kExpandedListWidth : kCollapsedListWidth, historyList->height());
    PlaceFindBar();
}

bool MainForm::IsHistoryListExpanded() const {
    return expandLabel->text() != kExpandCaption;
}

void MainForm::ShowFindBar(bool shown) {
    historyList->resize(historyList->width(),
                        shown ? kListHeight - HistoryFindBar::kHeight : kListHeight);
    PlaceFindBar();
    findBar->setVisible(shown);
}

bool MainForm::IsFindBarShown() const {
    return !findBar->isHidden();
}

void MainForm::PlaceFindBar() {
    findBar->setGeometry(historyList->x(), historyList->y() + kListHeight - HistoryFindBar::kHeight,
                         historyList->width(), HistoryFindBar::kHeight);
}

}  // namespace tamsel::gui
