#include "core/MixerEngineClient.h"

#include "core/MixerMessageDecoder.h"
#include "log/SystemLog.h"

#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <exception>
#include <ostream>
#include <vector>

#include <pthread.h>

namespace quillmark {

// One TCP connection and everything tied to it. teardownConnection() ends it; its coroutines see `open`
// turn false (their waits end at the same time) and stop.
struct MixerEngineClient::Connection {
    explicit Connection(asio::io_context& io)
        : socket(io), resolver(io), connectTimer(io), keepAliveTimer(io), wakeWriter(io, EngineTimer::time_point::max()) {}

    asio::ip::tcp::socket socket;
    asio::ip::tcp::resolver resolver;
    EngineTimer connectTimer;
    EngineTimer keepAliveTimer;
    EngineTimer wakeWriter;  // parked at "never": cancelled when a request is queued or the connection ends
    bool open = true;
    bool connectFinished = false;  // the connect has completed, whether or not it succeeded
    bool ready = false;
    bool endedByDisconnect = false;
    // Requests wait here until the connection is ready, then go out in the order they came.
    std::deque<std::string> outbox;
    std::size_t unsentBytes = 0;  // the outbox's bytes, those being written included
    std::array<char, 65536> received{};
};

namespace {

using namespace asio::experimental::awaitable_operators;

constexpr auto asValues = asio::experimental::as_tuple(asio::use_awaitable);

constexpr std::string_view kKeepAliveText = "set /Sleep false";
constexpr std::string_view kConnectionLostText = "connection lost";
constexpr std::string_view kStoppedReadingText = "engine stopped reading requests";

EngineClock::duration seconds(double value) {
    // Finite, never negative and far from the duration's overflow.
    const double bounded = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1e9);
    return std::chrono::duration_cast<EngineClock::duration>(std::chrono::duration<double>(bounded));
}

// Refused or unreachable: nothing can be reached now, try again later.
bool meansWaiting(const std::error_code& error) {
    return error == asio::error::connection_refused || error == asio::error::host_unreachable ||
           error == asio::error::network_unreachable;
}

std::string visibleNul(std::string_view text) {
    std::string visible;
    for (char c : text) visible += c == '\0' ? std::string_view("\\0") : std::string_view(&c, 1);
    return visible;
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

// MARK: ConnectionState

std::string MixerEngineClient::ConnectionState::description() const {
    switch (kind_) {
    case Kind::waiting: return "waiting(" + text_ + ")";
    case Kind::failed: return "failed(" + text_ + ")";
    case Kind::idle: return "idle";
    case Kind::connecting: return "connecting";
    case Kind::ready: return "ready";
    case Kind::cancelled: return "cancelled";
    }
    return "idle";
}

std::ostream& operator<<(std::ostream& stream, const MixerEngineClient::ConnectionState& state) {
    return stream << state.description();
}

// MARK: Life

MixerEngineClient::MixerEngineClient(std::string_view host, std::uint16_t port)
    : MixerEngineClient(host, port, Timing{}) {}

MixerEngineClient::MixerEngineClient(std::string_view host, std::uint16_t port, Timing timing, ThreadStart threadStart)
    : MixerEngineClient(host, port, timing, std::move(threadStart), {}) {}

MixerEngineClient::MixerEngineClient(std::string_view host, std::uint16_t port, Timing timing, ThreadStart threadStart,
                                     EngineClock::Source clock)
    : host_(host), port_(port), timing_(timing), retryTimer_(io_), drainedTimer_(io_, EngineTimer::time_point::max()),
      pendingGets_(io_, [this] {
          // Frames that arrive later reach their stream after the answer.
          if (framesContinuation_) framesContinuation_->seal();
      }) {
    thread_ = std::thread([this, threadStart = std::move(threadStart), clock = std::move(clock)]() mutable {
        pthread_setname_np(pthread_self(), "engine");  // for profilers and per-thread CPU figures
        EngineClock::bindThisThread(std::move(clock));
        if (threadStart) threadStart();
        const auto work = asio::make_work_guard(io_);
        runSurvivingExceptions();
    });
}

MixerEngineClient::~MixerEngineClient() {
    guard_.end();
    io_.stop();
    thread_.join();
    // The consumer's thread may be taking frames right now; once detached it no longer posts here.
    if (framesContinuation_) framesContinuation_->detach();
}

void MixerEngineClient::runSurvivingExceptions() {
    bool logged = false;
    for (;;) {
        try {
            io_.run();
            return;
        } catch (...) {
            // The work that threw is lost; the rest of the client keeps running. One line only: work that
            // throws on every message would otherwise flood the log.
            if (!logged)
                SystemLog::write("MixerEngineClient: work on the engine thread ended with an error (further ones "
                                 "are not logged): " + describe(std::current_exception()));
            logged = true;
        }
    }
}

double MixerEngineClient::backoffDelay(std::int64_t attempt, const Timing& timing) noexcept {
    const int exponent = static_cast<int>(std::clamp<std::int64_t>(attempt, 0, 4));
    return std::min(timing.backoffUnitSeconds * std::ldexp(1.0, exponent), timing.backoffCapSeconds);
}

// MARK: Public operations

MixerEngineClient::Stream MixerEngineClient::frames(MainQueue& queue, std::function<void(MixerFrame)> onFrame) {
    auto [backlog, stream] = FrameBacklog::open(queue, std::move(onFrame));
    asio::post(io_, [this, backlog = std::move(backlog)]() mutable { installFrames(std::move(backlog)); });
    return std::move(stream);
}

MixerEngineClient::Stream MixerEngineClient::states(MainQueue& queue, std::function<void(ConnectionState)> onState) {
    auto [link, stream] = StreamLink<ConnectionState>::open(queue, std::move(onState));
    asio::post(io_, [this, link = std::move(link)]() mutable { stateContinuation_ = std::move(link); });
    return std::move(stream);
}

void MixerEngineClient::connect() {
    asio::post(io_, [this] {
        disconnectRequested_ = false;
        retryAttempt_ = 0;
        scheduleConnect(0);
    });
}

void MixerEngineClient::disconnect() {
    asio::post(io_, [this] {
        disconnectRequested_ = true;
        retryTimer_.cancel();
        // The newest connection may already be torn down (the client ended it) while its reader has yet
        // to notice: it too reports nothing more.
        if (const auto newest = newestConnection_.lock()) newest->endedByDisconnect = true;
        teardownConnection();
        yieldState(ConnectionState::cancelled());
    });
}

void MixerEngineClient::send(MixerRequest request) {
    if (request.holdsNul()) {
        rejectNul("request", mixerVerbText(request.verb), request.path);
        return;
    }
    asio::post(io_, [this, text = request.wireString()]() mutable { write(std::move(text)); });
}

void MixerEngineClient::get(std::string path, double timeoutSeconds, MainQueue& queue,
                            std::function<void(std::optional<MixerFrame>)> completion) {
    auto deliver = [&queue, completion = std::move(completion)](std::optional<MixerFrame> frame) {
        queue.post([completion, frame = std::move(frame)] { completion(frame); });
    };
    if (path.find('\0') != std::string::npos) {
        rejectNul("get", "get", path);
        deliver(std::nullopt);
        return;
    }
    asio::post(io_, [this, path = std::move(path), timeoutSeconds, deliver = std::move(deliver)]() mutable {
        beginGet(std::move(path), timeoutSeconds, std::move(deliver));
    });
}

asio::awaitable<std::optional<MixerFrame>> MixerEngineClient::asyncGet(std::string path, double timeoutSeconds) {
    if (path.find('\0') != std::string::npos) {
        rejectNul("get", "get", path);
        co_return std::nullopt;
    }
    auto initiate = [this, timeoutSeconds](auto handler, std::string path) {
        // The awaiting coroutine's handler is move-only; share it so it fits a copyable callback.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        asio::post(io_, [this, shared, path = std::move(path), timeoutSeconds]() mutable {
            beginGet(std::move(path), timeoutSeconds, [this, shared](std::optional<MixerFrame> frame) {
                // Resume the caller on its own executor, never inside the client's bookkeeping.
                const auto executor = asio::get_associated_executor(*shared, io_.get_executor());
                asio::post(executor,
                           [shared, frame = std::move(frame)]() mutable { std::move (*shared)(std::move(frame)); });
            });
        });
    };
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::optional<MixerFrame>)>(
        initiate, asio::use_awaitable, std::move(path));
}

// MARK: Gets

void MixerEngineClient::beginGet(std::string path, double timeoutSeconds, PendingGets::Completion completion) {
    write("get " + path);
    if (!connection_) {  // none, or the request overflowed the outbox and failed it
        completion(std::nullopt);
        return;
    }
    pendingGets_.add(std::move(path), seconds(timeoutSeconds), std::move(completion));
}

// MARK: Connecting

void MixerEngineClient::scheduleConnect(double afterSeconds) {
    if (disconnectRequested_) return;
    retryDelaySeconds_ = afterSeconds;
    if (afterSeconds <= 0) retryTimer_.cancel();  // a back-off under way ends now
    if (connectLoopRunning_) return;
    connectLoopRunning_ = true;
    asio::co_spawn(io_, keepConnected(), [this](std::exception_ptr error) {
        if (!error) return;
        // Nothing in the loop throws by design; should it, the owner still sees the connection end, and
        // the client tries again as after any other failure.
        const std::string text = describe(error);
        SystemLog::write("MixerEngineClient: the connection loop ended with an error: " + text);
        connectLoopRunning_ = false;
        teardownConnection();
        if (disconnectRequested_) return;  // cancelled stays the last state
        yieldState(ConnectionState::failed(text));
        backOff();
    });
}

asio::awaitable<void> MixerEngineClient::keepConnected() {
    while (!disconnectRequested_) {
        if (retryDelaySeconds_ > 0) {
            retryTimer_.expires_after(seconds(retryDelaySeconds_));
            co_await retryTimer_.async_wait(asValues);  // connect() and disconnect() cut it short
            if (disconnectRequested_) break;
        }
        retryDelaySeconds_ = 0;  // the back-off of a failure in this connection sets it again
        co_await openConnection();
    }
    connectLoopRunning_ = false;
}

asio::awaitable<void> MixerEngineClient::openConnection() {
    yieldState(ConnectionState::connecting());
    auto connection = std::make_shared<Connection>(io_);
    connection_ = connection;
    newestConnection_ = connection;
    const std::error_code error = co_await reach(connection);
    if (!connection->open) co_return;  // ended while connecting: a disconnect, or too many requests waiting
    if (error) {
        failConnection(meansWaiting(error) ? ConnectionState::waiting(error.message())
                                           : ConnectionState::failed(error.message()));
        co_return;
    }
    std::error_code ignored;
    connection->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    connection->ready = true;
    retryAttempt_ = 0;
    yieldState(ConnectionState::ready());

    const auto endOnFailure = [this, connection](std::exception_ptr error) {
        if (error && connection->open) failConnection(ConnectionState::failed(describe(error)));
    };
    asio::co_spawn(io_, writeLoop(connection), endOnFailure);
    asio::co_spawn(io_, keepAlive(connection), endOnFailure);
    const std::error_code lost = co_await receiveLoop(connection);

    // A failure of a ready connection is reported as the transport's own failure first.
    if (lost && connection->open) failConnection(ConnectionState::failed(lost.message()));
    if (connection->open) teardownConnection();
    if (connection->endedByDisconnect) co_return;
    yieldState(ConnectionState::failed(std::string(kConnectionLostText)));
    backOff();
}

asio::awaitable<std::error_code> MixerEngineClient::reach(std::shared_ptr<Connection> connection) {
    connection->connectTimer.expires_after(seconds(timing_.connectTimeoutSeconds));
    const auto outcome = co_await (connectSocket(connection) || connectTimeout(connection));
    if (outcome.index() == 1) co_return make_error_code(asio::error::timed_out);
    co_return std::get<0>(outcome);
}

asio::awaitable<std::error_code> MixerEngineClient::connectSocket(std::shared_ptr<Connection> connection) {
    std::error_code notLiteral;
    const auto address = asio::ip::make_address(host_, notLiteral);
    if (!notLiteral) {
        const auto [error] = co_await connection->socket.async_connect({address, port_}, asValues);
        connection->connectFinished = true;
        co_return error;
    }
    const auto [error, endpoints] = co_await connection->resolver.async_resolve(
        host_, std::to_string(port_), asio::ip::resolver_base::numeric_service, asValues);
    if (error) co_return error;
    const auto [connectError, endpoint] = co_await asio::async_connect(connection->socket, endpoints, asValues);
    connection->connectFinished = true;
    co_return connectError;
}

asio::awaitable<void> MixerEngineClient::connectTimeout(std::shared_ptr<Connection> connection) {
    const auto [error] = co_await connection->connectTimer.async_wait(asValues);
    // Connected first, or ended. The connect and the timeout may complete in the same poll, in either
    // order: a connect that has finished is never closed here.
    if (error || connection->connectFinished) co_return;
    // Closing ends the attempt whether or not the connect heeds cancellation.
    std::error_code ignored;
    connection->resolver.cancel();
    connection->socket.close(ignored);
}

void MixerEngineClient::failConnection(ConnectionState reported) {
    teardownConnection();
    yieldState(std::move(reported));
    backOff();
}

void MixerEngineClient::backOff() {
    const std::int64_t attempt = retryAttempt_;
    retryAttempt_ = attempt + 1;
    scheduleConnect(backoffDelay(attempt, timing_));
}

void MixerEngineClient::teardownConnection() {
    if (connection_) {
        Connection& ended = *connection_;
        ended.open = false;
        std::error_code ignored;
        ended.resolver.cancel();
        ended.socket.close(ignored);
        ended.connectTimer.cancel();
        ended.keepAliveTimer.cancel();
        ended.wakeWriter.cancel();
        ended.outbox.clear();
        ended.unsentBytes = 0;
        connection_.reset();
    }
    drainedTimer_.cancel();
    readBuffer_.clear();
    pendingGets_.abandonAll();
}

// MARK: Receiving

asio::awaitable<std::error_code> MixerEngineClient::receiveLoop(std::shared_ptr<Connection> connection) {
    for (;;) {
        const auto [error, count] =
            co_await connection->socket.async_read_some(asio::buffer(connection->received), asValues);
        const bool ended = error == asio::error::eof || error == asio::error::operation_aborted;
        if (error && !ended && connection->open) co_return error;
        if (error || count == 0 || !connection->open) co_return std::error_code{};
        ingest(std::string_view(connection->received.data(), count));
        // While the consumer is far behind, the engine waits in TCP rather than in this process.
        while (connection->open && framesContinuation_ && framesContinuation_->isFull())
            co_await drainedTimer_.async_wait(asValues);
    }
}

void MixerEngineClient::ingest(std::string_view bytes) {
    readBuffer_.ingest(bytes, [this](std::string_view message) { decodeAndYield(message); });
    yieldReceivedFrames();
}

void MixerEngineClient::yieldReceivedFrames() {
    if (receivedFrames_.empty()) return;
    if (framesContinuation_ && !framesContinuation_->add(receivedFrames_)) {
        framesContinuation_->detach();
        framesContinuation_.reset();
    }
    receivedFrames_.clear();
}

void MixerEngineClient::decodeAndYield(std::string_view message) {
    std::optional<MixerMessageDecoder::Message> decoded = MixerMessageDecoder::decodeMessage(message);
    if (!decoded) return;
    MixerFrame& frame = decoded->frame;
    const bool answers = pendingGets_.awaits(frame.path);
    if (decoded->isRefusal) {
        // No report of the tree: never streamed, and the get it answers gets nothing, at once.
        if (answers) {
            yieldReceivedFrames();
            pendingGets_.refuse(frame.path);
        }
        return;
    }
    if (!answers) {
        receivedFrames_.push_back({std::move(frame), message.size()});
        return;
    }
    // The frame reaches the stream before the get it answers completes, as when streamed alone.
    receivedFrames_.push_back({frame, message.size()});
    yieldReceivedFrames();
    pendingGets_.answer(std::move(frame));
}

void MixerEngineClient::installFrames(std::shared_ptr<FrameBacklog> backlog) {
    if (framesContinuation_) framesContinuation_->detach();
    backlog->setOnDrained([this] { asio::post(io_, [this] { drainedTimer_.cancel(); }); });
    framesContinuation_ = std::move(backlog);
    drainedTimer_.cancel();  // a reader held back by the stream replaced reads again
}

// MARK: Keep-alive

asio::awaitable<void> MixerEngineClient::keepAlive(std::shared_ptr<Connection> connection) {
    while (connection->open) {
        connection->keepAliveTimer.expires_after(seconds(timing_.keepAliveSeconds));
        co_await connection->keepAliveTimer.async_wait(asValues);
        if (connection->open) write(std::string(kKeepAliveText));
    }
}

// MARK: Writing

void MixerEngineClient::write(std::string text) {
    if (!connection_) return;
    text += '\0';
    connection_->unsentBytes += text.size();
    if (connection_->unsentBytes > maximumUnsentBytes) {
        failConnection(ConnectionState::failed(std::string(kStoppedReadingText)));
        return;
    }
    connection_->outbox.push_back(std::move(text));
    connection_->wakeWriter.cancel();
}

asio::awaitable<void> MixerEngineClient::writeLoop(std::shared_ptr<Connection> connection) {
    std::string batch;
    while (connection->open) {
        if (connection->outbox.empty()) {
            co_await connection->wakeWriter.async_wait(asValues);
            continue;
        }
        batch.clear();
        for (const std::string& message : connection->outbox) batch += message;
        connection->outbox.clear();
        const auto [error, written] = co_await asio::async_write(connection->socket, asio::buffer(batch), asValues);
        // The send's outcome is ignored: the receive side notices a broken connection.
        connection->unsentBytes = error ? 0 : connection->unsentBytes - std::min(batch.size(), connection->unsentBytes);
        if (error) connection->outbox.clear();
    }
}

// MARK: Helpers

void MixerEngineClient::yieldState(ConnectionState state) {
    yieldOn(stateContinuation_, std::move(state));
    // Frames that arrive later reach their stream after this state.
    if (framesContinuation_) framesContinuation_->seal();
}

void MixerEngineClient::rejectNul(std::string_view what, std::string_view verb, std::string_view path) {
    SystemLog::write("MixerEngineClient: dropped a " + std::string(what) + " (" + std::string(verb) + " " +
                     visibleNul(path) + ") holding a NUL byte, which would end it early on the wire");
}

}  // namespace quillmark
