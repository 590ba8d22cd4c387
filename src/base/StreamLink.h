#pragma once

#include "base/MainQueue.h"
#include "base/Stream.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace quillmark {

// The producer end of one stream: each element goes through the consumer's queue on its own, in order,
// without a bound, and none once the consumer has let go of its handle. For streams whose every element
// matters and which stay small (states, not data).
template <class T>
struct StreamLink {
    MainQueue* queue;
    std::function<void(T)> consumer;
    std::shared_ptr<std::atomic<bool>> closed;

    // A new link and the consumer's handle on it.
    static std::pair<std::shared_ptr<StreamLink>, Stream> open(MainQueue& queue, std::function<void(T)> consumer) {
        auto closed = std::make_shared<std::atomic<bool>>(false);
        auto link = std::make_shared<StreamLink>(StreamLink{&queue, std::move(consumer), closed});
        return {std::move(link), Stream(std::move(closed))};
    }
};

// Hands `value` to the link's consumer through its queue; forgets the link once the consumer has let go.
template <class T>
void yieldOn(std::shared_ptr<StreamLink<T>>& link, T value) {
    if (!link) return;
    if (link->closed->load()) {
        link.reset();
        return;
    }
    link->queue->post([link, value = std::move(value)]() mutable {
        if (!link->closed->load()) link->consumer(std::move(value));
    });
}

}  // namespace quillmark
