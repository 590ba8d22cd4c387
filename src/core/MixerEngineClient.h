#pragma once

#include "base/MainQueue.h"
#include "base/Stream.h"
#include "base/StreamLink.h"
#include "base/WeakGuard.h"
#include "core/EngineClock.h"
#include "core/FrameBacklog.h"
#include "core/MixerFrame.h"
#include "core/MixerMessageBuffer.h"
#include "core/MixerRequest.h"
#include "core/MixerRequestSink.h"
#include "core/PendingGets.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillmark {

// The one connection to the mixer engine: connects and reconnects with back-off, keeps the connection
// alive, writes requests, splits and decodes what the engine sends, answers gets, and publishes frames
// and connection states (a message the engine marks as an error refuses a request and is never published
// as a frame). It owns one io_context and the one engine thread that runs it; its fields are touched only
// there. Every public operation is safe from any thread and takes effect on the engine thread in call order.
class MixerEngineClient final : public MixerRequestSink {
public:
    class ConnectionState {
    public:
        enum class Kind { waiting, failed, idle, connecting, ready, cancelled };

        // waiting: why the connection cannot be made now; failed: why it ended.
        static ConnectionState waiting(std::string text) { return {Kind::waiting, std::move(text)}; }
        static ConnectionState failed(std::string text) { return {Kind::failed, std::move(text)}; }
        static ConnectionState idle() { return {Kind::idle, {}}; }
        static ConnectionState connecting() { return {Kind::connecting, {}}; }
        static ConnectionState ready() { return {Kind::ready, {}}; }
        static ConnectionState cancelled() { return {Kind::cancelled, {}}; }

        ConnectionState() = default;  // idle
        Kind kind() const noexcept { return kind_; }
        // The text of waiting and failed; empty for the other cases.
        const std::string& text() const noexcept { return text_; }
        // "connecting", "waiting(Connection refused)", ...
        std::string description() const;

        friend bool operator==(const ConnectionState&, const ConnectionState&) = default;

    private:
        ConnectionState(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
        Kind kind_ = Kind::idle;
        std::string text_;
    };

    // The delays the client waits. Defaults are the production figures; tests shrink them.
    struct Timing {
        // Back-off after the n-th consecutive failure: min(backoffUnit * 2^min(n, 4), backoffCap).
        double backoffUnitSeconds = 0.5;
        double backoffCapSeconds = 8.0;
        double connectTimeoutSeconds = 3.0;
        double keepAliveSeconds = 3.0;
    };

    // Delivers a stream's elements while alive; destroying (or resetting) it ends the stream.
    using Stream = quillmark::Stream;

    using Executor = asio::io_context::executor_type;

    static constexpr std::string_view defaultHost = "127.0.0.1";
    static constexpr std::uint16_t defaultPort = 4710;
    // Bytes of requests waiting for the socket to take them, beyond which the connection counts as failed:
    // an engine that keeps the socket open but stops reading would otherwise make the queue grow forever.
    static constexpr std::size_t maximumUnsentBytes = 1 << 20;

    // Runs first on the engine thread, before any of its work: the application prepares the thread there
    // as it prepares every thread it starts (its crash handling's alternate signal stack).
    using ThreadStart = std::function<void()>;

    // Stores the endpoint and starts the engine thread. Nothing connects yet.
    explicit MixerEngineClient(std::string_view host = defaultHost, std::uint16_t port = defaultPort);
    MixerEngineClient(std::string_view host, std::uint16_t port, Timing timing, ThreadStart threadStart = {});
    // The same with the client's timers (back-off, connect timeout, keep-alive, get timeouts) on `clock`
    // instead of the steady clock: tests pass their virtual clock.
    MixerEngineClient(std::string_view host, std::uint16_t port, Timing timing, ThreadStart threadStart,
                      EngineClock::Source clock);
    // Stops the engine thread and releases everything; no callback runs on the engine thread afterwards
    // and coroutines spawned on executor() are destroyed without being resumed.
    ~MixerEngineClient();
    MixerEngineClient(const MixerEngineClient&) = delete;
    MixerEngineClient& operator=(const MixerEngineClient&) = delete;

    // Each frame (then each state) from now on, in order, through `queue`, until the handle is dropped.
    // The frames of one read from the socket go through `queue` as one piece of work, one call each,
    // together with those of later reads while that work has not run. What waits for `queue` is bounded
    // (FrameBacklog): a consumer that falls far behind gets only the newest of a property's values (a meter's
    // also keeps the highest it missed, for peak and clip), and while it stays behind the client stops reading. States are never dropped.
    // A new call replaces the stream stored before (which then receives nothing more). Nothing is replayed.
    // `queue` must outlive the client or the handle, whichever ends last; the callback may be released on
    // the engine thread.
    Stream frames(MainQueue& queue, std::function<void(MixerFrame)> onFrame);
    Stream states(MainQueue& queue, std::function<void(ConnectionState)> onState);

    // Connects, and reconnects after every loss, until disconnect().
    void connect();
    // Stops, closes the connection and reports cancelled.
    void disconnect();
    // Writes the request if connected; otherwise drops it. A request holding a NUL byte is never written.
    // One that takes the unsent bytes past maximumUnsentBytes fails the connection instead, which then
    // backs off and reconnects like after any other failure.
    void send(MixerRequest request) override;

    // The first frame whose path equals `path`, or no frame after `timeoutSeconds`, on teardown, at once
    // when the engine refuses the path, at once without a connection, or at once for a path holding a
    // NUL byte. Delivered through `queue`.
    void get(std::string path, double timeoutSeconds, MainQueue& queue,
             std::function<void(std::optional<MixerFrame>)> completion);
    // The same, for a coroutine; it resumes on the engine thread. Await it from a coroutine spawned on
    // executor().
    asio::awaitable<std::optional<MixerFrame>> asyncGet(std::string path, double timeoutSeconds);

    // The engine thread's executor, for spawning coroutines that use asyncGet. Such a coroutine may keep a
    // plain reference to the client: the client outlives every resumption on this executor.
    Executor executor() noexcept { return io_.get_executor(); }
    // Expires when the client starts being destroyed: work posted elsewhere (a MainQueue) holds this to
    // know whether the client still exists before touching it.
    std::weak_ptr<const void> lifetime() const noexcept { return guard_.watch(); }

    // The back-off delay in seconds after `attempt` consecutive failures (0 gives the first step).
    static double backoffDelay(std::int64_t attempt, const Timing& timing) noexcept;

private:
    struct Connection;

    // Runs the io_context until stopped. An exception from one piece of work is logged and does not end
    // the thread (nor the process).
    void runSurvivingExceptions();
    void beginGet(std::string path, double timeoutSeconds, PendingGets::Completion completion);
    void scheduleConnect(double afterSeconds);
    asio::awaitable<void> keepConnected();
    asio::awaitable<void> openConnection();
    asio::awaitable<std::error_code> reach(std::shared_ptr<Connection> connection);
    asio::awaitable<std::error_code> connectSocket(std::shared_ptr<Connection> connection);
    asio::awaitable<void> connectTimeout(std::shared_ptr<Connection> connection);
    void teardownConnection();
    void failConnection(ConnectionState reported);
    void backOff();
    asio::awaitable<std::error_code> receiveLoop(std::shared_ptr<Connection> connection);
    asio::awaitable<void> writeLoop(std::shared_ptr<Connection> connection);
    asio::awaitable<void> keepAlive(std::shared_ptr<Connection> connection);
    void ingest(std::string_view bytes);
    void decodeAndYield(std::string_view message);
    void yieldReceivedFrames();
    void write(std::string text);
    void yieldState(ConnectionState state);
    void installFrames(std::shared_ptr<FrameBacklog> backlog);
    static void rejectNul(std::string_view what, std::string_view verb, std::string_view path);

    // Declared first: destroyed last, after everything that uses it.
    asio::io_context io_;
    const std::string host_;
    const std::uint16_t port_;
    const Timing timing_;
    std::shared_ptr<Connection> connection_;
    std::weak_ptr<Connection> newestConnection_;  // the one the connect loop serves, torn down or not
    MixerMessageBuffer readBuffer_;
    std::vector<FrameBacklog::Entry> receivedFrames_;  // decoded from the current read, not yet yielded
    std::shared_ptr<FrameBacklog> framesContinuation_;
    std::shared_ptr<StreamLink<ConnectionState>> stateContinuation_;
    EngineTimer retryTimer_;    // the back-off sleep of the connect loop
    EngineTimer drainedTimer_;  // parked at "never": wakes a reader waiting for the frames backlog
    bool connectLoopRunning_ = false;
    double retryDelaySeconds_ = 0;
    std::int64_t retryAttempt_ = 0;
    bool disconnectRequested_ = false;
    // Answered from what the connection reads; each answer seals the frames yielded before it.
    PendingGets pendingGets_;
    WeakGuard guard_;
    std::thread thread_;
};

std::ostream& operator<<(std::ostream& stream, const MixerEngineClient::ConnectionState& state);

}  // namespace quillmark
