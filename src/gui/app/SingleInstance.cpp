#include "gui/app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace tamsel::gui {
namespace {

// What a later start sends, and what the running copy answers once it has the request.
constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "shown\n";
// A peer that says nothing for this long is dropped.
constexpr int kPeerTimeoutMs = 5000;

QString SocketName(const std::filesystem::path& socket) {
    return QString::fromStdString(socket.string());
}

}  // namespace

SingleInstance::SingleInstance(std::filesystem::path socket, QObject* parent)
    : QObject(parent), socket_(std::move(socket)) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        server_->close();  // removes the socket file while the lock is still held
    }
}

SingleInstance::Role SingleInstance::Claim() {
    lock_.emplace(platform::InstanceLock::TryTake(platform::InstanceLockPath(socket_)));
    switch (lock_->state()) {
        case platform::InstanceLock::State::HeldElsewhere:
            if (AskRunningCopyToShow()) {
                return Role::HandedOver;
            }
            detail_ = "a running copy holds the lock but does not answer on " + socket_.string();
            return Role::Alone;
        case platform::InstanceLock::State::Unavailable:
            detail_ = lock_->detail();
            return Role::Alone;
        case platform::InstanceLock::State::Taken:
            break;
    }
    // Whatever socket file is there was left by a copy that no longer runs: the lock is ours.
    QLocalServer::removeServer(SocketName(socket_));
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(SocketName(socket_))) {
        detail_ =
            "cannot listen on " + socket_.string() + ": " + server_->errorString().toStdString();
        return Role::Alone;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            Serve(peer);
        }
    });
    return Role::First;
}

bool SingleInstance::AskRunningCopyToShow() {
    const QDeadlineTimer deadline(kReachMs);
    while (!deadline.hasExpired()) {
        QLocalSocket peer;
        peer.connectToServer(SocketName(socket_));
        if (peer.waitForConnected(int(deadline.remainingTime()))) {
            peer.write(kShowRequest);
            peer.waitForBytesWritten(int(deadline.remainingTime()));
            // The answer says the request has arrived. A copy too busy to answer in time reads
            // it later all the same: it runs, so this start ends either way.
            peer.waitForReadyRead(int(deadline.remainingTime()));
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

void SingleInstance::Serve(QLocalSocket* peer) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    QTimer::singleShot(kPeerTimeoutMs, peer, [peer] { peer->abort(); });
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        while (peer->canReadLine()) {
            if (peer->readLine() == QByteArray(kShowRequest)) {
                peer->write(kShownAnswer);
                peer->flush();
                if (show_) {
                    show_();
                }
            }
        }
    });
}

}  // namespace tamsel::gui
