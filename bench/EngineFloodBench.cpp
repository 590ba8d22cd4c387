// Frames per second through the engine client when the engine sends as fast as the socket takes it:
// "read/s" counts the frames the client took off the socket, "delivered/s" those its consumer received on
// a main thread of its own. Meter flood: 24 meter paths, round after round (the backlog keeps the newest
// of each when the main thread falls behind). Distinct paths: every frame on a path of its own (nothing
// may be dropped, so the client reads only as fast as the main thread takes).
#include "core/MixerEngineClient.h"

#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace quillmark {
namespace {

constexpr std::size_t kMessageBytes = 96;  // every message padded to this, so bytes count frames

std::string fixedMessage(const std::string& path, long data) {
    char text[kMessageBytes];
    const int length = std::snprintf(text, sizeof text, R"({"path":"%s","data":%ld})", path.c_str(), data);
    std::string message(text, static_cast<std::size_t>(length));
    message.insert(message.size() - 1, kMessageBytes - 1 - message.size(), ' ');  // JSON allows the spaces
    message += '\0';
    return message;
}

std::string floodChunk(bool distinctPaths) {
    std::string chunk;
    for (long i = 0; i < 24'000; ++i) {
        const std::string path = distinctPaths ? "/flood/" + std::to_string(i)
                                               : "/devices/0/outputs/22/meters/" + std::to_string(i % 24) +
                                                     "/MeterLevel/value";
        chunk += fixedMessage(path, i);
    }
    return chunk;
}

// Writes the chunk over and over to whoever connects, counting the bytes the client took.
class FloodingPeer {
public:
    explicit FloodingPeer(std::string chunk) : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
        thread_ = std::thread([this, chunk = std::move(chunk)] {
            asio::ip::tcp::socket socket(io_);
            asio::error_code error;
            acceptor_.accept(socket, error);
            while (!error && !stop_) written_ += asio::write(socket, asio::buffer(chunk), error);
        });
    }
    ~FloodingPeer() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    std::int64_t framesTaken() const { return static_cast<std::int64_t>(written_ / kMessageBytes); }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> written_{0};
    std::thread thread_;
};

// A main thread of its own that runs posted work in order.
class ThreadMainQueue final : public MainQueue {
public:
    ThreadMainQueue() : thread_([this] { run(); }) {}
    ~ThreadMainQueue() override {
        post({});
        thread_.join();
    }
    void post(Work work) override {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        posted_.notify_one();
    }
    Handle postAfter(Clock::duration, Work work) override {
        post(std::move(work));
        return Handle::make();
    }
    Clock::time_point now() const override { return Clock::now(); }

private:
    void run() {
        for (;;) {
            Work next;
            {
                std::unique_lock lock(mutex_);
                posted_.wait(lock, [this] { return !work_.empty(); });
                next = std::move(work_.front());
                work_.pop_front();
            }
            if (!next) return;
            next();
        }
    }
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Work> work_;
    std::thread thread_;
};

void BM_ClientFlood(benchmark::State& state) {
    const bool distinctPaths = state.range(0) == 1;
    FloodingPeer peer(floodChunk(distinctPaths));
    std::atomic<std::int64_t> delivered{0};
    std::atomic<bool> ready{false};
    ThreadMainQueue queue;
    {
        MixerEngineClient client(MixerEngineClient::defaultHost, peer.port());
        auto states = client.states(queue, [&](MixerEngineClient::ConnectionState connection) {
            ready = connection == MixerEngineClient::ConnectionState::ready();
        });
        auto frames = client.frames(queue, [&](MixerFrame frame) {
            benchmark::DoNotOptimize(frame);
            delivered.fetch_add(1, std::memory_order_relaxed);
        });
        client.connect();
        while (!ready) std::this_thread::yield();
        const std::int64_t takenBefore = peer.framesTaken();
        const std::int64_t deliveredBefore = delivered;
        constexpr std::int64_t batch = 200'000;
        for (auto _ : state) {
            const std::int64_t target = peer.framesTaken() + batch;
            while (peer.framesTaken() < target) std::this_thread::yield();
        }
        const double taken = static_cast<double>(peer.framesTaken() - takenBefore);
        state.counters["read/s"] = benchmark::Counter(taken, benchmark::Counter::kIsRate);
        state.counters["delivered/s"] =
            benchmark::Counter(static_cast<double>(delivered - deliveredBefore), benchmark::Counter::kIsRate);
        frames.reset();
        client.disconnect();
    }
}
BENCHMARK(BM_ClientFlood)->Arg(0)->Arg(1)->ArgNames({"distinctPaths"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmark

BENCHMARK_MAIN();
