/*
 * Runs a blocking HTTP receiver on a background thread that records each request and gives it a
 * fixed answer. The constructor opens the listener and a wake pipe, then starts `serve`. `serve`
 * handles one connection at a time through `handle`, and the destructor stops it through the pipe.
 * `mutex_` guards the recorded requests and the answer settings that `respondWith` changes while
 * the thread runs.
 */
#include "LoopbackReceiver.h"

#include "LoopbackListener.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmark::testing {

namespace {

std::string lower(std::string text) {
    // The cast to unsigned char keeps `tolower` defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool readSome(int fd, std::string& into) {
    pollfd ready{fd, POLLIN, 0};
    // Waits at most five seconds for data, so a silent client cannot block the thread for good.
    if (::poll(&ready, 1, 5000) <= 0) return false;
    char buffer[8192];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Returns false on end of stream as well as on error.
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

LoopbackReceiver::LoopbackReceiver() {
    const LoopbackListener listener = LoopbackListener::open(16);
    // The descriptor is kept even when setup fails, so that the destructor closes it.
    listener_ = listener.fd;
    // When no port was bound, no thread is started, and requests stay empty.
    if (listener.port == 0) return;
    port_ = listener.port;
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { serve(); });
}

LoopbackReceiver::~LoopbackReceiver() {
    if (thread_.joinable()) {
        const char stop = 's';
        // One byte on the wake pipe makes `serve` return; joining before closing means the thread
        // never polls closed descriptors.
        [[maybe_unused]] const ssize_t written = ::write(wakeFds_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {listener_, wakeFds_[0], wakeFds_[1]})
        if (fd >= 0) ::close(fd);
}

// Applies to answers sent after this call. `extraHeaders` goes verbatim after the fixed headers,
// so each header line it holds must end with "\r\n".
void LoopbackReceiver::respondWith(int status, std::string extraHeaders) {
    std::lock_guard lock(mutex_);
    status_ = status;
    extraHeaders_ = std::move(extraHeaders);
}

std::vector<LoopbackReceiver::Request> LoopbackReceiver::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller may read it while the thread keeps recording.
    return requests_;
}

void LoopbackReceiver::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is retried.
        if (::poll(fds, 2, -1) < 0) continue;
        // The wake pipe wins over a pending client, so shutdown never waits for another
        // connection.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Handled synchronously: a second client waits in the backlog until this one is closed.
        handle(client);
        ::close(client);
    }
}

void LoopbackReceiver::handle(int fd) {
    std::string data;
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (!readSome(fd, data)) return;
    Request request;
    const std::string head = data.substr(0, headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    request.method = requestLine.substr(0, requestLine.find(' '));
    // The target lies between the first and last spaces: "POST /v1/events HTTP/1.1" gives method
    // "POST" and target "/v1/events".
    request.target = requestLine.substr(request.method.size() + 1, requestLine.rfind(' ') - request.method.size() - 1);
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
        const std::size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line =
            head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // Header names are lowercased and leading spaces are trimmed from values; a repeated
            // header keeps its last value.
            request.headers[lower(line.substr(0, colon))] = value;
        }
        lineEnd = next;
    }
    const std::size_t length =
        request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
    // Body bytes that arrived with the head are kept, and the rest is read until Content-Length is
    // met.
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < length)
        if (!readSome(fd, request.body)) return;

    std::string answer;
    {
        std::lock_guard lock(mutex_);
        // The request is recorded before the answer goes out, so a client that has its answer
        // finds its request in `requests()`.
        requests_.push_back(std::move(request));
        answer = "HTTP/1.1 " + std::to_string(status_) + " Answer\r\nContent-Length: 2\r\nConnection: close\r\n" +
                 extraHeaders_ + "\r\n{}";
    }
    [[maybe_unused]] const ssize_t written = ::write(fd, answer.data(), answer.size());
}

}  // namespace quillmark::testing
