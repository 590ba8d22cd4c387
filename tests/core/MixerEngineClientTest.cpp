/*
 * Tests MixerEngineClient against loopback peers: connection states and back-off, the framing of
 * NUL-ended JSON messages into frames, get answers and timeouts, the order and limits of sent
 * requests, failures of the client's own work, keep-alives, streams and destruction. The fixture
 * builds each client with the ManualMainQueue's clock, so every client timer falls due only as the
 * test advances virtual time, while network events arrive in real time on the client's engine
 * thread. States and frames reach the test only through streams posted to that queue. A test
 * therefore waits for network results with runUntil and moves timers with stepUntil, which after
 * each step lets the engine thread settle and then runs the queue. fence() ends a phase with a get
 * that the peer answers, after which every frame written earlier has been delivered.
 */
#include "core/MixerEngineClient.h"

#include "LoopbackListener.h"
#include "LoopbackPeer.h"
#include "ManualMainQueue.h"
#include "log/SystemLog.h"

#include "core/EngineClock.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using State = MixerEngineClient::ConnectionState;
using Kind = State::Kind;
using Clock = std::chrono::steady_clock;

// Scaled-down delays, so that back-off sequences take few steps of virtual time.
constexpr MixerEngineClient::Timing fast{
    .backoffUnitSeconds = 0.05, .backoffCapSeconds = 0.8, .connectTimeoutSeconds = 3.0, .keepAliveSeconds = 3.0};

// Seconds as a double. Tests use it on the virtual times the queue stamped onto states.
double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Frames a message the way the engine does: a JSON object with path and data, followed by one NUL.
// `data` is spliced in as raw JSON text, so a string must carry its own quotes, as in "\"two\"".
std::string message(std::string_view path, std::string_view data) {
    return R"({"path":")" + std::string(path) + R"(","data":)" + std::string(data) + "}" + '\0';
}

// A loopback listener whose accept queue is full, so that the kernel drops every further SYN: a client's
// connect stays in progress (the SYN is sent again after 1 s, 3 s, ...) until acceptClient() empties the
// queue and takes the client's connection.
class HeldListener {
public:
    // Opens a loopback listener on a free port, then connects non-blocking filler sockets one at a
    // time. It waits for each filler to appear in the accept queue before starting the next, and
    // stops once full() holds or 5 s of real time pass.
    HeldListener() {
        const LoopbackListener listener = LoopbackListener::open(0);
        listener_ = listener.fd;
        address_ = LoopbackListener::address(listener.port);
        // Handshakes go into the queue one at a time until the kernel counts it as full.
        const auto deadline = Clock::now() + 5s;
        while (!full() && Clock::now() < deadline) {
            const unsigned before = queued().first;
            // Non-blocking, so connect() returns at once with the handshake still in progress.
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
            fillers_.push_back(filler);
            while (queued().first == before && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
        }
    }
    ~HeldListener() {
        for (int fd : fillers_) ::close(fd);
        for (int fd : accepted_) ::close(fd);
        ::close(listener_);
    }
    HeldListener(const HeldListener&) = delete;
    HeldListener& operator=(const HeldListener&) = delete;

    std::uint16_t port() const { return ntohs(address_.sin_port); }
    // The queue counts as full only once its length is past the limit, not when the two are equal.
    bool full() const {
        const auto [length, limit] = queued();
        return length > limit;
    }

    // Accepts the fillers and then the first other connection. Returns whether one came within `timeout`.
    bool acceptClient(std::chrono::milliseconds timeout = 5s) {
        // Each accepted filler is kept open in accepted_ and skipped. The first connection whose
        // peer port matches no filler's local port is the client. A poll that times out or an
        // accept that fails just loops until the deadline.
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, remainingMs(deadline)) != 1) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const int fd = ::accept(listener_, reinterpret_cast<sockaddr*>(&from), &length);
            if (fd < 0) continue;
            accepted_.push_back(fd);
            if (!isFiller(from.sin_port)) {
                client_ = fd;
                return true;
            }
        }
        return false;
    }

    // The next `count` messages the client wrote, or fewer if `timeout` passes first.
    std::vector<std::string> receive(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        // Bytes after the last complete message stay in pending_ for the next call. A closed or
        // failed socket (recv returns 0 or less) ends the wait with the complete messages found so
        // far.
        std::vector<std::string> texts;
        const auto deadline = Clock::now() + timeout;
        while (texts.size() < count) {
            // Whole messages already buffered are taken before any new read, so a call may return
            // without reading at all.
            for (std::size_t end; texts.size() < count && (end = pending_.find('\0')) != std::string::npos;) {
                texts.push_back(pending_.substr(0, end));
                pending_.erase(0, end + 1);
            }
            if (texts.size() == count || Clock::now() >= deadline) break;
            pollfd readable{client_, POLLIN, 0};
            if (::poll(&readable, 1, remainingMs(deadline)) != 1) continue;
            char buffer[4096];
            const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        return texts;
    }

private:
    // The accept queue's length and the most it may hold.
    std::pair<unsigned, unsigned> queued() const {
        // For a listening socket, Linux reports the accept queue's current length in tcpi_unacked
        // and its backlog limit in tcpi_sacked.
        tcp_info info{};
        socklen_t length = sizeof info;
        ::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &length);
        return {info.tcpi_unacked, info.tcpi_sacked};
    }
    // Tells fillers from the client by port: an accepted connection's peer port equals the local
    // port of the filler socket that opened it.
    bool isFiller(in_port_t port) const {
        return std::any_of(fillers_.begin(), fillers_.end(), [&](int fd) {
            sockaddr_in local{};
            socklen_t length = sizeof local;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
            return local.sin_port == port;
        });
    }
    // Milliseconds left until `deadline`, never negative, in the form poll() takes. At 0, poll()
    // returns at once.
    static int remainingMs(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return static_cast<int>(std::max<long long>(left, 0));
    }

    int listener_ = -1;
    sockaddr_in address_{};
    // Kept open until destruction, so the accept queue stays full for as long as the listener
    // lives.
    std::vector<int> fillers_;
    std::vector<int> accepted_;
    int client_ = -1;
    // Received bytes not yet ended by a NUL.
    std::string pending_;
};

// Keeps the engine thread busy while it lives: what is posted meanwhile, and what the network brings,
// waits and then runs in one go, posted work first in the order posted.
class EngineThreadHold {
public:
    // The posted work sets `holding` and then blocks on `released`. Waiting here for `held` means
    // that, on return, the engine thread is inside that work and runs nothing else until the
    // destructor sets released_. The first promise lives in a shared_ptr so the work can still
    // reach it after the constructor returns.
    explicit EngineThreadHold(MixerEngineClient& client) {
        auto holding = std::make_shared<std::promise<void>>();
        auto held = holding->get_future();
        asio::post(client.executor(), [holding, released = released_.get_future().share()] {
            holding->set_value();
            released.wait();
        });
        held.wait();
    }
    ~EngineThreadHold() { released_.set_value(); }
    EngineThreadHold(const EngineThreadHold&) = delete;
    EngineThreadHold& operator=(const EngineThreadHold&) = delete;

private:
    std::promise<void> released_;
};

// Passes work on to the test's queue, refusing the first `refusals` pieces by throwing.
class RefusingQueue final : public MainQueue {
public:
    RefusingQueue(MainQueue& target, int refusals) : target_(target), refusals_(refusals) {}
    void post(Work work) override {
        // fetch_sub returns the value before the decrement. With refusals 1, the first post sees 1
        // and throws; every later post sees 0 or less and is passed through.
        if (refusals_.fetch_sub(1) > 0) throw std::runtime_error("queue refused work");
        target_.post(std::move(work));
    }
    Handle postAfter(Clock::duration delay, Work work) override { return target_.postAfter(delay, std::move(work)); }
    Clock::time_point now() const override { return target_.now(); }

private:
    MainQueue& target_;
    std::atomic<int> refusals_;
};

class MixerEngineClientTest : public ::testing::Test {
protected:
    // A state as the main queue delivered it, paired with the queue's virtual time at that moment.
    struct SeenState {
        State state;
        Clock::time_point at;
    };

    // The client's timers run on the queue's virtual clock: only advance() moves them.
    void start(std::uint16_t port, MixerEngineClient::Timing timing = fast) {
        // The last argument makes the client read time from the queue's clock, so back-off,
        // connect timeouts, get timeouts and keep-alives fall due only as advance() moves it.
        client = std::make_unique<MixerEngineClient>("127.0.0.1", port, timing, MixerEngineClient::ThreadStart{},
                                                     [this] { return queue.now(); });
        // Both streams deliver on the test's queue, so states and frames appear only when the test
        // runs it. The handles are kept in members because dropping a handle ends delivery.
        stateStream = client->states(queue, [this](State state) { seen.push_back({std::move(state), queue.now()}); });
        frameStream = client->frames(queue, [this](MixerFrame frame) { frames.push_back(std::move(frame)); });
    }

    void startConnected(MixerEngineClient::Timing timing = fast) {
        start(peer.port(), timing);
        client->connect();
        ASSERT_TRUE(waitForState(State::ready()));
        ASSERT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return p.connectionCount() == 1; }));
    }

    // Connects to a listener that holds the handshake, with neither a connect timeout nor a keep-alive
    // within a test: the client stays connecting, and nothing but readiness lets its requests out.
    void startConnectingTo(const HeldListener& held) {
        ASSERT_TRUE(held.full());
        // The 30 s connect timeout and 60 s keep-alive lie far beyond any virtual time these tests
        // advance.
        start(held.port(), {.backoffUnitSeconds = 0.05,
                            .backoffCapSeconds = 0.8,
                            .connectTimeoutSeconds = 30,
                            .keepAliveSeconds = 60});
        client->connect();
        ASSERT_TRUE(waitForState(State::connecting()));
    }

    // Returns once the engine thread has finished the work it had taken up.
    void waitForEngineThread() {
        // Posted work runs after whatever the engine thread is running now. The promise is shared
        // so that it stays alive even if this wait gives up.
        auto reached = std::make_shared<std::promise<void>>();
        auto done = reached->get_future();
        asio::post(client->executor(), [reached] { reached->set_value(); });
        ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    }

    // Returns once the engine thread has run every timer due by the virtual time now, and the work those
    // timers started without waiting for the network.
    void settle() {
        std::promise<void> settled;
        asio::post(client->executor(), [&settled, executor = client->executor()] {
            auto fence = std::make_shared<EngineTimer>(executor, EngineClock::now());
            fence->async_wait([&settled, fence, executor](const std::error_code&) {
                // Timers due together complete in one batch; a few hops let the rest of it run first.
                asio::post(executor, [&settled, executor] {
                    asio::post(executor, [&settled, executor] {
                        asio::post(executor, [&settled] { settled.set_value(); });
                    });
                });
            });
        });
        // Fails the test if the engine thread does not come round within 5 s of real time.
        ASSERT_EQ(settled.get_future().wait_for(5s), std::future_status::ready);
    }

    // Moves virtual time forward `step` at a time, letting the client and the queue catch up after each,
    // until `done` holds or `limit` of virtual time has passed. Events that wait for the network are
    // awaited in real time by the caller, not here.
    bool stepUntil(const std::function<bool()>& done, MainQueue::Clock::duration step = 10ms,
                   MainQueue::Clock::duration limit = 60s) {
        // Each step moves virtual time, lets the engine thread run what fell due, and then runs
        // what it posted to the main queue, so `done` sees the delivered states. The defaults
        // allow up to 6000 steps of 10 ms.
        for (MainQueue::Clock::duration passed{}; passed < limit; passed += step) {
            queue.advance(step);
            settle();
            queue.runPending();
            if (done()) return true;
        }
        return false;
    }

    bool waitForStates(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        // A real-time wait: runUntil runs the queue until the predicate holds or `timeout` passes.
        return queue.runUntil([&] { return seen.size() >= count; }, timeout);
    }

    bool waitForState(const State& wanted, std::size_t occurrence = 1, std::chrono::milliseconds timeout = 5s) {
        // `occurrence` counts matches from the start, so waitForState(ready, 2) waits for the
        // second ready ever seen.
        return queue.runUntil([&] { return countOf(wanted) >= occurrence; }, timeout);
    }

    std::size_t countOf(const State& wanted) const {
        return static_cast<std::size_t>(
            std::count_if(seen.begin(), seen.end(), [&](const SeenState& s) { return s.state == wanted; }));
    }

    std::vector<State> states() const {
        std::vector<State> result;
        for (const auto& s : seen) result.push_back(s.state);
        return result;
    }

    // A get's answer as the main queue delivers it; `done` once the client has answered.
    struct GetAnswer {
        std::optional<MixerFrame> frame;
        bool done = false;
    };
    std::shared_ptr<GetAnswer> ask(const std::string& path, double timeoutSeconds) {
        // The answer lives in a shared_ptr, so the callback can still write it after ask() has
        // returned.
        auto answer = std::make_shared<GetAnswer>();
        client->get(path, timeoutSeconds, queue, [answer](std::optional<MixerFrame> frame) {
            answer->frame = std::move(frame);
            answer->done = true;
        });
        return answer;
    }

    // A get answered by the peer, run through the main queue: everything the engine yielded before the
    // answer has been delivered by the time it returns.
    void fence() {
        // A fresh path for each fence, so an earlier fence's answer cannot complete this one.
        const std::string path = "/fence/" + std::to_string(++fences);
        const auto answer = ask(path, 5);
        // Waiting until the peer holds the get puts the answer after every message the peer wrote
        // before it.
        ASSERT_TRUE(peer.waitUntil([&](const LoopbackPeer& p) { return !p.messages("get " + path).empty(); }));
        peer.write(message(path, "true"));
        ASSERT_TRUE(queue.runUntil([&] { return answer->done; }));
        ASSERT_TRUE(answer->frame.has_value());
        // The answer is also streamed as a frame. Dropping it keeps fence paths out of the frame
        // lists that tests compare.
        if (!frames.empty() && frames.back().path == path) frames.pop_back();
    }

    // Requests the peer received, keep-alives left out.
    std::vector<std::string> requests() const {
        std::vector<std::string> texts;
        // rfind(prefix, 0) is a prefix test. "set /Sleep false" is the keep-alive text that the
        // keep-alive test counts.
        for (auto& m : peer.messages())
            if (m.text != "set /Sleep false" && m.text.rfind("get /fence/", 0) != 0) texts.push_back(m.text);
        return texts;
    }

    // Members are destroyed in reverse order: the streams first, then the client, and only after
    // it the peer and the queue it used.
    ManualMainQueue queue;
    LoopbackPeer peer;
    std::vector<SeenState> seen;
    std::vector<MixerFrame> frames;
    std::unique_ptr<MixerEngineClient> client;
    MixerEngineClient::Stream stateStream;
    MixerEngineClient::Stream frameStream;
    int fences = 0;
};

// MARK: Connection states

// The application prepares each thread it starts (its crash handling's alternate signal stack): the
// engine thread runs the hook it is given before anything else.
TEST(MixerEngineClientThreadTest, TheThreadStartHookRunsOnTheEngineThreadBeforeItsWork) {
    // The hook sets `started` before fulfilling its promise, and the posted work reads it. So
    // afterHook being true shows that the hook ran first, on the same thread as the work, and not
    // on the test's thread.
    std::promise<std::thread::id> hookRan;
    std::atomic<bool> started{false};
    MixerEngineClient client("127.0.0.1", 1, MixerEngineClient::Timing{}, [&] {
        started = true;
        hookRan.set_value(std::this_thread::get_id());
    });
    std::promise<std::pair<std::thread::id, bool>> workRan;
    asio::post(client.executor(), [&] { workRan.set_value({std::this_thread::get_id(), started.load()}); });
    auto hook = hookRan.get_future();
    auto work = workRan.get_future();
    ASSERT_EQ(hook.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(work.wait_for(5s), std::future_status::ready);
    const auto hookThread = hook.get();
    const auto [workThread, afterHook] = work.get();
    EXPECT_NE(hookThread, std::this_thread::get_id());
    EXPECT_EQ(hookThread, workThread);
    EXPECT_TRUE(afterHook);
}

// Default timing doubles from 0.5 s and then stays at 8 s. The largest step count still gives 8,
// so a long run of failures cannot overflow the delay.
TEST(MixerEngineClientBackoffTest, DelaysDoubleFromHalfASecondUpToEight) {
    const MixerEngineClient::Timing defaults;
    const std::vector<double> expected = {0.5, 1, 2, 4, 8, 8, 8, 8};
    for (std::size_t n = 0; n < expected.size(); ++n)
        EXPECT_EQ(MixerEngineClient::backoffDelay(static_cast<std::int64_t>(n), defaults), expected[n]) << n;
    EXPECT_EQ(MixerEngineClient::backoffDelay(std::numeric_limits<std::int64_t>::max(), defaults), 8.0);
}

TEST_F(MixerEngineClientTest, WithoutListenerWaitsAndRetriesAfterEachBackoffStep) {
    // Nothing listens on this port, so every attempt is refused at once.
    start(LoopbackPeer::unusedPort());
    client->connect();
    const int attempts = 7;
    // Each refusal arrives in real time from the network. The next connecting comes only once
    // virtual time passes the back-off step, hence two waits per attempt.
    for (int i = 1; i < attempts; ++i) {
        ASSERT_TRUE(waitForState(State::waiting("Connection refused"), i));  // the refusal comes from the network
        ASSERT_TRUE(stepUntil([&] { return countOf(State::connecting()) > static_cast<std::size_t>(i); }));
    }
    ASSERT_TRUE(waitForStates(2 * attempts));
    for (int i = 0; i < attempts; ++i) {
        EXPECT_EQ(seen[2 * i].state, State::connecting()) << i;
        EXPECT_EQ(seen[2 * i + 1].state, State::waiting("Connection refused")) << i;
    }
    // The gap from refusal i to connecting i + 1 is measured in virtual time. The upper slack
    // covers the 10 ms steps that stepUntil moves time by.
    for (int i = 0; i + 1 < attempts; ++i) {
        const double expected = MixerEngineClient::backoffDelay(i, fast);
        const double gap = secondsBetween(seen[2 * i + 1].at, seen[2 * i + 2].at);
        EXPECT_GE(gap, expected - 0.02) << "step " << i;
        EXPECT_LT(gap, expected + 0.25) << "step " << i;
    }
}

TEST_F(MixerEngineClientTest, EngineQuittingWhileReadyReportsConnectionLostAndRetriesHalfASecondLater) {
    startConnected(MixerEngineClient::Timing{});  // production timing
    // Closing the listener also ends the open connection, which gives failed("connection lost");
    // the retry is then refused.
    peer.stopListening();
    ASSERT_TRUE(waitForStates(3));
    ASSERT_TRUE(stepUntil([&] { return seen.size() >= 4; }));
    ASSERT_TRUE(waitForStates(5));
    EXPECT_EQ(states(), (std::vector<State>{State::connecting(), State::ready(), State::failed("connection lost"),
                                            State::connecting(), State::waiting("Connection refused")}));
    // seen[2] is the loss and seen[3] the retry. With production timing the first step is 0.5 s.
    const double gap = secondsBetween(seen[2].at, seen[3].at);
    EXPECT_GE(gap, 0.48);
    EXPECT_LT(gap, 0.75);
}

TEST_F(MixerEngineClientTest, ReadyResetsTheBackoffSoALossAfterFailuresRetriesAfterTheFirstStep) {
    const std::uint16_t port = LoopbackPeer::unusedPort();
    start(port, MixerEngineClient::Timing{});  // production timing
    client->connect();
    ASSERT_TRUE(waitForState(State::waiting("Connection refused")));
    ASSERT_TRUE(stepUntil([&] { return countOf(State::connecting()) == 2; }));
    ASSERT_TRUE(waitForState(State::waiting("Connection refused"), 2));
    // A listener is present now. After steps of 0.5 s and 1 s, the third attempt connects.
    LoopbackPeer engine(port);  // two failures behind: the next step would be 2 s
    ASSERT_TRUE(stepUntil([&] { return countOf(State::connecting()) == 3; }));
    ASSERT_TRUE(waitForState(State::ready()));
    ASSERT_TRUE(engine.waitUntil([](const LoopbackPeer& p) { return p.connectionCount() == 1; }));
    engine.closeConnection();
    ASSERT_TRUE(waitForState(State::failed("connection lost")));
    const auto lost = seen.back().at;
    // Had ready not reset the back-off, this retry would wait the third step of 2 s instead of 0.5
    // s.
    ASSERT_TRUE(stepUntil([&] { return countOf(State::connecting()) == 4; }));
    const double gap = secondsBetween(lost, seen.back().at);
    EXPECT_GE(gap, 0.48);
    EXPECT_LT(gap, 0.75);
}

TEST_F(MixerEngineClientTest, ResetWhileReadyReportsTheTransportTextThenConnectionLostAndBacksOffTwice) {
    startConnected();
    // A reset gives two failure reports: the transport's text, then the loss.
    peer.resetConnection();
    ASSERT_TRUE(waitForStates(4));
    ASSERT_TRUE(stepUntil([&] { return seen.size() >= 5; }));
    ASSERT_TRUE(waitForState(State::ready(), 2));
    EXPECT_EQ(states(),
              (std::vector<State>{State::connecting(), State::ready(), State::failed("Connection reset by peer"),
                                  State::failed("connection lost"), State::connecting(), State::ready()}));
    // The second report advanced the back-off: the retry waits the second step, not the first.
    const double gap = secondsBetween(seen[3].at, seen[4].at);
    EXPECT_GE(gap, MixerEngineClient::backoffDelay(1, fast) - 0.02);
    EXPECT_LT(gap, MixerEngineClient::backoffDelay(1, fast) + 0.25);
}

TEST_F(MixerEngineClientTest, DisconnectReportsCancelledAndNothingAfterUntilTheNextConnect) {
    startConnected();
    // After cancelled, no retry and no loss report follow, even across 10 s of virtual time.
    client->disconnect();
    ASSERT_TRUE(waitForState(State::cancelled()));
    EXPECT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return !p.latestConnectionOpen(); }));
    // Many back-off steps' worth of time: no retry, no "connection lost".
    EXPECT_FALSE(stepUntil([&] { return seen.size() > 3; }, 100ms, 10s));
    EXPECT_EQ(states(), (std::vector<State>{State::connecting(), State::ready(), State::cancelled()}));
    EXPECT_EQ(peer.connectionCount(), 1);

    client->connect();
    ASSERT_TRUE(waitForState(State::ready(), 2));
    EXPECT_EQ(states(), (std::vector<State>{State::connecting(), State::ready(), State::cancelled(),
                                            State::connecting(), State::ready()}));
    EXPECT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return p.connectionCount() == 2; }));
}

TEST_F(MixerEngineClientTest, ConnectAfterDisconnectStartsAgainWithTheFirstBackoffStep) {
    const MixerEngineClient::Timing slower{
        .backoffUnitSeconds = 0.1, .backoffCapSeconds = 1.6, .connectTimeoutSeconds = 3.0, .keepAliveSeconds = 3.0};
    // With `slower` the steps are 0.1, 0.2 and 0.4 s. The three refusals use up the first two.
    start(LoopbackPeer::unusedPort(), slower);
    client->connect();
    for (std::size_t i = 1; i < 3; ++i) {
        ASSERT_TRUE(waitForState(State::waiting("Connection refused"), i));
        ASSERT_TRUE(stepUntil([&] { return countOf(State::connecting()) > i; }));
    }
    ASSERT_TRUE(waitForState(State::waiting("Connection refused"), 3));
    // Disconnect and connect back to back: cancelled is reported, and the fresh attempt starts
    // again from step 0.
    client->disconnect();
    client->connect();
    ASSERT_TRUE(waitForState(State::cancelled()));
    // Position of cancelled in `seen`. The states after it belong to the new connect.
    const std::size_t cancelled = static_cast<std::size_t>(
        std::find_if(seen.begin(), seen.end(), [](const SeenState& s) { return s.state == State::cancelled(); }) -
        seen.begin());
    ASSERT_TRUE(waitForStates(cancelled + 3));
    ASSERT_TRUE(stepUntil([&] { return seen.size() >= cancelled + 4; }));
    EXPECT_EQ(seen[cancelled + 1].state, State::connecting());
    EXPECT_EQ(seen[cancelled + 2].state, State::waiting("Connection refused"));
    EXPECT_EQ(seen[cancelled + 3].state, State::connecting());
    // Step 0 is 0.1 s. A gap of 0.4 s would show that the old back-off had carried over.
    const double gap = secondsBetween(seen[cancelled + 2].at, seen[cancelled + 3].at);
    EXPECT_GE(gap, 0.08);
    EXPECT_LT(gap, 0.35);  // the fourth step would be 0.8 s
}

TEST_F(MixerEngineClientTest, DisconnectAndConnectBackToBackWhileReadyReportNoLoss) {
    // A back-off this long outlasts the test: every prompt ready shows that none was taken.
    startConnected(
        {.backoffUnitSeconds = 30, .backoffCapSeconds = 30, .connectTimeoutSeconds = 3.0, .keepAliveSeconds = 3.0});
    std::vector<State> expected{State::connecting(), State::ready()};
    for (int i = 0; i < 20; ++i) {
        // The read this disconnect() ends usually completes after connect() has run, when no disconnect
        // is requested any more.
        client->disconnect();
        client->connect();
        expected.insert(expected.end(), {State::cancelled(), State::connecting(), State::ready()});
        ASSERT_TRUE(waitForState(State::ready(), static_cast<std::size_t>(i) + 2))
            << "round " << i << ": " << states().back();
    }
    fence();
    EXPECT_EQ(states(), expected);
    // The first connection plus one per round.
    EXPECT_EQ(peer.connectionCount(), 21);
}

// The client ends a connection itself when too much waits unsent; its reader notices only later. A
// disconnect() that comes in between is the last word on that connection.
TEST_F(MixerEngineClientTest, DisconnectRightAfterTheClientEndedTheConnectionItselfReportsNothingMoreOfIt) {
    const State stopped = State::failed("engine stopped reading requests");
    struct Case {
        const char* name;
        bool connectAgain;
        std::vector<State> expected;
    };
    const std::vector<Case> cases = {
        {"disconnect", false, {State::connecting(), State::ready(), stopped, State::cancelled()}},
        {"disconnect, connect",
         true,
         {State::connecting(), State::ready(), stopped, State::cancelled(), State::connecting(), State::ready()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new client and no recorded states.
        client.reset();
        seen.clear();
        start(peer.port());
        client->connect();
        ASSERT_TRUE(waitForState(State::ready()));
        {
            // One request past the cap, and the disconnect, reach the engine thread before the reader's end.
            EngineThreadHold hold(*client);
            // The payload alone equals the cap, so together with "set /bulk " and its NUL the
            // unsent bytes pass it and the client ends the connection as `stopped`.
            client->send(MixerRequest::setRaw("/bulk", std::string(MixerEngineClient::maximumUnsentBytes, 'x')));
            client->disconnect();
            if (c.connectAgain) client->connect();
        }
        // First the expected reports, in 10 ms steps for up to 5 s. Then 100 ms steps for 5 s more
        // show that no loss or retry follows cancelled.
        ASSERT_TRUE(stepUntil([&] { return seen.size() >= c.expected.size(); }, 10ms, 5s));
        // Many back-off steps' worth of time: nothing more.
        EXPECT_FALSE(stepUntil([&] { return seen.size() > c.expected.size(); }, 100ms, 5s));
        EXPECT_EQ(states(), c.expected);
    }
}

TEST_F(MixerEngineClientTest, ConnectWhileReadyKeepsTheConnection) {
    startConnected();
    // A connect while ready keeps the open connection. The fence lets any state it caused arrive
    // before the check.
    client->connect();
    fence();
    EXPECT_EQ(states(), (std::vector<State>{State::connecting(), State::ready()}));
    EXPECT_EQ(peer.connectionCount(), 1);
}

TEST_F(MixerEngineClientTest, ConnectTimeoutGivesFailedAndBacksOff) {
    // A listener whose backlog is full never completes the handshake; with a 0.2 s connect timeout the
    // attempt fails instead of hanging.
    HeldListener held;
    ASSERT_TRUE(held.full());
    // The 0.2 s connect timeout falls due long before any SYN retry could reach the held queue.
    start(
        held.port(),
        {.backoffUnitSeconds = 0.05, .backoffCapSeconds = 0.8, .connectTimeoutSeconds = 0.2, .keepAliveSeconds = 3.0});
    client->connect();
    ASSERT_TRUE(waitForStates(1));
    // The first step brings the timeout's failure, and the next stepping brings the retry after
    // the first back-off step.
    ASSERT_TRUE(stepUntil([&] { return seen.size() >= 2; }));
    ASSERT_TRUE(stepUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen[0].state, State::connecting());
    EXPECT_EQ(seen[1].state, State::failed("Connection timed out"));
    EXPECT_GE(secondsBetween(seen[0].at, seen[1].at), 0.18);
    EXPECT_EQ(seen[2].state, State::connecting());
    // Destroys the client before `held`, a local that would otherwise be destroyed while the
    // member client still lives.
    client.reset();
}

TEST_F(MixerEngineClientTest, ConnectThatFinishesInThePollWhereItsTimeoutExpiresIsKept) {
    HeldListener held;
    ASSERT_TRUE(held.full());
    start(held.port(),
          {.backoffUnitSeconds = 0.05, .backoffCapSeconds = 0.8, .connectTimeoutSeconds = 0.2, .keepAliveSeconds = 60});
    client->connect();
    ASSERT_TRUE(waitForState(State::connecting()));
    {
        // The timeout falls due and the handshake completes while the engine thread looks away: it then
        // finds both at once.
        EngineThreadHold hold(*client);
        // 300 ms is past the 0.2 s timeout, and the accept completes the handshake during the same
        // hold.
        queue.advance(300ms);
        ASSERT_TRUE(held.acceptClient());
    }
    ASSERT_TRUE(waitForStates(2));
    // No failed state follows within 200 ms of virtual time: the finished handshake is kept
    // although the timeout had expired.
    EXPECT_FALSE(stepUntil([&] { return seen.size() > 2; }, 10ms, 200ms));
    EXPECT_EQ(states(), (std::vector<State>{State::connecting(), State::ready()}));
    client->send(MixerRequest::setRaw("/after", "1"));
    // The request reaching the held listener shows that the kept connection is the one in use.
    EXPECT_EQ(held.receive(1, 2s), (std::vector<std::string>{"set /after 1"}));
    client.reset();
}

// MARK: Framing

TEST_F(MixerEngineClientTest, TwoMessagesInOneRead) {
    startConnected();
    // Numbers arrive as doubles, so 1 reads as 1.0. "two" is a JSON string.
    peer.write(message("/a", "1") + message("/b", "\"two\""));
    fence();
    EXPECT_EQ(frames, (std::vector<MixerFrame>{{"/a", 1.0}, {"/b", "two"}}));
}

TEST_F(MixerEngineClientTest, MessageSplitOverThreeReadsAndEmptyMessageBetweenNuls) {
    startConnected();
    // Three writes 30 ms apart split the first message across reads. The second NUL ends an empty
    // message that yields nothing, and a message with no data gives null data.
    peer.writeInParts({R"({"path":"/a",)", R"("data":)", "1}\0\0"s + R"({"path":"/b"})" + '\0'}, 30ms);
    fence();
    EXPECT_EQ(frames, (std::vector<MixerFrame>{{"/a", 1.0}, {"/b", nullptr}}));
}

TEST_F(MixerEngineClientTest, MessagesThatGiveNoFrameAreDropped) {
    startConnected();
    // Not JSON, an array, an object without a path, a bare string, and an object with data but no
    // path: none of these yields a frame, and the connection stays ready.
    peer.write("not json\0[1]\0{}\0\"/a\"\0{\"data\":1}\0"s + message("/ok", "null"));
    fence();
    EXPECT_EQ(frames, (std::vector<MixerFrame>{{"/ok", nullptr}}));
    EXPECT_EQ(states().back(), State::ready());
}

// Counts the work posted through it, which runs on the test's queue.
class CountingQueue final : public MainQueue {
public:
    explicit CountingQueue(MainQueue& target) : target_(target) {}
    void post(Work work) override {
        ++posts;
        target_.post(std::move(work));
    }
    Handle postAfter(Clock::duration delay, Work work) override { return target_.postAfter(delay, std::move(work)); }
    Clock::time_point now() const override { return target_.now(); }

    // Atomic, because posts come from the engine thread while the test reads the count.
    std::atomic<int> posts = 0;

private:
    MainQueue& target_;
};

TEST_F(MixerEngineClientTest, FramesOfOneReadCrossToTheMainQueueTogetherOneCallEachInOrder) {
    startConnected();
    CountingQueue counting(queue);
    std::vector<std::string> paths;
    frameStream = client->frames(counting, [&](MixerFrame frame) { paths.push_back(frame.path); });
    fence();  // the new stream is in place
    paths.clear();
    const int postsBefore = counting.posts;
    std::string burst;
    std::vector<std::string> sent;
    for (int i = 0; i < 12; ++i) {
        sent.push_back("/m/" + std::to_string(i));
        burst += message(sent.back(), std::to_string(-i));
    }
    peer.write(burst);  // a few hundred bytes in one write: one read on loopback
    ASSERT_TRUE(queue.runUntil([&] { return paths.size() == sent.size(); }));
    EXPECT_EQ(paths, sent);
    // All twelve frames of the read crossed in a single post, then were delivered one call each,
    // in order.
    EXPECT_EQ(counting.posts - postsBefore, 1);
}

TEST_F(MixerEngineClientTest, GetAnsweredAmidAReadCompletesAfterTheFramesBeforeItsAnswerAndBeforeTheRest) {
    startConnected();
    CountingQueue counting(queue);
    std::vector<std::string> events;
    frameStream = client->frames(counting, [&](MixerFrame frame) { events.push_back("frame " + frame.path); });
    fence();
    events.clear();
    // A 30 s timeout, so only the peer's frame can answer it here.
    client->get("/x", 30, counting, [&](std::optional<MixerFrame> frame) {
        events.push_back(frame ? "get " + frame->path : "get nothing");
    });
    ASSERT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return !p.messages("get /x").empty(); }));
    const int postsBefore = counting.posts;
    peer.write(message("/a", "1") + message("/x", "2") + message("/b", "3"));
    // The engine thread has posted the frames before the answer and the answer, and finishes the read
    // before the queue runs: a later frame may not join work posted before the answer.
    ASSERT_TRUE(peer.waitUntil([&](const LoopbackPeer&) { return counting.posts - postsBefore >= 2; }));
    // Once this returns, the whole read has been split into posts, and the queue runs them in
    // posting order.
    waitForEngineThread();
    ASSERT_TRUE(queue.runUntil([&] { return events.size() == 4; }));
    // The answer is streamed first and then completes the get. /b is posted after the answer
    // rather than joining the work posted before it.
    EXPECT_EQ(events, (std::vector<std::string>{"frame /a", "frame /x", "get /x", "frame /b"}));
}

TEST_F(MixerEngineClientTest, StreamDroppedWhileFramesOfOneReadAreDeliveredGetsNoneOfTheRest) {
    startConnected();
    std::vector<std::string> paths;
    frameStream = client->frames(queue, [&](MixerFrame frame) {
        paths.push_back(frame.path);
        // Dropping the stream inside its own callback stops the rest of the same batch.
        if (frame.path == "/2") frameStream.reset();
    });
    fence();
    paths.clear();
    peer.write(message("/1", "1") + message("/2", "2") + message("/3", "3") + message("/4", "4"));
    fence();
    EXPECT_EQ(paths, (std::vector<std::string>{"/1", "/2"}));
}

TEST_F(MixerEngineClientTest, UnterminatedMessageOverEightMebibytesIsDiscardedAndTheNextOneArrives) {
    startConnected();
    // The run of x after /before has no NUL and passes maximumUnterminatedBytes, so it is
    // discarded. The NUL after "tail" ends that discarded message, and /after parses normally.
    peer.write(message("/before", "1") + std::string(MixerMessageBuffer::maximumUnterminatedBytes + 1024, 'x'));
    peer.write("tail"s + '\0' + message("/after", "2"));
    fence();
    EXPECT_EQ(frames, (std::vector<MixerFrame>{{"/before", 1.0}, {"/after", 2.0}}));
}

// MARK: get

TEST_F(MixerEngineClientTest, GetIsAnsweredByTheExactPathAndTheFrameIsAlsoStreamed) {
    startConnected();
    const auto answer = ask("/devices", 5);
    ASSERT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return !p.messages("get /devices").empty(); }));
    // "/devices/", with its trailing slash, does not match "/devices": the get stays open and the
    // frame is only streamed.
    peer.write(message("/devices/", "1"));
    fence();
    EXPECT_FALSE(answer->done);
    peer.write(message("/devices", R"({"children":{"0":{}}})"));
    ASSERT_TRUE(queue.runUntil([&] { return answer->done; }));
    const MixerFrame expected{"/devices",
                              JSONValue::Object{{"children", JSONValue::Object{{"0", JSONValue::Object{}}}}}};
    EXPECT_EQ(answer->frame, expected);
    // Both frames are streamed in arrival order, the answer included.
    EXPECT_EQ(frames, (std::vector<MixerFrame>{{"/devices/", 1.0}, expected}));
}

TEST_F(MixerEngineClientTest, OneFrameAnswersOneGet) {
    startConnected();
    std::vector<std::optional<MixerFrame>> answers;
    // Two gets on one path, 0.3 s each; the peer receives two requests.
    for (int i = 0; i < 2; ++i)
        client->get("/x", 0.3, queue, [&](std::optional<MixerFrame> frame) { answers.push_back(std::move(frame)); });
    ASSERT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return p.messages("get /x").size() == 2; }));
    peer.write(message("/x", "1"));
    ASSERT_TRUE(queue.runUntil([&] { return answers.size() == 1; }));
    // The second get must wait out its 0.3 s of virtual time, since the single frame went to the
    // first.
    ASSERT_TRUE(stepUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0], (MixerFrame{"/x", 1.0}));
    EXPECT_EQ(answers[1], std::nullopt);  // the second timed out
}

TEST_F(MixerEngineClientTest, UnansweredGetTimesOutAndALateFrameIsOnlyStreamed) {
    startConnected();
    const auto asked = queue.now();
    const auto answer = ask("/slow", 0.2);
    ASSERT_TRUE(stepUntil([&] { return answer->done; }));
    // Completed only after 0.2 s of virtual time.
    EXPECT_GE(secondsBetween(asked, queue.now()), 0.2);
    EXPECT_EQ(answer->frame, std::nullopt);
    // After the timeout the frame has no get left to answer, so it is only streamed.
    peer.write(message("/slow", "1"));
    fence();
    EXPECT_EQ(frames, (std::vector<MixerFrame>{{"/slow", 1.0}}));
}

TEST_F(MixerEngineClientTest, GetWithoutConnectionReturnsNoFrameAtOnceAndWritesNothing) {
    start(peer.port());
    const auto asked = Clock::now();
    // Not connected: the get completes empty at once, within a second of real time rather than
    // after 30 s.
    const auto answer = ask("/devices", 30);
    ASSERT_TRUE(queue.runUntil([&] { return answer->done; }));
    EXPECT_LT(secondsBetween(asked, Clock::now()), 1.0);
    EXPECT_EQ(answer->frame, std::nullopt);
    client->send(MixerRequest::setRaw("/early", "1"));  // also written nowhere
    client->connect();
    ASSERT_TRUE(waitForState(State::ready()));
    fence();
    // Neither the early get nor the early send was kept for the later connection.
    EXPECT_TRUE(requests().empty());
}

TEST_F(MixerEngineClientTest, TeardownCompletesWaitingGetsEmpty) {
    startConnected();
    std::vector<std::optional<MixerFrame>> answers;
    for (const char* path : {"/a", "/b"})
        client->get(path, 30, queue, [&](std::optional<MixerFrame> frame) { answers.push_back(std::move(frame)); });
    ASSERT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return p.messages().size() == 2; }));
    // Closing completes both 30 s gets empty within 2 s of real time.
    const auto closed = Clock::now();
    peer.closeConnection();
    ASSERT_TRUE(queue.runUntil([&] { return answers.size() == 2; }));
    EXPECT_LT(secondsBetween(closed, Clock::now()), 2.0);
    EXPECT_EQ(answers, (std::vector<std::optional<MixerFrame>>{std::nullopt, std::nullopt}));
}

TEST_F(MixerEngineClientTest, RefusalIsNeverStreamedAndAnswersAWaitingGetWithNothingAtOnce) {
    startConnected();
    struct Case {
        const char* name;
        std::string message;
        std::optional<MixerFrame> answer;  // also what is streamed
    };
    // A truthy "error" (true or 1) marks a refusal: the waiting get gets nothing at once and
    // nothing is streamed. A false or zero "error", or none at all, leaves an ordinary frame.
    const std::vector<Case> cases = {
        {"refusal", R"({"path":"/p","error":true,"data":"unknown path"})", std::nullopt},
        {"refusal read leniently", R"({"path":"/p","error":1,"data":0})", std::nullopt},
        {"refusal without data", R"({"path":"/p","error":true})", std::nullopt},
        {"error false", R"({"path":"/p","error":false,"data":-12})", MixerFrame{"/p", -12.0}},
        {"error zero", R"({"path":"/p","error":0,"data":true})", MixerFrame{"/p", true}},
        {"no error", R"({"path":"/p","data":"x"})", MixerFrame{"/p", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frames.clear();
        std::optional<std::optional<MixerFrame>> answer;
        // Long enough that only the message itself can answer within the wait below.
        client->get("/p", 30, queue, [&](std::optional<MixerFrame> frame) { answer = std::move(frame); });
        ASSERT_TRUE(peer.waitUntil([&](const LoopbackPeer& p) { return !p.messages("get /p").empty(); }));
        // The case texts carry no NUL, so one is appended here.
        peer.write(c.message + '\0');
        ASSERT_TRUE(queue.runUntil([&] { return answer.has_value(); }, 5s));
        EXPECT_EQ(*answer, c.answer);
        fence();
        EXPECT_EQ(frames, c.answer ? std::vector<MixerFrame>{*c.answer} : std::vector<MixerFrame>{});
    }
}

asio::awaitable<void> getFromEngineThread(MixerEngineClient& client, std::string path, double timeout,
                                          std::promise<std::pair<std::optional<MixerFrame>, std::thread::id>>& out) {
    // Runs on the engine thread; the recorded thread id shows where the coroutine resumed.
    std::optional<MixerFrame> frame = co_await client.asyncGet(std::move(path), timeout);
    out.set_value({std::move(frame), std::this_thread::get_id()});
}

TEST_F(MixerEngineClientTest, CoroutineOnTheEngineThreadAwaitsGet) {
    startConnected();
    std::promise<std::pair<std::optional<MixerFrame>, std::thread::id>> answered;
    // asyncGet is awaited inside a coroutine spawned on the client's executor, with a 5 s timeout
    // that the peer's answer beats.
    asio::co_spawn(client->executor(), getFromEngineThread(*client, "/devices", 5, answered), asio::detached);
    ASSERT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return !p.messages("get /devices").empty(); }));
    peer.write(message("/devices", "1"));
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    const auto [frame, thread] = future.get();
    EXPECT_EQ(frame, (MixerFrame{"/devices", 1.0}));
    EXPECT_NE(thread, std::this_thread::get_id());

    std::promise<std::pair<std::optional<MixerFrame>, std::thread::id>> torn;
    asio::co_spawn(client->executor(), getFromEngineThread(*client, "/never", 30, torn), asio::detached);
    ASSERT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return !p.messages("get /never").empty(); }));
    // disconnect() ends the pending asyncGet with nothing, long before its 30 s timeout.
    client->disconnect();
    auto tornFuture = torn.get_future();
    ASSERT_EQ(tornFuture.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(tornFuture.get().first, std::nullopt);
}

// MARK: send

TEST_F(MixerEngineClientTest, SendWritesEachWireStringWithOneNulInCallOrder) {
    startConnected();
    std::vector<MixerRequest> sent = {MixerRequest::subscribe("/devices/0/outputs/22/CRMonitorLevel"),
                                      MixerRequest::setProperty("/devices/0/outputs/22/Mute", "true"),
                                      MixerRequest::setRaw("/x", "-12.00"), MixerRequest::get("/devices")};
    // 200 more sets after the four varied requests, so the order is checked across many writes.
    for (int i = 0; i < 200; ++i) sent.push_back(MixerRequest::setRaw("/n", std::to_string(i)));
    std::vector<std::string> expected;
    for (const auto& request : sent) {
        client->send(request);
        // wireString() is the text the peer should receive for each request, without the NUL.
        expected.push_back(request.wireString());
    }
    ASSERT_TRUE(peer.waitUntil([&](const LoopbackPeer& p) { return p.messages().size() >= expected.size(); }));
    EXPECT_EQ(requests(), expected);
}

TEST_F(MixerEngineClientTest, RequestsSentWhileConnectingGoOutOnceReadyEachOnceInCallOrder) {
    // The handshake is held, so requests sent now must wait for the connection.
    HeldListener held;
    ASSERT_NO_FATAL_FAILURE(startConnectingTo(held));

    std::vector<std::string> expected;
    const auto send = [&](const MixerRequest& request) {
        client->send(request);
        expected.push_back(request.wireString());
    };
    send(MixerRequest::subscribe("/devices/0/outputs/22/CRMonitorLevel"));
    send(MixerRequest::setProperty("/devices/0/outputs/22/Mute", "true"));
    for (int i = 0; i < 100; ++i) send(MixerRequest::setRaw("/n", std::to_string(i)));
    // A get that may not wait: its empty answer shows the engine thread took every request above while
    // the handshake was still held. Its own request waits with them.
    bool answered = false;
    // A timeout of 0 completes the get empty without waiting, yet its request still joins the
    // queue.
    client->get("/last", 0, queue, [&](std::optional<MixerFrame> frame) {
        EXPECT_EQ(frame, std::nullopt);
        answered = true;
    });
    expected.push_back("get /last");
    ASSERT_TRUE(queue.runUntil([&] { return answered; }));
    EXPECT_EQ(states(), (std::vector<State>{State::connecting()}));

    ASSERT_TRUE(held.acceptClient());
    // Once the listener accepts, every queued request arrives exactly once, in call order.
    EXPECT_EQ(held.receive(expected.size()), expected);
    ASSERT_TRUE(waitForState(State::ready()));
    // Nothing of the queue goes out a second time before a request sent now.
    client->send(MixerRequest::setRaw("/after", "1"));
    // /after arrives next, showing that no queued request was written a second time.
    EXPECT_EQ(held.receive(1), (std::vector<std::string>{"set /after 1"}));
    EXPECT_EQ(states(), (std::vector<State>{State::connecting(), State::ready()}));
}

TEST_F(MixerEngineClientTest, RequestsHoldingNulAreNeverWritten) {
    std::vector<std::string> logged;
    // Collects the client's log lines for the rest of this test.
    SystemLog::Capture capture([&](std::string_view line) { logged.emplace_back(line); });
    startConnected();
    // A NUL in a set path, a property value, a subscription path, a get path and an asyncGet path:
    // each is refused and logged, and none of it is written.
    client->send(MixerRequest::setRaw("/a\0get /evil"s, "1"));
    client->send(MixerRequest::setProperty("/b", "1\0set /x 2"s));
    client->send(MixerRequest::subscribe("\0"s));
    const auto answer = ask("/c\0get /evil"s, 30);
    // The NUL get completes empty at once, not after its 30 s.
    ASSERT_TRUE(queue.runUntil([&] { return answer->done; }, 1s));
    EXPECT_EQ(answer->frame, std::nullopt);

    std::promise<std::pair<std::optional<MixerFrame>, std::thread::id>> awaited;
    asio::co_spawn(client->executor(), getFromEngineThread(*client, "/d\0"s, 30, awaited), asio::detached);
    auto future = awaited.get_future();
    ASSERT_EQ(future.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(future.get().first, std::nullopt);

    client->send(MixerRequest::setRaw("/fine", "1"));
    fence();
    EXPECT_EQ(requests(), (std::vector<std::string>{"set /fine 1"}));
    // Five refusals, one line each. The lines name NUL in words and hold no NUL byte.
    ASSERT_EQ(logged.size(), 5u);
    for (const auto& line : logged) {
        EXPECT_NE(line.find("NUL"), std::string::npos) << line;
        EXPECT_EQ(line.find('\0'), std::string::npos);
    }
}

// MARK: Unsent requests

TEST_F(MixerEngineClientTest, EngineThatStopsReadingFailsTheConnectionAndTheClientReconnects) {
    startConnected();
    peer.stopReading();
    // The socket buffers take a few MiB before anything waits in the client; 64 MiB is far past them.
    const State stopped = State::failed("engine stopped reading requests");
    // 64 KiB per request, at most 1024 of them. The loop stops as soon as `stopped` shows, and
    // runPending() delivers states so that countOf() can see it.
    const std::string bulk(64 * 1024, 'x');
    for (int i = 0; i < 1024 && countOf(stopped) == 0; ++i) {
        client->send(MixerRequest::setRaw("/bulk", bulk));
        queue.runPending();
    }
    ASSERT_TRUE(waitForStates(4));
    ASSERT_TRUE(stepUntil([&] { return seen.size() >= 5; }));
    ASSERT_TRUE(waitForState(State::ready(), 2));
    // After `stopped`, the reader reports the loss, and the client reconnects after back-off.
    EXPECT_EQ(states(), (std::vector<State>{State::connecting(), State::ready(), stopped,
                                            State::failed("connection lost"), State::connecting(), State::ready()}));
    ASSERT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return p.connectionCount() == 2; }));
    fence();  // the new connection is served
}

TEST_F(MixerEngineClientTest, RequestsQueuedWhileConnectingFailTheConnectionOnlyPastTheCap) {
    HeldListener held;
    ASSERT_NO_FATAL_FAILURE(startConnectingTo(held));
    const std::string get = "get /mark";
    // "set /bulk " + value + NUL, then the get and its NUL: exactly the cap.
    const std::size_t value =
        MixerEngineClient::maximumUnsentBytes - std::string("set /bulk ").size() - 1 - (get.size() + 1);
    // The set goes out as "set /bulk " (10 characters), the value and a NUL; the get as "get
    // /mark" (9 characters) and a NUL. Together they come to exactly maximumUnsentBytes.
    client->send(MixerRequest::setRaw("/bulk", std::string(value, 'x')));
    // A get that may not wait: its answer shows the engine thread has queued both requests.
    bool answered = false;
    client->get("/mark", 0, queue, [&](std::optional<MixerFrame>) { answered = true; });
    ASSERT_TRUE(queue.runUntil([&] { return answered; }));
    // Exactly at the cap, the connection is kept.
    EXPECT_EQ(states(), (std::vector<State>{State::connecting()}));

    // Any further request goes past the cap and fails the connection, even while it is still
    // connecting.
    client->send(MixerRequest::setRaw("/n", "1"));
    ASSERT_TRUE(waitForStates(2));
    ASSERT_TRUE(stepUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(states(), (std::vector<State>{State::connecting(), State::failed("engine stopped reading requests"),
                                            State::connecting()}));
    // Destroys the client before `held`, a local.
    client.reset();
}

// MARK: Failures of the client's own work

TEST_F(MixerEngineClientTest, ConnectLoopThatFailsReportsFailedAndTriesAgainAfterTheFirstStep) {
    std::vector<std::string> logged;
    SystemLog::Capture capture([&](std::string_view line) { logged.emplace_back(line); });
    start(peer.port());
    // Yielding `connecting` throws out of the loop once.
    RefusingQueue refusing(queue, 1);
    // Replaces the fixture's states stream, so states now reach `seen` through the refusing queue.
    stateStream = client->states(refusing, [this](State state) { seen.push_back({std::move(state), queue.now()}); });
    client->connect();
    ASSERT_TRUE(waitForState(State::failed("queue refused work")));
    ASSERT_TRUE(stepUntil([&] { return countOf(State::connecting()) == 1; }, 10ms, 5s));
    ASSERT_TRUE(waitForState(State::ready()));
    // The refused connecting never arrives. The loop reports the exception's text as failed and
    // retries after step 0.
    EXPECT_EQ(states(), (std::vector<State>{State::failed("queue refused work"), State::connecting(), State::ready()}));
    const double gap = secondsBetween(seen[0].at, seen[1].at);
    EXPECT_GE(gap, MixerEngineClient::backoffDelay(0, fast) - 0.02);
    EXPECT_LT(gap, MixerEngineClient::backoffDelay(0, fast) + 0.25);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("queue refused work"), std::string::npos) << logged[0];
}

TEST_F(MixerEngineClientTest, WorkThatThrowsOnTheEngineThreadIsLoggedOnceAndTheClientCarriesOn) {
    std::vector<std::string> logged;
    SystemLog::Capture capture([&](std::string_view line) { logged.emplace_back(line); });
    startConnected();
    // Three handlers that throw on the engine thread; a single log line is expected for all three.
    for (int i = 0; i < 3; ++i) asio::post(client->executor(), [] { throw std::runtime_error("work failed"); });
    client->send(MixerRequest::setRaw("/after", "1"));
    fence();
    // The client keeps sending and stays ready.
    EXPECT_EQ(requests(), (std::vector<std::string>{"set /after 1"}));
    EXPECT_EQ(states(), (std::vector<State>{State::connecting(), State::ready()}));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("work failed"), std::string::npos) << logged[0];
}

// MARK: Keep-alive

TEST_F(MixerEngineClientTest, KeepAliveEveryIntervalWhileReadyAndNotCarriedIntoTheNextConnection) {
    // Keep-alives every 0.15 s, far shorter than anything else in this timing.
    const MixerEngineClient::Timing keepAlive{
        .backoffUnitSeconds = 0.05, .backoffCapSeconds = 0.8, .connectTimeoutSeconds = 3.0, .keepAliveSeconds = 0.15};
    startConnected(keepAlive);
    const auto keepAlivesOn = [this](int number) {
        int count = 0;
        // Counts the keep-alives that went out on one connection number.
        for (auto& m : peer.messages("set /Sleep false")) count += m.connection == number;
        return count;
    };
    // The virtual instant each keep-alive of a connection went out: a fence after every step shows
    // whether the peer has it.
    const auto timesOfKeepAlives = [&](int number) {
        std::vector<Clock::time_point> times;
        // Each step fences, so the peer already holds any keep-alive that fell due. Each new one
        // is stamped with the step's virtual time, accurate to the 10 ms step.
        stepUntil([&] {
            fence();
            for (int seenCount = keepAlivesOn(number); static_cast<int>(times.size()) < seenCount;)
                times.push_back(queue.now());
            return times.size() >= 4;
        });
        return times;
    };
    const std::vector<Clock::time_point> first = timesOfKeepAlives(1);
    ASSERT_EQ(first.size(), 4u);
    // Ends the first connection; the second connection's keep-alives must start afresh.
    peer.closeConnection();
    ASSERT_TRUE(waitForState(State::failed("connection lost")));
    ASSERT_TRUE(stepUntil([&] { return countOf(State::connecting()) == 2; }));
    ASSERT_TRUE(waitForState(State::ready(), 2));
    const auto secondReady = seen.back().at;
    const std::vector<Clock::time_point> second = timesOfKeepAlives(2);
    ASSERT_EQ(second.size(), 4u);

    // The first keep-alive comes one interval after the second ready, allowing 0.02 s of slack.
    EXPECT_GE(secondsBetween(secondReady, second.front()), 0.15 - 0.02);
    for (std::size_t i = 1; i < second.size(); ++i) {
        const double gap = secondsBetween(second[i - 1], second[i]);
        EXPECT_GE(gap, 0.15 - 0.03) << i;  // a keep-alive left over from the first connection would halve this
        EXPECT_LT(gap, 0.15 + 0.2) << i;
    }
    client->disconnect();
    // After disconnect(), the connection closes as well.
    ASSERT_TRUE(waitForState(State::cancelled()));
    EXPECT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return !p.latestConnectionOpen(); }));
}

// MARK: Streams

TEST_F(MixerEngineClientTest, DroppedOrReplacedStreamsReceiveNothingMore) {
    startConnected();
    peer.write(message("/one", "1"));
    fence();
    // Dropping the frames handle stops delivery.
    frameStream.reset();
    peer.write(message("/two", "2"));
    fence();
    EXPECT_EQ(frames, (std::vector<MixerFrame>{{"/one", 1.0}}));

    std::vector<MixerFrame> replaced, replacement;
    auto first = client->frames(queue, [&](MixerFrame frame) { replaced.push_back(std::move(frame)); });
    // A second frames() call replaces the first, even while the first handle still lives.
    auto second = client->frames(queue, [&](MixerFrame frame) { replacement.push_back(std::move(frame)); });
    peer.write(message("/three", "3"));
    fence();
    EXPECT_TRUE(replaced.empty());
    EXPECT_EQ(replacement.front(), (MixerFrame{"/three", 3.0}));
}

TEST_F(MixerEngineClientTest, NewStatesStreamDoesNotReplayTheCurrentState) {
    startConnected();
    std::vector<State> later;
    // The new stream sees only later states: cancelled, but not the ready before it.
    stateStream = client->states(queue, [&](State state) { later.push_back(std::move(state)); });
    client->disconnect();
    ASSERT_TRUE(queue.runUntil([&] { return !later.empty(); }));
    EXPECT_EQ(later, (std::vector<State>{State::cancelled()}));
}

// MARK: Destruction

TEST_F(MixerEngineClientTest, DestroyingABusyClientIsClean) {
    startConnected();
    bool completed = false;
    client->get("/pending", 30, queue, [&](std::optional<MixerFrame>) { completed = true; });
    std::promise<std::pair<std::optional<MixerFrame>, std::thread::id>> never;
    asio::co_spawn(client->executor(), getFromEngineThread(*client, "/pending", 30, never), asio::detached);
    ASSERT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return p.messages("get /pending").size() == 2; }));
    // A complete frame followed by 1000 bytes with no NUL, so the client holds a partial message
    // when it is destroyed.
    peer.write(message("/meters/0/MeterLevel/value", "-40") + std::string(1000, 'x'));
    // lifetime() expires exactly when reset() destroys the client, which shows that destruction
    // finishes inside reset().
    const std::weak_ptr<const void> lifetime = client->lifetime();
    EXPECT_FALSE(lifetime.expired());
    client.reset();
    EXPECT_TRUE(lifetime.expired());
    // Runs whatever the client had posted before it went; the peer then sees its connection
    // closed.
    queue.runPending();
    EXPECT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return !p.latestConnectionOpen(); }));
    // The stream handles outlive the client here; dropping them afterwards is safe.
    stateStream.reset();
    frameStream.reset();
}

TEST_F(MixerEngineClientTest, DestroyingWhileBackingOffIsClean) {
    start(LoopbackPeer::unusedPort());
    client->connect();
    ASSERT_TRUE(waitForState(State::waiting("Connection refused")));
    // Destroyed while a back-off timer is pending; running the queue afterwards must not reach the
    // destroyed client.
    client.reset();
    queue.runPending();
}

}  // namespace
}  // namespace quillmark::testing
