#include "core/MixerEngineClient.h"

#include "FloodPeer.h"
#include "ManualMainQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// From the sanitizer's runtime (its allocator interface; GCC installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
using State = MixerEngineClient::ConnectionState;

// Bytes the process holds: the sanitizer's count of live allocations, or the resident set without one.
std::size_t memoryInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
}

std::string message(const std::string& path, long data) {
    return R"({"path":")" + path + R"(","data":)" + std::to_string(data) + "}" + '\0';
}

// Counts the frames each piece of work on the queue delivers.
class BatchCountingQueue final : public MainQueue {
public:
    explicit BatchCountingQueue(MainQueue& target) : target_(target) {}
    void post(Work work) override {
        target_.post([this, work = std::move(work)] {
            const std::size_t before = delivered;
            work();
            largestBatch = std::max(largestBatch, delivered - before);
        });
    }
    Handle postAfter(Clock::duration delay, Work work) override { return target_.postAfter(delay, std::move(work)); }
    Clock::time_point now() const override { return target_.now(); }

    std::size_t delivered = 0;  // main thread only
    std::size_t largestBatch = 0;

private:
    MainQueue& target_;
};

// An engine that floods a client whose main thread does not keep up: what waits for the main thread,
// and the memory it takes, stay bounded.
class MixerEngineClientFloodTest : public ::testing::Test {
protected:
    // Connects to `peer` with the main queue run only until ready; from then on the main thread is
    // "busy" until the test runs the queue again.
    void connect(FloodPeer& peer, std::function<void(MixerFrame)> onFrame) {
        baseline = memoryInUse();
        client.emplace("127.0.0.1", peer.port());
        frames = client->frames(counting, [this, onFrame = std::move(onFrame)](MixerFrame frame) {
            ++counting.delivered;
            onFrame(std::move(frame));
        });
        bool ready = false;
        states = client->states(queue, [&](State state) { ready = ready || state == State::ready(); });
        client->connect();
        ASSERT_TRUE(queue.runUntil([&] { return ready; }));
    }

    std::size_t growth() const {
        const std::size_t now = memoryInUse();
        return now > baseline ? now - baseline : 0;
    }

    static constexpr std::size_t kMemoryBound = 24 << 20;
    // Frames that wait at most: the backlog's limit, and the frames of the read that passed it.
    static std::size_t batchBound(std::size_t shortestMessage) {
        return FrameBacklog::Limits{}.frames + 65536 / shortestMessage + 1;
    }

    ManualMainQueue queue;
    BatchCountingQueue counting{queue};
    std::optional<MixerEngineClient> client;
    MixerEngineClient::Stream states;
    MixerEngineClient::Stream frames;
    std::size_t baseline = 0;
};

TEST_F(MixerEngineClientFloodTest, EveryFrameOnItsOwnPathStopsTheReadingWhileTheMainThreadIsBehindAndNoneIsLost) {
    // Nothing here may be dropped: no two frames share a path.
    constexpr long count = 300'000;
    std::string stream;
    for (long i = 0; i < count; ++i) stream += message("/flood/" + std::to_string(i), i);
    FloodPeer peer(std::move(stream), 300ms);
    std::vector<long> got;
    got.reserve(count);
    ASSERT_NO_FATAL_FAILURE(
        connect(peer, [&](MixerFrame frame) { got.push_back(static_cast<long>(*frame.data.asDouble())); }));

    ASSERT_EQ(peer.waitUntilDoneOrStalled(60s), FloodPeer::Outcome::stalled);
    EXPECT_LT(peer.written(), peer.size());
    EXPECT_LT(growth(), kMemoryBound);

    ASSERT_TRUE(queue.runUntil([&] { return got.size() == count; }, 120s)) << got.size();
    EXPECT_TRUE(peer.waitUntilDone(5s));
    for (long i = 0; i < count; ++i)
        if (got[static_cast<std::size_t>(i)] != i) FAIL() << "frame " << i << " arrived as " << got[i];
    EXPECT_LE(counting.largestBatch, batchBound(std::string(R"({"path":"/flood/0","data":0})").size() + 1));
    EXPECT_GE(counting.largestBatch, FrameBacklog::Limits{}.frames / 2);  // the stall was the client's
}

TEST_F(MixerEngineClientFloodTest, ValueFloodOfFewPathsKeepsTheNewestOfEachAndTheOrderAndReadsOn) {
    // 24 meters report round after round; now and then a frame that is no value goes with them.
    constexpr int meters = 24;
    constexpr long rounds = 6'000;
    const auto meterPath = [](int meter) {
        return "/devices/0/outputs/22/meters/" + std::to_string(meter) + "/MeterLevel/value";
    };
    std::string stream;
    long trees = 0;
    for (long round = 0; round < rounds; ++round) {
        for (int meter = 0; meter < meters; ++meter) stream += message(meterPath(meter), round * meters + meter);
        if (round % 100 == 0) {
            stream += message("/devices/0/outputs/22", round * meters + meters - 1);
            ++trees;
        }
    }
    FloodPeer peer(std::move(stream), 2s);
    std::vector<std::pair<std::string, long>> got;
    ASSERT_NO_FATAL_FAILURE(connect(peer, [&](MixerFrame frame) {
        got.emplace_back(std::move(frame.path), static_cast<long>(*frame.data.asDouble()));
    }));

    // The main thread takes nothing meanwhile, yet the client reads everything.
    ASSERT_EQ(peer.waitUntilDoneOrStalled(120s), FloodPeer::Outcome::done);
    EXPECT_LT(growth(), kMemoryBound);

    const long last = rounds * meters - 1;
    ASSERT_TRUE(queue.runUntil([&] { return !got.empty() && got.back().second == last; }, 60s));
    // Delivered in the order sent (the data count up), the newest of each meter last, no other frame lost.
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.second < b.second; }));
    for (int meter = 0; meter < meters; ++meter) {
        const auto newest = std::find_if(got.rbegin(), got.rend(), [&](const auto& f) { return f.first == meterPath(meter); });
        ASSERT_NE(newest, got.rend());
        EXPECT_EQ(newest->second, (rounds - 1) * meters + meter);
    }
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const auto& f) { return f.first == "/devices/0/outputs/22"; }),
              trees);
    EXPECT_LT(got.size(), static_cast<std::size_t>(rounds * meters));  // it did keep only the newest
    EXPECT_LE(counting.largestBatch, batchBound(message(meterPath(0), 0).size()));
}

}  // namespace
}  // namespace quillmark::testing
