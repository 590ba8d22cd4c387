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
    return std::min<EngineClock::duration>(delay, EngineClock::pollInterval);
}

EngineClock::duration EngineWaitTraits::to_wait_duration(const EngineClock::time_point& when) {
    if (when == EngineClock::time_point::max()) return EngineClock::duration::max();
    const EngineClock::time_point now = EngineClock::now();
    if (when <= now) return EngineClock::duration::zero();
    // Far-off instants would overflow the subtraction; a day is as good as forever for one sleep.
    const EngineClock::duration day = std::chrono::hours(24);
    return to_wait_duration(when > now + day ? day : when - now);
}

}  // namespace quillmark
