#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace quillmark::testing {

// A stand-in engine that floods: it accepts one connection on an ephemeral loopback port and writes
// `stream` to it as fast as the client takes it, with a small send buffer so that little waits in the
// kernel. It notices when the client takes nothing for a while although bytes wait.
class FloodPeer {
public:
    enum class Outcome { done, stalled, timedOut };

    FloodPeer(std::string stream, std::chrono::milliseconds quiet);
    ~FloodPeer();
    FloodPeer(const FloodPeer&) = delete;
    FloodPeer& operator=(const FloodPeer&) = delete;

    std::uint16_t port() const { return port_; }
    std::size_t size() const { return stream_.size(); }
    std::size_t written() const { return written_.load(); }

    // Waits until every byte went out, or the client took nothing for `quiet` (the writing goes on
    // after that), or `timeout` passed.
    Outcome waitUntilDoneOrStalled(std::chrono::milliseconds timeout);
    bool waitUntilDone(std::chrono::milliseconds timeout);

private:
    void run();

    const std::string stream_;
    const std::chrono::milliseconds quiet_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::size_t> written_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool stalled_ = false;
    std::thread thread_;
};

}  // namespace quillmark::testing
