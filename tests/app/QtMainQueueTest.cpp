/*
 * Runs QtMainQueue against a real QCoreApplication event loop. Work posted from another thread
 * must run on the application's thread in posting order. Delayed work must wait at least its delay
 * and stop when the returned handle is cancelled. Cancelled delays must not keep timers alive.
 * Work still queued when a queue is destroyed must never run. Each test drives the loop itself
 * through runUntil, ending once its condition holds or failing at the timeout.
 */
#include "app/QtMainQueue.h"

#include "PollUntil.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// Members are built in declaration order: argc and argv before app, app before queue.
// QCoreApplication keeps references to argc and argv, so they must outlive it, and the queue is
// destroyed before the application.
class QtMainQueueTest : public ::testing::Test {
protected:
    // Runs the event loop until `done` holds or the deadline passes.
    static bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        // Polls with no extra wait between checks. Each poll lets the loop process events for up
        // to 10 ms.
        return quillmark::testing::pollUntil(
            done, timeout, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }, 0ms);
    }

    int argc = 1;
    // 16 bytes holds the 15 characters of the name plus its terminating zero.
    char name[16] = "QtMainQueueTest";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QtMainQueue queue;
};

TEST_F(QtMainQueueTest, PostFromAnyThreadRunsOnTheMainThreadInOrder) {
    std::vector<int> order;
    std::atomic<bool> wrongThread = false;
    // All 100 posts happen before join and before the loop runs, so the check covers the queued
    // order. order is touched only on the main thread, which is why it needs no lock.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            queue.post([&, i] {
                if (QThread::currentThread() != app.thread()) wrongThread = true;
                order.push_back(i);
            });
    });
    worker.join();
    ASSERT_TRUE(runUntil([&] { return order.size() == 100; }));
    EXPECT_FALSE(wrongThread);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(QtMainQueueTest, PostAfterWaitsItsDelayAndCancelStopsIt) {
    const auto start = queue.now();
    MainQueue::Clock::time_point ranAt{};
    bool cancelledRan = false;
    std::thread worker([&] {
        queue.postAfter(30ms, [&] { ranAt = queue.now(); });
        // The second delay is cancelled at once from the worker thread, and it has the shorter
        // delay, so a missed cancel would fire before the 30 ms work.
        queue.postAfter(10ms, [&] { cancelledRan = true; }).cancel();
    });
    worker.join();
    ASSERT_TRUE(runUntil([&] { return ranAt != MainQueue::Clock::time_point{}; }));
    EXPECT_GE(ranAt - start, 30ms);
    EXPECT_FALSE(cancelledRan);
}

// What a HUD hide does at every level frame: the timers of cancelled work do not pile up, and work
// posted after them still runs on time.
TEST_F(QtMainQueueTest, CancelledDelaysLetTheirTimersGo) {
    int ran = 0;
    // 100000 hour-long delays, each cancelled at once. Fewer than 200 timers may remain, so
    // cancelling must release a timer rather than leave it waiting out its hour.
    for (int i = 0; i < 100000; ++i) queue.postAfter(1h, [&] { ++ran; }).cancel();
    EXPECT_LT(queue.pendingTimers(), 200u);
    bool late = false;
    // A short delay posted after all those cancellations must still fire, showing the cancelled
    // ones do not block it.
    queue.postAfter(1ms, [&] { late = true; });
    ASSERT_TRUE(runUntil([&] { return late; }));
    EXPECT_EQ(ran, 0);
}

TEST_F(QtMainQueueTest, PostAfterFromTheMainThreadKeepsOrderWithPostsAndOtherDelays) {
    std::vector<std::string> order;
    const auto start = queue.now();
    MainQueue::Clock::time_point lateAt{};
    // The order expected below shows a plain post running before a 0 ms delay posted after it, and
    // equal delays running in posting order.
    queue.postAfter(30ms, [&] {
        order.push_back("30 ms");
        lateAt = queue.now();
    });
    queue.post([&] { order.push_back("posted"); });
    queue.postAfter(0ms, [&] { order.push_back("0 ms"); });
    queue.postAfter(10ms, [&] { order.push_back("10 ms, first"); });
    queue.postAfter(10ms, [&] { order.push_back("10 ms, second"); });
    ASSERT_TRUE(runUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "0 ms", "10 ms, first", "10 ms, second", "30 ms"}));
    EXPECT_GE(lateAt - start, 30ms);
}

TEST_F(QtMainQueueTest, CancelBeforeTheTimeComesPreventsTheWork) {
    bool ran = false, marker = false;
    auto handle = queue.postAfter(20ms, [&] { ran = true; });
    handle.cancel();
    // The later marker lets the loop run well past the cancelled 20 ms deadline, so a cancel that
    // failed would have shown.
    queue.postAfter(40ms, [&] { marker = true; });
    ASSERT_TRUE(runUntil([&] { return marker; }));
    EXPECT_FALSE(ran);
}

TEST_F(QtMainQueueTest, WorkQueuedWhenTheQueueIsDestroyedIsDropped) {
    bool ran = false;
    {
        QtMainQueue shortLived;
        shortLived.post([&] { ran = true; });
        shortLived.postAfter(0ms, [&] { ran = true; });
    }
    // Two passes of the loop give any posted or zero-delay work a chance to run had it survived
    // the queue's destruction.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quillmark
