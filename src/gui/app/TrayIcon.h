#pragma once
// The notification-area icon, as the main window uses it. The program uses QtTrayIcon;
// tests pass their own to watch the balloon and to double-click without a tray host.

#include <QIcon>
#include <QString>
#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace tamsel::gui {

class TrayIcon {
  public:
    virtual ~TrayIcon() = default;

    virtual void Show(const QIcon& icon, const QString& toolTip) = 0;
    // A balloon with the information icon.
    virtual void ShowMessage(const QString& title, const QString& text, int timeoutMs) = 0;
    // The menu popped up by the right button. Not owned.
    virtual void SetMenu(QMenu* menu) = 0;
    // Called on a left double-click; a single click does nothing.
    virtual void OnDoubleClick(std::function<void()> handler) = 0;
};

class QtTrayIcon final : public TrayIcon {
  public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    void Show(const QIcon& icon, const QString& toolTip) override;
    void ShowMessage(const QString& title, const QString& text, int timeoutMs) override;
    void SetMenu(QMenu* menu) override;
    void OnDoubleClick(std::function<void()> handler) override;

  private:
    QSystemTrayIcon* icon_;
    std::function<void()> doubleClicked_;
};

}  // namespace tamsel::gui
