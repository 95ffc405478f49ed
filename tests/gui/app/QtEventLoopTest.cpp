/*
 * Tests QtEventLoop's wake-and-wait rules. A Wake() before a wait is kept and ends the next
 * WaitForWake at once. Each wake ends at most one wait, and a wait without a wake lasts its
 * timeout. A wake from another thread ends a running wait while Qt events keep running, and nested
 * waits each need their own wake. Elapsed times are checked against half of a 20-second wait, so a
 * lost wake shows up as a failure.
 */
#include "gui/common/QtEventLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <thread>

namespace tamsel::gui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough that reaching it means the wake was lost.
constexpr auto kLongWait = 20s;

TEST(QtEventLoopTest, WakeBeforeTheWaitEndsTheNextWaitAtOnce) {
    QtEventLoop loop;
    loop.Wake();
    const auto start = Clock::now();
    loop.WaitForWake(kLongWait);
    EXPECT_LT(Clock::now() - start, kLongWait / 2);
}

TEST(QtEventLoopTest, EachWakeEndsAtMostOneWait) {
    QtEventLoop loop;
    loop.Wake();
    loop.WaitForWake(kLongWait);
    const auto start = Clock::now();
    // The first wait used up the only wake, so this one must run its full 50 ms.
    loop.WaitForWake(50ms);
    EXPECT_GE(Clock::now() - start, 50ms);
}

TEST(QtEventLoopTest, WaitEndsAfterTheTimeoutWithoutWake) {
    QtEventLoop loop;
    const auto start = Clock::now();
    loop.WaitForWake(80ms);
    EXPECT_GE(Clock::now() - start, 80ms);
}

TEST(QtEventLoopTest, WakeFromAnotherThreadEndsTheRunningWait) {
    QtEventLoop loop;
    bool timerRan = false;
    // Started once the wait runs, so the wake really arrives during it.
    QTimer::singleShot(10ms, [&] { timerRan = true; });
    // The thread wakes the loop after 100 ms. std::jthread joins on destruction, so the thread
    // ends before `loop` does.
    std::jthread waker([&loop] {
        std::this_thread::sleep_for(100ms);
        loop.Wake();
    });
    const auto start = Clock::now();
    loop.WaitForWake(kLongWait);
    EXPECT_LT(Clock::now() - start, kLongWait / 2);
    EXPECT_TRUE(timerRan) << "events must run during the wait";
}

TEST(QtEventLoopTest, WakeDuringANestedWaitEndsTheInnerOneOnly) {
    QtEventLoop loop;
    bool innerEnded = false;
    QTimer::singleShot(0, [&] {
        // The inner wait is ended by this timer's wake. The outer wait stays open until the second
        // Wake() below.
        QTimer::singleShot(20ms, [&loop] { loop.Wake(); });
        loop.WaitForWake(kLongWait);
        innerEnded = true;
        loop.Wake();  // now the outer one
    });
    const auto start = Clock::now();
    loop.WaitForWake(kLongWait);
    EXPECT_TRUE(innerEnded);
    EXPECT_LT(Clock::now() - start, kLongWait / 2);
}

TEST(QtEventLoopTest, ProcessPendingEventsRunsPostedWork) {
    QtEventLoop loop;
    QObject context;
    int runs = 0;
    QMetaObject::invokeMethod(
        &context, [&runs] { ++runs; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &context, [&runs] { ++runs; }, Qt::QueuedConnection);
    // Queued calls do not run until something processes the event queue.
    EXPECT_EQ(runs, 0);
    loop.ProcessPendingEvents();
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace tamsel::gui
