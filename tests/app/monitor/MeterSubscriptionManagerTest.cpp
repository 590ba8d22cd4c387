/*
 * Checks how a meter subscription manager asks the engine for meter levels. A real client connects
 * to a simulated engine process, and the manager's sends run as tasks on a manual main queue, so a
 * case must run that queue before it reads what the engine received. SetUp waits for the first
 * ready state before it builds the manager, so the first subscriptions go out on a live
 * connection. Each read ends with a marker get sent last; once the engine has seen the marker,
 * every earlier request has arrived. The cases cover the path format, ranges that only grow,
 * negative indexes, a reconnect onto a new base, and a manager destroyed before its task runs.
 */
#include "app/monitor/MeterSubscriptionManager.h"

#include "EngineSimProcess.h"
#include "ManualMainQueue.h"
#include "core/MixerRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

using testing::EngineSimProcess;
using testing::ManualMainQueue;
using State = MixerEngineClient::ConnectionState;

// Every case uses this output base except the reconnect case, which moves its meters to a
// discovered base.
constexpr const char* kBase = "/devices/0/outputs/22";

// Builds the expected subscribe lines for meters `from` through `to`, both ends included; (kBase,
// 0, 1) gives two lines, for meters 0 and 1.
std::vector<std::string> subscriptions(const std::string& base, int from, int to) {
    std::vector<std::string> texts;
    for (int n = from; n <= to; ++n)
        texts.push_back("subscribe " + base + "/meters/" + std::to_string(n) + "/MeterLevel");
    return texts;
}

// A real client against the stand-in engine; the manager's task runs on a manual main queue.
class MeterSubscriptionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.isRunning());
        // fastRetry shortens the back-off unit, so after the simulator drops the connection the
        // reconnect case reaches its second ready quickly.
        client = std::make_unique<MixerEngineClient>("127.0.0.1", sim.port(), fastRetry());
        // The state stream delivers on the manual queue, so readyCount changes only while a case
        // runs that queue.
        stateStream = client->states(queue, [this](State state) {
            if (state == State::ready()) ++readyCount;
        });
        client->connect();
        // If the first ready never comes, SetUp stops here and no manager is built.
        ASSERT_TRUE(queue.runUntil([this] { return readyCount == 1; }));
        manager = std::make_unique<MeterSubscriptionManager>(*client, queue, kBase);
    }

    static MixerEngineClient::Timing fastRetry() {
        MixerEngineClient::Timing timing;
        timing.backoffUnitSeconds = 0.02;
        return timing;
    }

    // Everything sent before this has reached the engine once the marker is seen there.
    void roundTrip() {
        // Pending manager tasks run first, so their subscribes are queued on the client ahead of
        // the marker.
        queue.runPending();
        const std::string marker = "/marker/" + std::to_string(++markers);
        client->send(MixerRequest::get(marker));
        ASSERT_TRUE(sim.waitForRequest("get " + marker));
    }

    // Subscribe requests the engine received, in arrival order, up to a round trip.
    std::vector<std::string> receivedSubscriptions() {
        roundTrip();
        std::vector<std::string> found;
        for (const auto& text : sim.requests()) {
            // rfind at position 0 matches only at the start of the text, so this keeps the lines
            // that begin with "subscribe ".
            if (text.rfind("subscribe ", 0) == 0) found.push_back(text);
        }
        return found;
    }

    EngineSimProcess sim;
    ManualMainQueue queue;
    std::unique_ptr<MixerEngineClient> client;
    MixerEngineClient::Stream stateStream;
    int readyCount = 0;
    int markers = 0;
    std::unique_ptr<MeterSubscriptionManager> manager;
};

TEST(MeterSubscriptionPath, IsTheOutputBaseThenMetersNumberAndMeterLevel) {
    EXPECT_EQ(MeterSubscriptionManager::meterPath(kBase, 3), "/devices/0/outputs/22/meters/3/MeterLevel");
    EXPECT_EQ(MeterSubscriptionManager::meterPath("/devices/1/outputs/9", 23),
              "/devices/1/outputs/9/meters/23/MeterLevel");
}

TEST_F(MeterSubscriptionManagerTest, SubscribesEachMeterOnceInIncreasingOrder) {
    manager->ensureSubscribed(7);
    // subscribedCount counts meters, not the highest index: asking for index 7 makes it 8, and the
    // count is set at the call, before the queued task sends anything.
    EXPECT_EQ(manager->subscribedCount, 8);  // counted before anything is sent
    EXPECT_EQ(receivedSubscriptions(), subscriptions(kBase, 0, 7));

    // Indexes already covered add nothing; 11 adds only meters 8 to 11, so the second read lists 0
    // to 11 with each meter once.
    manager->ensureSubscribed(5);
    manager->ensureSubscribed(7);
    EXPECT_EQ(manager->subscribedCount, 8);
    manager->ensureSubscribed(11);
    EXPECT_EQ(manager->subscribedCount, 12);

    EXPECT_EQ(receivedSubscriptions(), subscriptions(kBase, 0, 11));
}

TEST_F(MeterSubscriptionManagerTest, ANegativeIndexSendsNothing) {
    manager->ensureSubscribed(-1);
    EXPECT_EQ(manager->subscribedCount, 0);
    // runPending returns 0, which shows that no task was even queued.
    EXPECT_EQ(queue.runPending(), 0);
}

TEST_F(MeterSubscriptionManagerTest, TwoQuickCallsSendDisjointRanges) {
    manager->ensureSubscribed(1);
    // The second call covers only meters 2 and 3, so no meter is sent twice even though the first
    // task has not run yet.
    manager->ensureSubscribed(3);  // before the first task has run
    EXPECT_EQ(receivedSubscriptions(), subscriptions(kBase, 0, 3));
}

TEST_F(MeterSubscriptionManagerTest, AReconnectSubscribesTheSameMetersOnTheCurrentBase) {
    manager->ensureSubscribed(11);
    ASSERT_EQ(receivedSubscriptions().size(), 12u);
    sim.clearRequests();

    // The simulator's "drop" control ends the connection; the client reconnects by itself, which
    // brings readyCount to 2.
    ASSERT_TRUE(sim.control("drop"));
    ASSERT_TRUE(queue.runUntil([this] { return readyCount == 2; }));
    // Cleared again so that only requests made after the reconnect are compared.
    sim.clearRequests();

    // The application's reconnect step, after discovery replaced the base.
    const std::string discovered = "/devices/1/outputs/23";
    manager->outputBase = discovered;
    const auto count = manager->subscribedCount;
    // Resetting the count to zero and then asking for count - 1 subscribes the same twelve meters,
    // 0 to 11, again under the new base.
    manager->subscribedCount = 0;
    manager->ensureSubscribed(count - 1);
    EXPECT_EQ(receivedSubscriptions(), subscriptions(discovered, 0, 11));
}

TEST_F(MeterSubscriptionManagerTest, SendsTheBaseOfTheMomentOfTheCall) {
    manager->ensureSubscribed(0);
    // The base is taken at the call, not when the task runs, so the engine still sees kBase.
    manager->outputBase = "/devices/9/outputs/9";  // changed before the task runs
    EXPECT_EQ(receivedSubscriptions(), subscriptions(kBase, 0, 0));
}

TEST_F(MeterSubscriptionManagerTest, NothingIsSentOnceTheManagerIsGone) {
    manager->ensureSubscribed(3);
    // The manager is destroyed before the queue runs, so its queued task sends nothing.
    manager.reset();
    EXPECT_TRUE(receivedSubscriptions().empty());
}

}  // namespace
}  // namespace quillmark
