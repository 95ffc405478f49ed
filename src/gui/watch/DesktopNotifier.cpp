#include "gui/watch/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace tamsel::gui {
namespace {

QString Name(const char* latin1) {
    return QString::fromLatin1(latin1);
}

QDBusMessage ServiceCall(const char* method) {
    return QDBusMessage::createMethodCall(Name(kNotificationService), Name(kNotificationPath),
                                          Name(kNotificationInterface), Name(method));
}

}  // namespace

QString EscapeNoticeMarkup(const QString& text) {
    return text.toHtmlEscaped();
}

DesktopNotifier::DesktopNotifier(QDBusConnection bus, Balloon balloon, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), balloon_(std::move(balloon)) {
    if (bus_.isConnected()) {
        bus_.connect(Name(kNotificationService), Name(kNotificationPath),
                     Name(kNotificationInterface), QStringLiteral("ActionInvoked"), this,
                     SLOT(OnActionInvoked(uint, QString)));
        bus_.connect(Name(kNotificationService), Name(kNotificationPath),
                     Name(kNotificationInterface), QStringLiteral("NotificationClosed"), this,
                     SLOT(OnClosed(uint, uint)));
    }
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::AskCapabilities() {
    QPointer<DesktopNotifier> self(this);
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(ServiceCall("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        w->deleteLater();
        if (self != nullptr && reply.isValid()) {
            self->bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
        }
    });
}

void DesktopNotifier::Show(const QString& summary, const QString& body,
                           std::function<void()> opened) {
    // Asked without asking first whether a service is there: the bus answers a missing one
    // with an error, and the window never waits for a reply.
    if (!bus_.isConnected()) {
        balloon_(summary, body, std::move(opened));
        return;
    }
    if (!bodyMarkup_) {
        AskCapabilities();
    }
    // Until the service has said, the body is escaped: most services read markup, and an
    // escaped "&" in a trace line is the lesser harm than a line cut at a "<".
    const QString shownBody = bodyMarkup_.value_or(true) ? EscapeNoticeMarkup(body) : body;
    QDBusMessage call = ServiceCall("Notify");
    call << QStringLiteral("快递查询小助手") << uint(0) << QString() << summary << shownBody
         << QStringList{QStringLiteral("default"), QStringLiteral("查看")}
         << QVariantMap{{QStringLiteral("category"), QStringLiteral("transfer.complete")}}
         << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body, opened = std::move(opened)](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (reply.isValid()) {
                    shown_[reply.value()] = opened;
                } else {
                    // The service went or refused: not lost.
                    balloon_(summary, body, opened);
                }
            });
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
    const auto it = shown_.find(id);
    if (it == shown_.end() || action != QStringLiteral("default")) {
        return;
    }
    const std::function<void()> opened = std::move(it->second);
    shown_.erase(it);
    if (opened) {
        opened();
    }
}

void DesktopNotifier::OnClosed(uint id, uint /*reason*/) {
    // A click comes before the close; once closed, the notice can be clicked no more.
    shown_.erase(id);
}

}  // namespace tamsel::gui
