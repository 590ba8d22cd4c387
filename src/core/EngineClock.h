#pragma once

#include <asio/basic_waitable_timer.hpp>

#include <chrono>
#include <functional>

namespace quillmark {

// The clock of the engine thread's timers: the steady clock, unless the thread was bound to a source of
// its own, which a test drives through virtual time. now() is meant for the engine thread only.
struct EngineClock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<EngineClock, duration>;
    static constexpr bool is_steady = true;

    // Where a bound thread reads the time.
    using Source = std::function<std::chrono::steady_clock::time_point()>;

    static time_point now() noexcept;
    // Binds the calling thread's timers to `source` for the rest of the thread's life; an empty source
    // keeps the steady clock.
    static void bindThisThread(Source source);
    static bool isBoundHere() noexcept;

    // How long a timer on a bound thread sleeps in real time before it looks at the source again.
    static constexpr std::chrono::milliseconds pollInterval{1};
};

// Real time to sleep for the gap to the earliest timer (Asio asks with the gap, never with the time point):
// the gap itself, or at most one poll interval on a bound thread, whose time moves without the kernel
// knowing. A timer parked at "never" does not poll: a gap past half the clock's range comes only from one.
struct EngineWaitTraits {
    static EngineClock::duration to_wait_duration(const EngineClock::duration& delay);
};

using EngineTimer = asio::basic_waitable_timer<EngineClock, EngineWaitTraits>;

}  // namespace quillmark
