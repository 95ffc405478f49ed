#include "gui/app/SingleInstance.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>

#include "core/platform/AtomicFile.h"
#include "core/platform/LocalSocket.h"

namespace tamsel::gui {
namespace {

// What a later start sends, and what the running copy answers once it has the request.
constexpr std::string_view kShowRequest = "show\n";
constexpr std::string_view kShownAnswer = "shown\n";
// A peer that says nothing for this long is dropped.
constexpr int kPeerTimeoutMs = 5000;

// One later start's connection to the running copy: its lines are read as they come; it goes
// when the peer closes, falls silent too long, or the copy ends.
class Peer final : public QObject {
  public:
    Peer(int fd, std::function<void()> onShowRequest, QObject* parent)
        : QObject(parent), fd_(fd), onShowRequest_(std::move(onShowRequest)) {
        auto* notifier = new QSocketNotifier(fd_.get(), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { Read(); });
        QTimer::singleShot(kPeerTimeoutMs, this, &QObject::deleteLater);
    }

  private:
    void Read() {
        char buffer[256];
        const ssize_t got = ::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        if (got <= 0) {
            deleteLater();
            return;
        }
        pending_.append(buffer, std::size_t(got));
        std::size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            const std::string line = pending_.substr(0, end + 1);
            pending_.erase(0, end + 1);
            if (line == kShowRequest) {
                platform::SendLocal(fd_.get(), kShownAnswer);
                if (onShowRequest_) {
                    onShowRequest_();
                }
            }
        }
    }

    platform::FileDescriptor fd_;
    std::function<void()> onShowRequest_;
    std::string pending_;
};

}  // namespace

SingleInstance::SingleInstance(std::filesystem::path socket, QObject* parent)
    : QObject(parent), socket_(std::move(socket)) {}

SingleInstance::~SingleInstance() {
    if (server_ >= 0) {
        delete serverNotifier_;
        ::close(server_);
        ::unlink(socket_.c_str());  // while the lock is still held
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
    ::unlink(socket_.c_str());
    std::string problem;
    server_ = platform::ListenLocal(socket_, problem);
    if (server_ < 0) {
        detail_ = "cannot listen on " + socket_.string() + ": " + problem;
        return Role::Alone;
    }
    serverNotifier_ = new QSocketNotifier(server_, QSocketNotifier::Read, this);
    connect(serverNotifier_, &QSocketNotifier::activated, this, [this] { AcceptPeers(); });
    return Role::First;
}

void SingleInstance::AcceptPeers() {
    while (true) {
        const int peer = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            return;  // none left (EAGAIN), or a peer that went before it was taken
        }
        Serve(peer);
    }
}

void SingleInstance::Serve(int peer) {
    new Peer(
        peer,
        [this] {
            if (show_) {
                show_();
            }
        },
        this);
}

bool SingleInstance::AskRunningCopyToShow() {
    const QDeadlineTimer deadline(kReachMs);
    while (!deadline.hasExpired()) {
        platform::FileDescriptor peer(platform::ConnectLocal(socket_));
        if (peer.valid()) {
            platform::SendLocal(peer.get(), kShowRequest);
            // The answer says the request has arrived. A copy too busy to answer in time reads
            // it later all the same: it runs, so this start ends either way.
            pollfd answer{peer.get(), POLLIN, 0};
            ::poll(&answer, 1, int(deadline.remainingTime()));
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

}  // namespace tamsel::gui
