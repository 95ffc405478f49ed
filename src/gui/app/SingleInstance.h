#pragma once
// One copy of the program per user and files folder (core/platform/InstanceLock.h). The first
// copy holds the lock and listens on a local socket; a later start finds the lock held, asks the
// running copy through the socket to show its window and ends, before it fetches anything or
// shows a tray icon. A socket left by a crashed copy is taken over: its lock went with it.

#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/platform/InstanceLock.h"

class QSocketNotifier;

namespace tamsel::gui {

class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    enum class Role {
        First,       // this copy runs; later starts reach it through OnShowRequest
        HandedOver,  // a running copy has been asked to show its window: end this start, code 0
        Alone,       // the lock or the socket could not be had: run without the check
    };

    // How long a later start tries to reach the running copy, which may be between taking the
    // lock and listening.
    static constexpr int kReachMs = 800;

    explicit SingleInstance(std::filesystem::path socket, QObject* parent = nullptr);
    ~SingleInstance() override;

    Role Claim();

    // Runs on the user-interface thread for each later start.
    void OnShowRequest(std::function<void()> show) { show_ = std::move(show); }

    // Why the role is Alone, for the developer.
    const std::string& Detail() const { return detail_; }

  private:
    bool AskRunningCopyToShow();
    void AcceptPeers();
    void Serve(int peer);

    std::filesystem::path socket_;
    std::optional<platform::InstanceLock> lock_;
    int server_ = -1;  // the listening socket, while this copy is the first
    QSocketNotifier* serverNotifier_ = nullptr;
    std::function<void()> show_;
    std::string detail_;
};

}  // namespace tamsel::gui
