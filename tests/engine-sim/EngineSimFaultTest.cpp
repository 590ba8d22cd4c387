// Faults the stand-in produces on request, and its command line.
#include "EngineSimProcess.h"
#include "SimClient.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <thread>

namespace quillmark::testing {
namespace {

class EngineSimFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.isRunning());
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(sim.waitForOpenConnections(1));  // faults reach only connections accepted already
    }

    EngineSimProcess sim;
    SimClient client{sim.port()};
};

// Two clients are open before the drop, so the drop must close both. The set is awaited first so
// that the drop cannot overtake it.
TEST_F(EngineSimFaults, DropClosesEveryConnectionAndTheStateSurvives) {
    SimClient second(sim.port());
    ASSERT_TRUE(sim.waitForOpenConnections(2));
    client.send("set /TalkbackOn/value/ true");
    ASSERT_TRUE(sim.waitForRequest("set /TalkbackOn/value/ true"));

    ASSERT_TRUE(sim.control("drop"));
    EXPECT_TRUE(client.waitForClose());
    EXPECT_TRUE(second.waitForClose());
    EXPECT_EQ(sim.openConnectionCount(), 0);

    // A new connection reads back true, so the state outlived the drop; waitForConnections counts
    // accepted connections, here client, second and again.
    SimClient again(sim.port());
    again.send("get /TalkbackOn/value");
    EXPECT_EQ(again.frameOn("/TalkbackOn/value")->data, true);
    EXPECT_TRUE(sim.waitForConnections(3));
}

// With gets off the get of /devices goes unanswered, so the first frame comes from the
// subscription sent after it.
TEST_F(EngineSimFaults, StoppedGetsAreNotAnsweredUntilResumed) {
    ASSERT_TRUE(sim.control("gets off"));
    client.send("get /devices");
    client.send("subscribe /TalkbackOn");  // still served, and after the get
    const auto first = client.nextFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, "/TalkbackOn/value");

    ASSERT_TRUE(sim.control("gets on"));
    // The next frame carrying /devices shows that gets are answered again.
    client.send("get /devices");
    EXPECT_EQ(client.nextFrame()->path, "/devices");
}

// An engine's refusal: the path as asked, "error" true, and the reason as data.
void expectRefusal(const std::optional<std::string>& message, const std::string& path) {
    ASSERT_TRUE(message);
    // Parsing without exceptions turns a message that is not JSON into a discarded value, which
    // fails the comparison instead of throwing.
    EXPECT_EQ(nlohmann::json::parse(*message, nullptr, false),
              (nlohmann::json{{"path", path}, {"error", true}, {"data", "unknown path"}}));
}

// Three unknown kinds are refused: a device index, a leaf name and an output index out of range,
// each with the path exactly as sent.
TEST_F(EngineSimFaults, UnknownPathsAreRefusedWhileAskedAndIgnoredAgainAfter) {
    ASSERT_TRUE(sim.control("unknown refuse"));
    client.send("get /devices/9");
    expectRefusal(client.nextMessage(), "/devices/9");
    client.send("subscribe /devices/0/Nope");
    expectRefusal(client.nextMessage(), "/devices/0/Nope");
    client.send("subscribe /devices/0/outputs/99/meters/0/MeterLevel");
    expectRefusal(client.nextMessage(), "/devices/0/outputs/99/meters/0/MeterLevel");
    client.send("get /Sleep/value");  // known paths are served as before, without "error"
    const auto served = client.nextMessage();
    ASSERT_TRUE(served);
    EXPECT_EQ(nlohmann::json::parse(*served, nullptr, false),
              (nlohmann::json{{"path", "/Sleep/value"}, {"data", false}}));

    ASSERT_TRUE(sim.control("unknown ignore"));
    // In ignore mode neither unknown request gets a reply, so the first frame is the known get's.
    // An argument that is neither refuse nor ignore makes control return false.
    client.send("get /devices/9");
    client.send("subscribe /devices/0/Nope");
    client.send("get /TalkbackOn/value");
    EXPECT_EQ(client.nextFrame()->path, "/TalkbackOn/value") << "unknown paths are not answered";
    EXPECT_FALSE(sim.control("unknown maybe"));
}

// Each control line changes the state, and subscribers get a frame with the new value. A bad value
// or an unknown command is refused with false.
TEST_F(EngineSimFaults, DeviceOnlineAndSurroundModeChangesReachSubscribers) {
    client.send("subscribe /devices/0/DeviceOnline");
    client.send("subscribe /devices/0/SurroundMonitorMode");
    ASSERT_EQ(client.frameOn("/devices/0/DeviceOnline/value")->data, true);
    ASSERT_EQ(client.frameOn("/devices/0/SurroundMonitorMode/value")->data, "STEREO");

    ASSERT_TRUE(sim.control("online false"));
    EXPECT_EQ(client.frameOn("/devices/0/DeviceOnline/value")->data, false);
    ASSERT_TRUE(sim.control("surround 7.1.4"));
    EXPECT_EQ(client.frameOn("/devices/0/SurroundMonitorMode/value")->data, "7.1.4");
    ASSERT_TRUE(sim.control("set /devices/0/outputs/22/CRMonitorLevel -30"));
    EXPECT_FALSE(sim.control("online maybe"));
    EXPECT_FALSE(sim.control("warp 9"));
}

// An engine that has not reported its level yet: the level's subscribers hear nothing of it, at the
// subscription or after a change, while everything else is reported as before.
TEST_F(EngineSimFaults, WithheldLevelsReachNoSubscriberUntilReportedAgain) {
    const std::string level = "/devices/0/outputs/22/CRMonitorLevel";
    ASSERT_TRUE(sim.control("levels off"));
    client.send("subscribe " + level);
    client.send("subscribe " + level + "Tapered");
    client.send("subscribe /devices/0/outputs/22/Mute");
    ASSERT_TRUE(sim.control("set " + level + " -20"));
    const auto first = client.nextFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, "/devices/0/outputs/22/Mute/value") << "a level was reported";
    client.send("get " + level + "/value");
    EXPECT_EQ(client.nextFrame()->data, -20) << "gets still answer";

    ASSERT_TRUE(sim.control("levels on"));
    ASSERT_TRUE(sim.control("set " + level + " -30"));
    const auto reported = client.nextFrame();
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->path, level + "/value");
    EXPECT_EQ(reported->data, -30);
    EXPECT_FALSE(sim.control("levels maybe"));
}

TEST_F(EngineSimFaults, MalformedAndOversizedMessagesArriveAsAsked) {
    ASSERT_TRUE(sim.control("malformed"));
    const auto malformed = client.nextMessage();
    ASSERT_TRUE(malformed);
    EXPECT_TRUE(nlohmann::json::parse(*malformed, nullptr, false).is_discarded());

    ASSERT_TRUE(sim.control("oversized 100000"));
    const std::string bytes = client.pendingBytes(100000);
    EXPECT_EQ(bytes.size(), 100000u);
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
}

// While refusing, new connections fail with ECONNREFUSED but the one already open is still served.
// After that a fresh client is tried every 20 ms, for up to 5 s, until one connects.
TEST_F(EngineSimFaults, RefusedConnectionsComeBackAfterTheRefusal) {
    ASSERT_TRUE(sim.control("refuse 0.5"));
    SimClient refused(sim.port());
    EXPECT_FALSE(refused.isConnected());
    EXPECT_EQ(refused.connectError(), ECONNREFUSED);
    client.send("get /Sleep/value");
    EXPECT_TRUE(client.frameOn("/Sleep/value")) << "open connections stay";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool connected = false;
    while (!connected && std::chrono::steady_clock::now() < deadline) {
        connected = SimClient(sim.port()).isConnected();
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a deadline
    }
    EXPECT_TRUE(connected);
}

// The help text is read through popen in 4096-byte chunks until fread returns 0, and the deleter
// calls pclose. Every option and control line must appear somewhere in it.
TEST(EngineSimCommandLine, HelpDocumentsEveryOptionAndControlLine) {
    const std::string command = EngineSimProcess::executablePath() + " --help";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::string text;
    std::array<char, 4096> chunk;
    while (const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), pipe.get()))
        text.append(chunk.data(), count);
    for (const char* word :
         {"--port", "--tree", "--meter-rate", "--log-requests", "--surround", "--offline", "--no-gets",
          "--refuse-unknown", "--withhold-levels", "--refuse-for", "--help", "drop", "refuse SECONDS", "online true|false", "surround MODE",
          "gets off|on", "levels off|on", "unknown refuse|ignore", "malformed", "oversized", "set PATH VALUE"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

// The start options set the state before any client connects: offline, 5.1, gets unanswered and
// levels withheld. That leaves the DeviceOnline subscription's false as the first frame and the
// surround mode as the second.
TEST(EngineSimCommandLine, StartStateOptions) {
    EngineSimProcess sim(
        EngineSimProcess::Options{.extraArgs = {"--offline", "--surround", "5.1", "--no-gets", "--withhold-levels"}});
    ASSERT_TRUE(sim.isRunning());
    SimClient client(sim.port());
    client.send("get /devices/0/DeviceOnline/value");
    client.send("subscribe /devices/0/DeviceOnline");
    client.send("subscribe /devices/0/outputs/22/CRMonitorLevel");
    client.send("subscribe /devices/0/SurroundMonitorMode");
    const auto first = client.nextFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, "/devices/0/DeviceOnline/value") << "the get is not answered";
    EXPECT_EQ(first->data, false);
    const auto second = client.nextFrame();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, "/devices/0/SurroundMonitorMode/value") << "the level is withheld";
    EXPECT_EQ(second->data, "5.1");
}

// Set as an option, refusal holds from the start; the simulator also writes the refused request to
// its output.
TEST(EngineSimCommandLine, RefuseUnknownStartsRefusing) {
    EngineSimProcess sim(EngineSimProcess::Options{.refuseUnknownPaths = true});
    ASSERT_TRUE(sim.isRunning());
    SimClient client(sim.port());
    client.send("get /nowhere");
    expectRefusal(client.nextMessage(), "/nowhere");
    EXPECT_TRUE(
        sim.waitForOutput([](const std::string& line) { return line == "refused: unknown path: get /nowhere"; }));
}

}  // namespace
}  // namespace quillmark::testing
