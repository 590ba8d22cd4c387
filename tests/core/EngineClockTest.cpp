#include "core/EngineClock.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

// Runs `setUp` and then `io` on a thread bound to `source`, until `io` runs out of work.
void runBound(asio::io_context& io, EngineClock::Source source, const std::function<void()>& setUp) {
    std::thread thread([&] {
        EngineClock::bindThisThread(std::move(source));
        setUp();
        io.run();
    });
    thread.join();
}

TEST(EngineClockTest, TimerParkedAtNeverLeavesTheBoundClockAlone) {
    std::atomic<int> reads = 0;
    asio::io_context io;
    EngineTimer parked(io, EngineTimer::time_point::max());
    // Real time: a parked timer that polled would read the clock once per poll interval meanwhile.
    asio::steady_timer end(io);
    runBound(
        io,
        [&] {
            ++reads;
            return SteadyTime{};
        },
        [&] {
            parked.async_wait([](const std::error_code&) {});
            end.expires_after(40 * EngineClock::pollInterval);
            end.async_wait([&](const std::error_code&) { parked.cancel(); });
        });
    EXPECT_LE(reads.load(), 10) << "clock reads";  // one per scheduling and firing, none per poll
}

// The other side of the line drawn for "never": a timer a year ahead in virtual time still polls.
TEST(EngineClockTest, TimerAYearAheadFiresOnceTheBoundClockPassesIt) {
    const auto yearAhead = std::chrono::duration_cast<SteadyTime::duration>(std::chrono::hours(24 * 365));
    std::atomic<SteadyTime::rep> virtualNow = 0;
    asio::io_context io;
    EngineTimer timer(io);
    asio::steady_timer deadline(io);
    bool fired = false;
    bool late = false;
    runBound(
        io, [&] { return SteadyTime(SteadyTime::duration(virtualNow.load())); },
        [&] {
            timer.expires_at(EngineClock::time_point(yearAhead));
            timer.async_wait([&](const std::error_code& error) {
                fired = !error;
                deadline.cancel();
            });
            deadline.expires_after(2s);
            deadline.async_wait([&](const std::error_code& error) {
                late = !error;
                timer.cancel();
            });
            // The clock moves with nothing to wake the thread: only a look at the clock notices.
            virtualNow = yearAhead.count();
        });
    EXPECT_TRUE(fired);
    EXPECT_FALSE(late);
}

}  // namespace
}  // namespace quillmark::testing
