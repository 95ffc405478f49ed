#pragma once
// The notification-area icon, as the main window uses it. The program uses QtTrayIcon;
// tests pass their own to watch the balloon, to double-click without a tray host and to say
// whether the desktop has a tray at all.

#include <QIcon>
#include <QPoint>
#include <QString>
#include <functional>

class QSystemTrayIcon;

namespace tamsel::gui {

class RightReleaseWaiter;

class TrayIcon {
  public:
    virtual ~TrayIcon() = default;

    // Whether the desktop has a notification area now. It can come and go while the program
    // runs (a panel restarted or removed), so it is asked each time it matters.
    virtual bool IsAvailable() const = 0;
    virtual void Show(const QIcon& icon, const QString& toolTip) = 0;
    // A new tooltip for the icon shown.
    virtual void SetToolTip(const QString& toolTip) = 0;
    // A balloon with the information icon.
    virtual void ShowMessage(const QString& title, const QString& text, int timeoutMs) = 0;
    // Called when the right button is released over the icon, with the pointer's global
    // position: the menu pops up then, not on the press.
    virtual void OnMenuRequest(std::function<void(const QPoint& pointer)> handler) = 0;
    // Called on a left double-click; a single click does nothing.
    virtual void OnDoubleClick(std::function<void()> handler) = 0;
    // Called when the user clicks the balloon last shown.
    virtual void OnMessageClick(std::function<void()> handler) = 0;
};

class QtTrayIcon final : public TrayIcon {
  public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    bool IsAvailable() const override;
    void Show(const QIcon& icon, const QString& toolTip) override;
    void SetToolTip(const QString& toolTip) override;
    void ShowMessage(const QString& title, const QString& text, int timeoutMs) override;
    void OnMenuRequest(std::function<void(const QPoint& pointer)> handler) override;
    void OnDoubleClick(std::function<void()> handler) override;
    void OnMessageClick(std::function<void()> handler) override;

  private:
    void WaitForRightRelease();

    QSystemTrayIcon* icon_;
    // Goes with the icon.
    RightReleaseWaiter* rightRelease_;
    std::function<void(const QPoint&)> menuRequested_;
    std::function<void()> doubleClicked_;
    std::function<void()> messageClicked_;
};

}  // namespace tamsel::gui
