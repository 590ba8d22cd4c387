#include "core/EngineClock.h"

#include <algorithm>

namespace quillmark {

namespace {

// One per thread and set only by that thread: the engine thread of a client built with a clock.
thread_local EngineClock::Source boundSource;

}  // namespace

EngineClock::time_point EngineClock::now() noexcept {
    const auto steady = boundSource ? boundSource() : std::chrono::steady_clock::now();
    return time_point(steady.time_since_epoch());
}

void EngineClock::bindThisThread(Source source) { boundSource = std::move(source); }

bool EngineClock::isBoundHere() noexcept { return static_cast<bool>(boundSource); }

EngineClock::duration EngineWaitTraits::to_wait_duration(const EngineClock::duration& delay) {
    if (!EngineClock::isBoundHere()) return delay;
    // Real timers are set at most decades ahead; "never" lies centuries away.
    if (delay > EngineClock::duration::max() / 2) return delay;
    return std::min<EngineClock::duration>(delay, EngineClock::pollInterval);
}

}  // namespace quillmark
