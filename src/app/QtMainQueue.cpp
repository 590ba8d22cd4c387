#include "app/QtMainQueue.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace quillmark {

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(Work work) {
    // Queued onto the context's (main) thread; dropped if the context is gone by then.
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

MainQueue::Handle QtMainQueue::postAfter(Clock::duration delay, Work work) {
    Handle handle = Handle::make();
    const auto milliseconds =
        std::max(std::chrono::ceil<std::chrono::milliseconds>(delay), std::chrono::milliseconds{0});
    if (milliseconds.count() == 0) {
        // No timer: it runs after what is posted already, unless cancelled by then.
        post([handle, work = std::move(work)] {
            if (!handle.isCancelled()) work();
        });
        return handle;
    }
    // The timer must be started on the main thread. From there it starts at once: a hop through the
    // event queue would wake the event loop once more for nothing.
    if (QThread::currentThread() == context_->thread()) startTimer(milliseconds, handle, std::move(work));
    else
        post([this, milliseconds, handle, work = std::move(work)]() mutable {
            startTimer(milliseconds, handle, std::move(work));
        });
    return handle;
}

void QtMainQueue::startTimer(std::chrono::milliseconds delay, Handle handle, Work work) {
    if (handle.isCancelled()) return;
    releaseCancelledTimers();
    // A child of the context: it goes with the queue, and with it any work not yet run.
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this, timer, handle, work = std::move(work)] {
        pending_.erase(timer);
        timer->deleteLater();
        if (!handle.isCancelled()) work();
    });
    pending_.emplace(timer, handle);
    timer->start(delay);
}

void QtMainQueue::releaseCancelledTimers() {
    if (pending_.size() < releaseAt_) return;
    for (auto entry = pending_.begin(); entry != pending_.end();) {
        if (entry->second.isCancelled()) {
            delete entry->first;
            entry = pending_.erase(entry);
        } else {
            ++entry;
        }
    }
    releaseAt_ = std::max(minimumRelease, 2 * pending_.size());
}

MainQueue::Clock::time_point QtMainQueue::now() const { return Clock::now(); }

}  // namespace quillmark
