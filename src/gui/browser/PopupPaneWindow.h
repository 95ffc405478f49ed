#pragma once
// `PopupPaneWindow`: a small window in the bottom-right corner of the screen with the vendor's
// page "mama.htm" in `超文本浏览框1` and a close picture `图形按钮1` over the page's top-right
// corner. It has no parent, is not modal, and is destroyed when it closes. Its pane keeps the
// browser's context menu.

#include <QRect>
#include <QUrl>
#include <QWidget>

class QToolButton;
class QWebEngineView;

namespace tamsel::gui {

class PopupPaneWindow final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 301;
    static constexpr int kHeight = 252;
    // The place is reckoned from these: left = screen width - 303, top = screen height - 255 -
    // 27 (room for a taskbar).
    static constexpr int kPopupPaneWidth = 303;
    static constexpr int kPopupPaneHeight = 255;
    static constexpr int kTaskbarAllowance = 27;

    // `screen` is the primary screen's geometry.
    PopupPaneWindow(const QUrl& page, const QRect& screen);

    static QPoint PlaceOn(const QRect& screen);

    QWebEngineView* pane;      // 超文本浏览框1
    QToolButton* closeButton;  // 图形按钮1
};

}  // namespace tamsel::gui
