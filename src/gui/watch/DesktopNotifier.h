#pragma once
// Notices through the desktop's notification service (org.freedesktop.Notifications on the
// session bus), with a click on one ("default" action) reported back; where no such service
// is on the bus, or it refuses the notice, the tray's balloon shows it instead.
//
// Every call to the service is asynchronous: the window never waits for it, and a service
// living in this same process (as in tests) is served by the running event loop.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "gui/watch/ChangeNotifier.h"

namespace tamsel::gui {

inline constexpr char kNotificationService[] = "org.freedesktop.Notifications";
inline constexpr char kNotificationPath[] = "/org/freedesktop/Notifications";
inline constexpr char kNotificationInterface[] = "org.freedesktop.Notifications";

// The text of a notice for a service that reads markup in the body: "&", "<" and ">" kept.
QString EscapeNoticeMarkup(const QString& text);

class DesktopNotifier final : public QObject, public ChangeNotifier {
    Q_OBJECT
  public:
    // `balloon` shows a notice on the tray icon, for when the service is missing; a click on it
    // runs the notice's `opened` as a click on the service's would.
    DesktopNotifier(QDBusConnection bus, Balloon balloon, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void Show(const QString& summary, const QString& body, std::function<void()> opened) override;

  private Q_SLOTS:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

  private:
    void AskCapabilities();

    QDBusConnection bus_;
    Balloon balloon_;
    // The notices the service shows, by its id, with what their click does.
    std::map<uint, std::function<void()>> shown_;
    // Whether the service reads markup in bodies; unknown until it has said.
    std::optional<bool> bodyMarkup_;
};

}  // namespace tamsel::gui
