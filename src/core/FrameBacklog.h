#pragma once

#include "base/MainQueue.h"
#include "base/Stream.h"
#include "core/MixerFrame.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quillmark {

// The producer end of the frames stream: frames decoded on the engine thread wait here until the
// consumer's queue runs them, and what waits is bounded. Below the limits nothing is dropped. Past them,
// a property value (a path ending in "/value") that a newer value of the same path follows is dropped:
// the monitor state keeps only the newest. A meter level ("/MeterLevel/value") is read for more than
// its newest, since peak hold and clip latch keep the highest: of the levels it drops, the highest stays
// too when it is above the newest, so peak and clip come out as if none were dropped. If that leaves
// more than half the limits waiting, the engine thread stops reading until the consumer takes its frames
// (TCP then holds the engine back). The frames that remain keep their order.
class FrameBacklog : public std::enable_shared_from_this<FrameBacklog> {
public:
    struct Limits {
        std::size_t frames = 512;
        std::size_t bytes = 8 << 20;  // of the waiting frames, as Entry::bytes counts them
    };
    struct Entry {
        MixerFrame frame;
        // Of the message it came from; add() raises it to about what the frame's data holds in memory
        // where that is more, since a value decoded can take eighty times its bytes on the wire.
        std::size_t bytes = 0;
    };

    // A backlog delivering to `consumer` through `queue`, and the consumer's handle on it.
    static std::pair<std::shared_ptr<FrameBacklog>, Stream> open(MainQueue& queue,
                                                                 std::function<void(MixerFrame)> consumer,
                                                                 Limits limits);
    static std::pair<std::shared_ptr<FrameBacklog>, Stream> open(MainQueue& queue,
                                                                 std::function<void(MixerFrame)> consumer) {
        return open(queue, std::move(consumer), Limits{});
    }

    FrameBacklog(MainQueue& queue, std::function<void(MixerFrame)> consumer, std::shared_ptr<std::atomic<bool>> closed,
                 Limits limits);

    // Engine thread. Takes the frames of one read, in order (and empties `entries`): they reach the
    // consumer in one piece of work on its queue, with any added later until seal(). False once the
    // consumer has let go; the frames are then dropped.
    bool add(std::vector<Entry>& entries);
    // Engine thread: frames added from now on come after whatever the caller posts to the queue now.
    void seal();
    // Whether the engine thread should stop reading until the drained callback runs.
    bool isFull() const;
    // Runs on the consumer's thread once taking frames ends a full spell. The owner clears it (detach)
    // before what it touches goes away.
    void setOnDrained(std::function<void()> onDrained);
    void detach();

    std::size_t waitingFrames() const;
    std::size_t waitingBytes() const;

private:
    // The frames of one piece of work on the consumer's queue.
    struct Segment {
        std::vector<Entry> entries;
        bool sealed = false;
    };

    void deliverNext();
    void dropSupersededValues();
    bool overLimits() const noexcept;
    bool overHalfLimits() const noexcept;

    MainQueue& queue_;
    const std::function<void(MixerFrame)> consumer_;
    const std::shared_ptr<std::atomic<bool>> closed_;
    const Limits limits_;
    mutable std::mutex mutex_;
    std::deque<Segment> segments_;  // one per piece of work posted and not yet run
    std::size_t frames_ = 0;
    std::size_t bytes_ = 0;
    bool full_ = false;
    std::function<void()> onDrained_;
};

}  // namespace quillmark
