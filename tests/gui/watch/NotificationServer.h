#pragma once
// A notification service for tests, on its own connection to the session bus (the private
// bus of the test run): it takes the name org.freedesktop.Notifications, records every Notify
// call and can report a click on a notice (ActionInvoked) as a desktop's service does.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace tamsel::test {

class NotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Notice {
        uint id;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };

    // Registers the service; Registered() says whether that worked.
    explicit NotificationServer(QStringList capabilities = {QStringLiteral("body"),
                                                            QStringLiteral("actions")})
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("test-notification-server"))),
          capabilities_(std::move(capabilities)) {
        registered_ = bus_.isConnected() &&
                      bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                          QDBusConnection::ExportAllSlots) &&
                      bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~NotificationServer() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-notification-server"));
    }

    bool Registered() const { return registered_; }
    const std::vector<Notice>& Notices() const { return notices_; }

    // The user clicks the notice: its "default" action, then its close, as services report.
    void Click(uint id) {
        QDBusMessage invoked = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        invoked << id << QStringLiteral("default");
        bus_.send(invoked);
        QDBusMessage closed = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"));
        closed << id << uint(2);
        bus_.send(closed);
    }

  public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& /*appIcon*/,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& /*hints*/, int /*expireTimeout*/) {
        const uint id = replacesId != 0 ? replacesId : nextId_++;
        notices_.push_back({id, appName, summary, body, actions});
        return id;
    }
    QStringList GetCapabilities() { return capabilities_; }
    void CloseNotification(uint /*id*/) {}
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test-notification-server");
    }

  private:
    QDBusConnection bus_;
    QStringList capabilities_;
    bool registered_ = false;
    uint nextId_ = 1;
    std::vector<Notice> notices_;
};

}  // namespace tamsel::test
