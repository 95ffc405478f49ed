#include "gui/tracking/CompanyTyping.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "core/tracking/TypedCompany.h"
#include "gui/common/QtText.h"

namespace tamsel::gui {
namespace {

// Keys that edit the text, as opposed to keys that move through a list.
bool IsEditingKey(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            break;
    }
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// The width at which a list shows every item whole, with room for its scroll bar.
int WholeItemsWidth(QAbstractItemView& view) {
    return view.sizeHintForColumn(0) + 2 * view.frameWidth() +
           view.verticalScrollBar()->sizeHint().width() + 4;
}

}  // namespace

CompanyTyping::CompanyTyping(QComboBox& box)
    : QObject(&box), box_(box), list_(new QListView(&box)) {
    // A tool-tip window: it stands over the others and is never activated, so the keyboard
    // and the input method stay with the box while it is open.
    list_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    list_->setAttribute(Qt::WA_ShowWithoutActivating);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setObjectName(QStringLiteral("typingList"));
    list_->setModel(box.model());
    list_->setModelColumn(box.modelColumn());
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setUniformItemSizes(true);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            Pick(index.row());
        }
    });

    QLineEdit* edit = box.lineEdit();
    box.setCompleter(nullptr);
    // The box takes an item by itself when its edit is finished (focus out, Enter) with a
    // text that matches one in any letter case; here only a pick chooses an item.
    disconnect(edit, &QLineEdit::editingFinished, &box, nullptr);
    disconnect(edit, &QLineEdit::returnPressed, &box, nullptr);
    connect(edit, &QLineEdit::textEdited, this, &CompanyTyping::OnTextEdited);
    box.installEventFilter(this);
    edit->installEventFilter(this);
    box.view()->installEventFilter(this);

    // The box's own drop-down shows long names whole too; items arrive after this.
    connect(box.model(), &QAbstractItemModel::rowsInserted, this, [this] {
        QTimer::singleShot(0, this, [this] {
            box_.view()->setMinimumWidth(std::max(box_.width(), WholeItemsWidth(*box_.view())));
        });
    });
}

CompanyTyping::~CompanyTyping() {
    qApp->removeEventFilter(this);
}

bool CompanyTyping::IsListOpen() const {
    return list_->isVisible();
}

void CompanyTyping::OnTextEdited() {
    OpenList();
    if (!IsListOpen()) {
        return;
    }
    // Shown at the top of the list, but not highlighted: Enter must not take it.
    list_->selectionModel()->clear();
    list_->scrollTo(list_->model()->index(std::max(NearestRow(), 0), box_.modelColumn()),
                    QAbstractItemView::PositionAtTop);
}

int CompanyTyping::NearestRow() const {
    const QString text = box_.currentText();
    if (box_.currentIndex() >= 0 && text == box_.itemText(box_.currentIndex())) {
        return box_.currentIndex();
    }
    std::vector<text::Text> items;
    items.reserve(std::size_t(box_.count()));
    for (int i = 0; i < box_.count(); ++i) {
        items.push_back(ToGbk(box_.itemText(i)));
    }
    return tracking::ItemNearestTyped(items, ToGbk(text));
}

void CompanyTyping::OpenList() {
    if (box_.count() == 0 || !box_.isVisible()) {
        return;
    }
    if (box_.view()->isVisible()) {
        box_.hidePopup();
    }
    if (!IsListOpen()) {
        list_->setFont(box_.font());
        list_->selectionModel()->clear();
        PlaceList();
        list_->show();
        // Clicks anywhere else close the list; they are watched while it is open.
        qApp->installEventFilter(this);
    }
}

void CompanyTyping::CloseList() {
    if (!IsListOpen()) {
        return;
    }
    qApp->removeEventFilter(this);
    list_->hide();
    list_->selectionModel()->clear();
}

QWidget* CompanyTyping::NextControlBeneath() const {
    const QRect box(box_.mapToGlobal(QPoint(0, 0)), box_.size());
    for (QWidget* next = box_.nextInFocusChain(); next != nullptr && next != &box_;
         next = next->nextInFocusChain()) {
        if (box_.isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) ||
            !next->isVisible() || !next->isEnabled()) {
            continue;
        }
        const QRect rect(next->mapToGlobal(QPoint(0, 0)), next->size());
        const bool beneath = next->window() == box_.window() && rect.top() > box.bottom() - 2 &&
                             rect.top() - box.bottom() <= box.height() &&
                             rect.left() <= box.right() && rect.right() >= box.left();
        return beneath ? next : nullptr;
    }
    return nullptr;
}

void CompanyTyping::PlaceList() {
    const int rows = std::min(box_.count(), box_.maxVisibleItems());
    const int height = rows * std::max(list_->sizeHintForRow(0), 1) + 2 * list_->frameWidth();
    const int width = std::max(box_.width(), WholeItemsWidth(*list_));
    QPoint at = box_.mapToGlobal(QPoint(0, box_.height()));
    // The control the user goes on to (the number box under the company box) stays free:
    // a click meant for it must not land on an item.
    if (const QWidget* next = NextControlBeneath()) {
        at.setY(next->mapToGlobal(QPoint(0, next->height())).y() + 1);
    }
    if (const QScreen* screen = box_.screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + height > room.bottom() &&
            box_.mapToGlobal(QPoint(0, 0)).y() - height >= room.top()) {
            at.setY(box_.mapToGlobal(QPoint(0, 0)).y() - height);  // above the box instead
        }
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width)));
    }
    list_->setGeometry(QRect(at, QSize(width, height)));
}

void CompanyTyping::MoveHighlight(int step) {
    const int count = box_.count();
    if (count == 0) {
        return;
    }
    const QModelIndex current = list_->currentIndex();
    int row;
    if (!list_->selectionModel()->hasSelection() || !current.isValid()) {
        const int nearest = NearestRow();
        row = nearest >= 0 ? nearest : (step > 0 ? 0 : count - 1);
    } else {
        row = std::clamp(current.row() + step, 0, count - 1);
    }
    list_->setCurrentIndex(list_->model()->index(row, box_.modelColumn()));
}

void CompanyTyping::Pick(int row) {
    CloseList();
    if (row < 0 || row >= box_.count()) {
        return;
    }
    box_.setCurrentIndex(row);
    // Also when the item was current already: a pick replaces typed text.
    box_.setEditText(box_.itemText(row));
    Q_EMIT box_.activated(row);
    Q_EMIT box_.textActivated(box_.itemText(row));
}

bool CompanyTyping::HandleKey(const QKeyEvent& key) {
    const bool open = IsListOpen();
    const int page = std::max(box_.maxVisibleItems() - 1, 1);
    switch (key.key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_PageDown:
        case Qt::Key_PageUp: {
            if (key.modifiers() & Qt::AltModifier) {
                CloseList();  // Alt+arrow opens the box's own drop-down
                return false;
            }
            if (!open) {
                OpenList();
                if (!IsListOpen()) {
                    return true;
                }
            }
            const bool down = key.key() == Qt::Key_Down || key.key() == Qt::Key_PageDown;
            const bool paging = key.key() == Qt::Key_PageDown || key.key() == Qt::Key_PageUp;
            MoveHighlight((down ? 1 : -1) * (paging ? page : 1));
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (open && list_->selectionModel()->hasSelection()) {
                Pick(list_->currentIndex().row());
            } else {
                CloseList();
                Q_EMIT typedTextEntered(box_.currentText());
            }
            return true;  // never the window's default button
        case Qt::Key_Escape:
            if (open) {
                CloseList();
                return true;
            }
            return false;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            CloseList();
            return false;
        default:
            return false;
    }
}

bool CompanyTyping::HandleOwnDropDownEvent(QEvent& event) {
    // The box's own drop-down has the keyboard: typing there goes on in the edit, where the
    // typing list takes over.
    const bool typing =
        (event.type() == QEvent::KeyPress && IsEditingKey(static_cast<QKeyEvent&>(event))) ||
        event.type() == QEvent::InputMethod;
    if (!typing) {
        return false;
    }
    box_.hidePopup();
    box_.setFocus();
    QCoreApplication::sendEvent(box_.lineEdit(), &event);
    return true;
}

bool CompanyTyping::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_.view()) {
        return HandleOwnDropDownEvent(*event);
    }
    if (watched == &box_ || watched == box_.lineEdit()) {
        switch (event->type()) {
            case QEvent::KeyPress:
                return HandleKey(static_cast<QKeyEvent&>(*event));
            case QEvent::FocusOut:
            case QEvent::Hide:
                CloseList();
                break;
            case QEvent::Wheel:
                // The wheel would step the box to another item and drop the typed text.
                return watched == &box_ && box_.currentText() != box_.itemText(box_.currentIndex());
            default:
                break;
        }
        return false;
    }
    // Watched while the list is open: everything of the application.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget != list_ && !list_->isAncestorOf(widget)) {
                CloseList();
            }
            break;
        }
        case QEvent::WindowDeactivate:
        case QEvent::Move:
        case QEvent::Resize:
            if (watched == box_.window()) {
                CloseList();
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace tamsel::gui
