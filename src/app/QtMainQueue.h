#pragma once

#include "base/MainQueue.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <unordered_map>

class QObject;
class QTimer;

namespace quillmark {

// The application's MainQueue on the Qt event loop of the thread that creates it (the main thread).
// post() and postAfter() are safe from any thread; work still queued when the queue is destroyed is
// dropped. now() is the steady clock. The timer of cancelled delayed work is let go soon after, not when
// it would have fired: callers that cancel and post again (a HUD hide at every level frame) would
// otherwise pile up timers for the event loop to keep in order.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(Work work) override;
    Handle postAfter(Clock::duration delay, Work work) override;
    Clock::time_point now() const override;

    // Timers started and not yet fired or let go. Main thread only.
    std::size_t pendingTimers() const { return pending_.size(); }

private:
    // On the main thread: starts the timer of delayed work.
    void startTimer(std::chrono::milliseconds delay, Handle handle, Work work);
    // Lets go the timers of cancelled work, once their number has doubled since the last time.
    void releaseCancelledTimers();

    std::unique_ptr<QObject> context_;
    std::unordered_map<QTimer*, Handle> pending_;
    std::size_t releaseAt_ = minimumRelease;
    static constexpr std::size_t minimumRelease = 64;
};

}  // namespace quillmark
