/*
 * Accepts one loopback connection on a thread of its own and pushes the whole stream into it
 * through a small non-blocking send buffer. The thread works in short poll steps so that the stop
 * flag set by the destructor is seen within one step, whether or not a client ever connected. It
 * reports `done_` or `stalled_` to waiters under `mutex_` through `changed_`, then holds the
 * connection open until destruction, while `written()` reads progress without the lock.
 */
#include "FloodPeer.h"

#include "LoopbackListener.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmark::testing {

namespace {

constexpr int kPollStepMs = 20;  // how often the peer's thread looks at its stop flag

}  // namespace

FloodPeer::FloodPeer(std::string stream, std::chrono::milliseconds quiet) : stream_(std::move(stream)), quiet_(quiet) {
    const LoopbackListener listener = LoopbackListener::open(1);
    listener_ = listener.fd;
    port_ = listener.port;
    // Started last, once `listener_` and `port_` are set, since `run()` reads both.
    thread_ = std::thread([this] { run(); });
}

FloodPeer::~FloodPeer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the wait at the end of `run()`, whose predicate reads
        // `stop_`, cannot miss this notify between its check and its sleep.
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    ::close(listener_);
}

void FloodPeer::run() {
    int client = -1;
    // Polled in `kPollStepMs` slices rather than a blocking accept: a destructor before any client
    // connects ends the thread within one step, leaving `done_` false.
    while (client < 0 && !stop_) {
        pollfd readable{listener_, POLLIN, 0};
        if (::poll(&readable, 1, kPollStepMs) == 1) client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
    }
    if (client < 0) return;
    const int sendBuffer = 64 * 1024;
    ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    auto lastProgress = std::chrono::steady_clock::now();
    std::size_t at = 0;
    while (at < stream_.size() && !stop_) {
        const ssize_t sent = ::send(client, stream_.data() + at, stream_.size() - at, MSG_NOSIGNAL);
        if (sent > 0) {
            at += static_cast<std::size_t>(sent);
            written_ = at;
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        // A full buffer or an interrupted call falls through to the poll below; any other error
        // ends the writing with `done_` false.
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        pollfd writable{client, POLLOUT, 0};
        // Stalled only once a poll finds no room and `quiet_` has passed since the last byte went
        // out; with a 200 ms quiet that takes at least ten empty 20 ms steps. `stalled_` is never
        // cleared and the writing goes on.
        if (::poll(&writable, 1, kPollStepMs) == 0 && std::chrono::steady_clock::now() - lastProgress >= quiet_) {
            std::lock_guard lock(mutex_);
            stalled_ = true;
            changed_.notify_all();
        }
    }
    std::unique_lock lock(mutex_);
    done_ = at == stream_.size();
    changed_.notify_all();
    // Stays open until the test ends, as an engine would.
    changed_.wait(lock, [this] { return stop_.load(); });
    ::close(client);
}

FloodPeer::Outcome FloodPeer::waitUntilDoneOrStalled(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns `done` whenever `done_` is set, even if `stalled_` was set earlier.
    if (!changed_.wait_for(lock, timeout, [this] { return done_ || stalled_; })) return Outcome::timedOut;
    return done_ ? Outcome::done : Outcome::stalled;
}

bool FloodPeer::waitUntilDone(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return done_; });
}

}  // namespace quillmark::testing
