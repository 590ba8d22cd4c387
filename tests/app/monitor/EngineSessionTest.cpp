// The engine session against a loopback peer that plays the engine's part by hand, with a real client
// and monitor controller, and the main thread's time on a manual queue.
#include "app/monitor/EngineSession.h"

#include "app/monitor/MonitorController.h"
#include "app/monitor/MonitorDisplay.h"
#include "core/MeterFloor.h"
#include "core/MeterStore.h"
#include "core/MixerRequest.h"
#include "core/MonitorStateStore.h"
#include "log/SystemLog.h"

#include "LoopbackPeer.h"
#include "ManualMainQueue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quillmark::testing {
namespace {

using json = nlohmann::json;
using State = MixerEngineClient::ConnectionState;
using Lines = std::vector<std::string>;

// A lost connection is made again at once, and no timer runs unless the test moves virtual time: a
// reconnect needs no step of time, and a get waits for its answer however long the peer takes.
constexpr MixerEngineClient::Timing kAtOnce{
    .backoffUnitSeconds = 0, .backoffCapSeconds = 0, .connectTimeoutSeconds = 3, .keepAliveSeconds = 3};

const std::string kFallbackLine =
    "Quillmark: monitor-path discovery did not complete — using the Apollo x8 fallback (/devices/0/outputs/22).";

json container(const std::vector<std::string>& children) {
    json node{{"children", json::object()}};
    for (const std::string& child : children) node["children"][child] = json::object();
    return node;
}

json output(bool controlRoom) {
    if (controlRoom) return {{"properties", {{"CRMonitorLevel", {{"value", -30}}}}}};
    return {{"properties", {{"Mute", {{"value", false}}}}}};
}

Lines subscriptionsUnder(const std::string& device, const std::string& output) {
    return {"subscribe " + output + "/CRMonitorLevel",
            "subscribe " + output + "/CRMonitorLevelTapered",
            "subscribe " + output + "/Mute",
            "subscribe " + output + "/DimOn",
            "subscribe " + output + "/MixToMono",
            "subscribe " + output + "/SurroundStereoFoldDown",
            "subscribe " + device + "/AltMonSelection",
            "subscribe " + device + "/SurroundMonitorMode",
            "subscribe " + device + "/DeviceOnline",
            "subscribe /TalkbackOn"};
}

Lines monitorSubscriptions(const Lines& sent) {
    Lines picked;
    for (const std::string& line : sent)
        if (line.starts_with("subscribe ") && line.find("/meters/") == std::string::npos) picked.push_back(line);
    return picked;
}

bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The monitor's display; the session's cases look only at the engine's side.
class QuietDisplay final : public MonitorDisplay {
public:
    void show(const MonitorSnapshot&, const MonitorEvent&, double, HUDAppearance,
              const std::optional<std::string>&) override {}
    void showMessage(const std::string&, HUDAppearance) override {}
    void setHeld(bool) override {}
    void showInterfaceOnline(std::optional<bool>) override {}
    void relayMeters() override {}
};

class EngineSessionTest : public ::testing::Test {
protected:
    void TearDown() override {
        session.reset();
        controller.reset();
        client.reset();
        queue.runPending();
    }

    MonitorSettings settings() {
        MonitorSettings read;
        read.volumeStepFineDB = [] { return 1.0; };
        read.volumeStepCoarseDB = [] { return 3.0; };
        read.referenceLevels = [] { return std::vector<ReferenceLevel>{}; };
        read.splReadoutEnabled = [] { return false; };
        read.splReferenceAt0dBFS = [] { return 85.0; };
        read.hudAppearance = [] { return HUDAppearance::dark; };
        return read;
    }

    EngineSession::Callbacks callbacks() {
        EngineSession::Callbacks made;
        made.onState = [this](const State& state) { readies += state == State::ready() ? 1 : 0; };
        made.channelOrder = [this] { return order; };
        made.metersVisible = [this] { return metersVisible; };
        made.showSurroundMode = [this](const std::optional<std::string>& mode) { header = mode.value_or("none"); };
        made.showMeters = [this] { ++metersShown; };
        return made;
    }

    // The session as the application makes it, on the Apollo x8's paths until discovery finds others.
    void make() {
        client = std::make_unique<MixerEngineClient>("127.0.0.1", peer.port(), kAtOnce,
                                                     MixerEngineClient::ThreadStart{}, [this] { return queue.now(); });
        controller = std::make_unique<MonitorController>(*client, store, meters, MonitorPaths::apolloX8(), queue,
                                                         settings(), display);
        session = std::make_unique<EngineSession>(*client, queue, store, meters, *controller, MonitorPaths::apolloX8(),
                                                  callbacks());
    }

    // Starts the loops and connects; returns once the session has handled the ready state (discovery
    // has begun).
    void connect() {
        if (!session) make();
        session->start();
        client->connect();
        ASSERT_TRUE(queue.runUntil([&] { return readies == 1; }));
        // Connected, for the client, can come before the peer has taken the connection up.
        ASSERT_TRUE(peer.waitUntil([](const LoopbackPeer& p) { return p.connectionCount() == 1; }));
    }

    // The engine answers `get path` on the latest connection with `data`, once the client has asked.
    void answer(const std::string& path, const json& data) {
        const int connection = peer.connectionCount();
        ASSERT_TRUE(peer.waitUntil([&](const LoopbackPeer& p) {
            const auto asked = p.messages("get " + path);
            return std::any_of(asked.begin(), asked.end(), [&](const auto& m) { return m.connection == connection; });
        })) << path;
        peer.write(json{{"path", path}, {"data", data}}.dump() + '\0');
    }

    // Plays the engine through a discovery walk, then runs the main thread until the session has decided.
    // `device` holds `outputs` (in the order the walk visits them); the walk stops at `controlRoom`.
    void serveWalk(const std::vector<std::string>& devices, const std::string& device, const Lines& outputs,
                   const std::string& controlRoom) {
        const std::size_t decided = logged().size();
        answer("/devices", container(devices));
        answer("/devices/" + device + "/outputs", container(outputs));
        for (const std::string& name : outputs) {
            answer("/devices/" + device + "/outputs/" + name, output(name == controlRoom));
            if (name == controlRoom) break;
        }
        ASSERT_TRUE(queue.runUntil([&] { return logged().size() > decided; }));
    }
    // A walk that finds nothing: the engine has no devices.
    void serveEmptyWalk() {
        const std::size_t decided = logged().size();
        answer("/devices", container({}));
        ASSERT_TRUE(queue.runUntil([&] { return logged().size() > decided; }));
    }

    // What the client wrote on the latest connection, keep-alives and discovery aside. A marker goes last:
    // everything sent before it is on the wire once it is.
    Lines sent() {
        const int connection = peer.connectionCount();
        const std::string marker = "/marker/" + std::to_string(++markers);
        client->send(MixerRequest::get(marker));
        EXPECT_TRUE(peer.waitUntil([&](const LoopbackPeer& p) { return !p.messages("get " + marker).empty(); }));
        Lines lines;
        for (const auto& message : peer.messages()) {
            if (message.connection != connection || message.text == "set /Sleep false") continue;
            if (message.text.starts_with("get ")) continue;
            lines.push_back(message.text);
        }
        return lines;
    }

    // The engine drops the connection; returns once the client is ready again and the session has begun
    // its discovery.
    void reconnect() {
        const int before = readies;
        peer.closeConnection();
        ASSERT_TRUE(queue.runUntil([&] { return readies == before + 1; }));
        ASSERT_TRUE(peer.waitUntil([&](const LoopbackPeer& p) { return p.connectionCount() == before + 1; }));
    }

    Lines logged() {
        std::lock_guard lock(logMutex);
        return log;
    }

    std::mutex logMutex;
    Lines log;
    SystemLog::Capture capture{[this](std::string_view line) {
        std::lock_guard lock(logMutex);
        log.emplace_back(line);
    }};
    LoopbackPeer peer;
    ManualMainQueue queue;
    MonitorStateStore store;
    MeterStore meters{queue};
    QuietDisplay display;
    MeterChannelOrder order = MeterChannelOrder::music;
    bool metersVisible = false;
    std::string header;  // the last surround mode the meter window's header was told; "none": no mode
    int metersShown = 0;
    int readies = 0;
    int markers = 0;
    std::unique_ptr<MixerEngineClient> client;
    std::unique_ptr<MonitorController> controller;
    std::unique_ptr<EngineSession> session;
};

TEST_F(EngineSessionTest, DiscoveryFindingNothingKeepsTheDefaultPathsAndSaysSo) {
    connect();
    serveEmptyWalk();
    EXPECT_EQ(monitorSubscriptions(sent()), subscriptionsUnder("/devices/0", "/devices/0/outputs/22"));
    EXPECT_TRUE(contains(logged(), kFallbackLine));
    EXPECT_EQ(session->paths(), MonitorPaths::apolloX8());
    EXPECT_EQ(controller->control().paths(), MonitorPaths::apolloX8());
}

TEST_F(EngineSessionTest, DiscoveredOutputBecomesThePathsOfEveryWriter) {
    connect();
    // Device 9 is walked before device 10, output 3 before output 4.
    serveWalk({"10", "9"}, "9", {"3", "4"}, "3");
    EXPECT_EQ(monitorSubscriptions(sent()), subscriptionsUnder("/devices/9", "/devices/9/outputs/3"));
    EXPECT_TRUE(contains(logged(), "Quillmark: discovered Control Room output at /devices/9/outputs/3"));
    EXPECT_EQ(session->paths(), MonitorPaths::forDevice("9", "3"));

    peer.write(json{{"path", session->paths().levelDB.valuePath()}, {"data", -30}}.dump() + '\0');
    ASSERT_TRUE(queue.runUntil([&] { return store.snapshot().levelDB == -30.0; }));
    controller->handleHotkey(HotkeyAction::volumeUpFine, HotkeyPhase::pressed);
    metersVisible = true;
    session->ensureMeterSubscriptions();
    queue.runPending();
    const Lines lines = sent();
    EXPECT_TRUE(contains(lines, "set /devices/9/outputs/3/CRMonitorLevel/value/ -29.00"));
    EXPECT_TRUE(contains(lines, "subscribe /devices/9/outputs/3/meters/1/MeterLevel"));
}

TEST_F(EngineSessionTest, MetersAskedForAtLaunchShowAtTheFirstReadyOnly) {
    make();
    session->showMetersAtNextReady();
    connect();
    EXPECT_EQ(metersShown, 1);
    serveEmptyWalk();
    ASSERT_EQ(monitorSubscriptions(sent()).size(), 10u);

    reconnect();
    serveEmptyWalk();
    EXPECT_EQ(monitorSubscriptions(sent()).size(), 10u) << "the second round follows the second ready";
    EXPECT_EQ(metersShown, 1) << "shown again at the reconnect";
}

TEST_F(EngineSessionTest, ReconnectToAnotherOutputMovesWritesAndSubscriptions) {
    connect();
    // The meter window shows from the start: its meters go out on the paths known then, and again on the
    // discovered output.
    metersVisible = true;
    session->ensureMeterSubscriptions();
    serveWalk({"3"}, "3", {"1", "5"}, "5");
    const Lines first = sent();
    ASSERT_EQ(monitorSubscriptions(first), subscriptionsUnder("/devices/3", "/devices/3/outputs/5"));
    ASSERT_TRUE(contains(first, "subscribe /devices/3/outputs/5/meters/1/MeterLevel"));

    reconnect();
    serveWalk({"4"}, "4", {"2", "5"}, "2");
    queue.runPending();
    const Lines second = sent();
    EXPECT_EQ(monitorSubscriptions(second), subscriptionsUnder("/devices/4", "/devices/4/outputs/2"));
    EXPECT_TRUE(contains(logged(), "Quillmark: discovered Control Room output at /devices/4/outputs/2"));
    EXPECT_TRUE(contains(second, "subscribe /devices/4/outputs/2/meters/0/MeterLevel"));
    EXPECT_TRUE(contains(second, "subscribe /devices/4/outputs/2/meters/1/MeterLevel"))
        << "the meters shown before are subscribed on the new output";
    Lines stale;
    for (const std::string& line : second)
        if (line.find("/devices/3/") != std::string::npos) stale.push_back(line);
    EXPECT_EQ(stale, Lines{}) << "requests for the output of the last connection";

    // Frames on the new paths reach the snapshot, and the writers use them.
    peer.write(json{{"path", "/devices/4/outputs/2/CRMonitorLevel/value"}, {"data", -40}}.dump() + '\0');
    ASSERT_TRUE(queue.runUntil([&] { return store.snapshot().levelDB == -40.0; }));
    controller->handleHotkey(HotkeyAction::volumeUpFine, HotkeyPhase::pressed);
    controller->handleHotkey(HotkeyAction::mute, HotkeyPhase::pressed);
    const Lines writes = sent();
    EXPECT_TRUE(contains(writes, "set /devices/4/outputs/2/CRMonitorLevel/value/ -39.00"));
    EXPECT_TRUE(contains(writes, "set /devices/4/outputs/2/Mute/value/ true"));
}

TEST_F(EngineSessionTest, TheMetersFallToTheFloorWhenTheEngineGoesAway) {
    connect();
    metersVisible = true;
    session->ensureMeterSubscriptions();
    const auto metered = [&] {
        const auto& channels = meters.channels();
        return std::any_of(channels.begin(), channels.end(),
                           [](const MeterChannel& channel) { return channel.level > MeterFloor::dB; });
    };
    peer.write(json{{"path", "/devices/0/outputs/22/meters/0/MeterLevel/value"}, {"data", -12}}.dump() + '\0');
    ASSERT_TRUE(queue.runUntil(metered));

    reconnect();
    ASSERT_FALSE(meters.channels().empty());
    for (const MeterChannel& channel : meters.channels()) {
        EXPECT_EQ(channel, (MeterChannel{channel.label, channel.meterIndex, MeterFloor::dB, MeterFloor::dB, false}));
    }
}

// How the meters are laid out and subscribed, for each way the application asks.
enum class Ask { windowShown, orderChanged, modeChanged };

struct Layout {
    std::string name;
    Ask ask;
    std::optional<std::string> mode;
    MeterChannelOrder order;
    bool visible;
    std::string labels;       // the channels laid out, in order
    std::int64_t subscribed;  // meters 0 to subscribed - 1 asked for
    std::string header;       // what the window's header was told; empty: not told
};

std::string labelsOf(const std::vector<MeterChannel>& channels) {
    std::string labels;
    for (const MeterChannel& channel : channels) labels += (labels.empty() ? "" : " ") + channel.label;
    return labels;
}

TEST_F(EngineSessionTest, TheMetersFollowTheModeAndTheOrderAndAreSubscribedOnlyWhileShown) {
    const std::vector<Layout> table = {
        {"shown, no mode reported", Ask::windowShown, std::nullopt, MeterChannelOrder::music, true, "L R", 2, "none"},
        {"shown, 5.1 film", Ask::windowShown, "5.1", MeterChannelOrder::film, true, "L C R Ls Rs LFE", 6, "5.1"},
        {"new order while hidden", Ask::orderChanged, "5.1", MeterChannelOrder::film, false, "L C R Ls Rs LFE", 0, ""},
        {"new order while shown", Ask::orderChanged, "7.1", MeterChannelOrder::music, true, "L R C LFE Ls Rs Lb Rb", 8,
         ""},
        {"new mode while hidden", Ask::modeChanged, "7.1", MeterChannelOrder::music, false, "L R C LFE Ls Rs Lb Rb", 0,
         "7.1"},
        {"new mode while shown", Ask::modeChanged, "LCR", MeterChannelOrder::film, true, "L C R", 3, "LCR"},
    };
    make();
    for (const Layout& row : table) {
        session->meterSubscriber().subscribedCount = 0;
        if (row.mode) store.apply(MixerFrame{session->paths().surroundMode.valuePath(), *row.mode}, session->paths());
        order = row.order;
        metersVisible = row.visible;
        header.clear();
        switch (row.ask) {
        case Ask::windowShown: session->ensureMeterSubscriptions(); break;
        case Ask::orderChanged: session->applyChannelOrder(row.order); break;
        case Ask::modeChanged: session->relayMeters(); break;
        }
        EXPECT_EQ(labelsOf(meters.channels()), row.labels) << row.name;
        EXPECT_EQ(session->meterSubscriber().subscribedCount, row.subscribed) << row.name;
        EXPECT_EQ(header, row.header) << row.name;
    }
}

}  // namespace
}  // namespace quillmark::testing
