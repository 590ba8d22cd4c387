/*
 * Runs one asio io_context on its own thread, which accepts connections, reads each one, splits
 * the bytes at NULs into recorded messages and carries out the test's commands. Commands are
 * posted to that thread, and the caller waits on a promise until they finish, so `links_` is
 * touched there only. What the test reads back (`messages_`, `connections_`, `latestOpen_`) sits
 * under `mutex_`. Each change is signalled on `changed_`, which `waitUntil` waits on in short
 * slices.
 */
#include "LoopbackPeer.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <array>
#include <future>

namespace quillmark::testing {

// `pending` holds the bytes after the last NUL until a later read completes the message. Setting
// `reading` to false ends the read chain once the read under way completes.
struct LoopbackPeer::Link {
    explicit Link(asio::io_context& io, int number) : socket(io), number(number) {}
    asio::ip::tcp::socket socket;
    int number;
    std::string pending;
    bool reading = true;
    std::array<char, 65536> buffer{};
};

LoopbackPeer::LoopbackPeer(std::uint16_t port) : acceptor_(io_, {asio::ip::address_v4::loopback(), port}) {
    port_ = acceptor_.local_endpoint().port();
    accept();
    // The work guard keeps `run()` going after `stopListening` leaves no operation pending, so
    // later posted commands still run.
    thread_ = std::thread([this] {
        const auto work = asio::make_work_guard(io_);
        io_.run();
    });
}

LoopbackPeer::~LoopbackPeer() {
    io_.stop();
    thread_.join();
}

std::uint16_t LoopbackPeer::unusedPort() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

void LoopbackPeer::accept() {
    // Numbered when the accept is armed; `links_` grows only in the handler before re-arming, so
    // numbers go 1, 2, 3 in order of acceptance.
    auto link = std::make_shared<Link>(io_, static_cast<int>(links_.size()) + 1);
    acceptor_.async_accept(link->socket, [this, link](const std::error_code& error) {
        // On any accept error the chain ends and no later connection is accepted.
        if (error) return;
        asio::error_code ignored;
        // No Nagle delay, so small writes go out at once and arrival times stay close to send
        // times.
        link->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        links_.push_back(link);
        {
            std::lock_guard lock(mutex_);
            connections_ = link->number;
            latestOpen_ = true;
        }
        changed_.notify_all();
        read(link);
        accept();
    });
}

void LoopbackPeer::read(std::shared_ptr<Link> link) {
    auto& socket = link->socket;
    socket.async_read_some(asio::buffer(link->buffer), [this, link](const std::error_code& error, std::size_t n) {
        // Taken once per read, so every message completed by one read shares this time.
        const auto at = Clock::now();
        std::lock_guard lock(mutex_);
        if (error) {
            // Only the latest connection's end clears `latestOpen_`; an older one ending leaves it
            // as it is.
            if (link == links_.back()) latestOpen_ = false;
            changed_.notify_all();
            return;
        }
        link->pending.append(link->buffer.data(), n);
        // Worked: pending "a\0b\0c" records "a" and "b" and keeps "c" for the next read.
        for (std::size_t end; (end = link->pending.find('\0')) != std::string::npos;) {
            messages_.push_back({link->number, link->pending.substr(0, end), at});
            link->pending.erase(0, end + 1);
        }
        changed_.notify_all();
        // With reading off, no further read is armed; bytes then stay in the kernel, as with an
        // engine that hangs.
        if (link->reading) read(link);
    });
}

void LoopbackPeer::onEngine(std::function<void()> work) {
    std::promise<void> done;
    // Captures by reference, which holds because the caller blocks until `set_value`; calling this
    // from the peer's own thread would wait forever.
    asio::post(io_, [&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

void LoopbackPeer::write(std::string bytes) {
    std::promise<void> done;
    asio::post(io_, [&] {
        // With no connection the bytes are dropped and the call returns at once.
        if (links_.empty()) return done.set_value();
        // `bytes` lives in this frame until the wait returns; the write's error is ignored and the
        // caller is released either way.
        asio::async_write(links_.back()->socket, asio::buffer(bytes),
                          [&](const std::error_code&, std::size_t) { done.set_value(); });
    });
    done.get_future().wait();
}

void LoopbackPeer::writeInParts(const std::vector<std::string>& parts, std::chrono::milliseconds pause) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(pause);
        write(parts[i]);
    }
}

void LoopbackPeer::stopReading() {
    onEngine([this] {
        if (!links_.empty()) links_.back()->reading = false;
    });
}

void LoopbackPeer::closeConnection() {
    onEngine([this] {
        if (links_.empty()) return;
        asio::error_code ignored;
        // Shutdown before close sends an orderly FIN.
        links_.back()->socket.shutdown(asio::socket_base::shutdown_both, ignored);
        links_.back()->socket.close(ignored);
    });
}

void LoopbackPeer::resetConnection() {
    onEngine([this] {
        if (links_.empty()) return;
        asio::error_code ignored;
        // A zero linger makes the close send RST instead of FIN.
        links_.back()->socket.set_option(asio::socket_base::linger(true, 0), ignored);
        links_.back()->socket.close(ignored);
    });
}

void LoopbackPeer::stopListening() {
    onEngine([this] {
        asio::error_code ignored;
        acceptor_.close(ignored);
        // Closing the sockets fails their pending reads, whose handler then clears `latestOpen_`
        // for the latest one.
        for (auto& link : links_) link->socket.close(ignored);
    });
}

int LoopbackPeer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool LoopbackPeer::latestConnectionOpen() const {
    std::lock_guard lock(mutex_);
    return latestOpen_;
}

std::vector<LoopbackPeer::Message> LoopbackPeer::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<LoopbackPeer::Message> LoopbackPeer::messages(std::string_view text) const {
    std::vector<Message> matching;
    // Filters a copy taken under the lock, so the lock is not held here.
    for (auto& message : messages())
        if (message.text == text) matching.push_back(message);
    return matching;
}

bool LoopbackPeer::waitUntil(const std::function<bool(const LoopbackPeer&)>& condition,
                             std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    // The condition runs without `mutex_` held, because the getters it calls lock it themselves
    // and it is not recursive.
    while (!condition(*this)) {
        if (Clock::now() >= deadline) return false;
        // Short slices: a change between the check and the wait is not lost for long.
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace quillmark::testing
