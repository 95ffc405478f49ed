#include "gui/common/QtEventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace tamsel::gui {

void QtEventLoop::ProcessPendingEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventLoop::WaitForWake(std::chrono::milliseconds timeout) {
    QEventLoop loop;
    {
        std::lock_guard lock(mutex_);
        if (pendingWakes_ > 0) {
            --pendingWakes_;
            return;
        }
        waits_.push_back(&loop);
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);
    loop.exec();

    std::lock_guard lock(mutex_);
    std::erase(waits_, &loop);
    // A Wake() that came while this wait ran ended it, even when the time-out was first to
    // stop the loop; it must not end the next wait too.
    if (pendingWakes_ > 0) {
        --pendingWakes_;
    }
}

void QtEventLoop::Wake() {
    std::lock_guard lock(mutex_);
    ++pendingWakes_;
    if (!waits_.empty()) {
        // Posted under the lock: the loop is unregistered under the same lock before it goes,
        // and its destruction drops the event if it was not delivered yet.
        QMetaObject::invokeMethod(waits_.back(), &QEventLoop::quit, Qt::QueuedConnection);
    }
}

}  // namespace tamsel::gui
