// The monitor's behaviour in virtual time: a sink records every request, a display records what it is
// asked to show, and the main thread's time is a manual queue. One case sends through a real engine
// client to the stand-in engine.
#include "app/monitor/MonitorController.h"

#include "app/monitor/MonitorDisplay.h"
#include "core/MeterStore.h"
#include "core/MixerEngineClient.h"
#include "core/MixerRequest.h"
#include "core/MonitorStateStore.h"

#include "EngineSimProcess.h"
#include "ManualMainQueue.h"
#include "RecordingRequestSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
using State = MixerEngineClient::ConnectionState;
using Lines = std::vector<std::string>;

// Every case runs on device 0, output 22, so all expected requests are built from these paths.
const MonitorPaths kPaths = MonitorPaths::forDevice("0", "22");
// The display line expected when a press or frame meets an offline interface.
const std::string kOffline = "message No Interface Detected";

std::string set(const PropertyPath& path, const std::string& value) {
    return MixerRequest::setProperty(path.base(), value).wireString();
}

// Formats a known level the way the controller does, or "none" when no level is known, so show
// lines compare as text.
std::string levelText(const std::optional<double>& levelDB) {
    return levelDB ? MonitorControl::formatLevel(*levelDB) : "none";
}

// One line for each call, "show <event> <level> [<label>]", "message <text>", "held <bool>",
// "online <bool>" or "relay meters"; the SPL reference and the appearance of the last show beside.
class RecordingDisplay final : public MonitorDisplay {
public:
    // Adds the reference label only when there is one, and keeps the SPL reference and appearance
    // so cases can check what the last show used.
    void show(const MonitorSnapshot& snapshot, const MonitorEvent& event, double splReferenceAt0dBFS,
              HUDAppearance appearance, const std::optional<std::string>& referenceLabel) override {
        lines.push_back("show " + event.description() + " " + levelText(snapshot.levelDB) +
                        (referenceLabel ? " " + *referenceLabel : ""));
        splReference = splReferenceAt0dBFS;
        shownAppearance = appearance;
    }
    // A message records its appearance too; the offline cases check that it stays dark.
    void showMessage(const std::string& text, HUDAppearance appearance) override {
        lines.push_back("message " + text);
        shownAppearance = appearance;
    }
    void setHeld(bool held) override { lines.push_back(held ? "held true" : "held false"); }
    void showInterfaceOnline(std::optional<bool> online) override {
        // An unknown online state gets its own spelling, "none", apart from true and false.
        lines.push_back(online ? (*online ? "online true" : "online false") : "online none");
    }
    void relayMeters() override { lines.push_back("relay meters"); }

    // The lines since the last take.
    Lines take() { return std::exchange(lines, {}); }

    Lines lines;
    double splReference = -1;
    std::optional<HUDAppearance> shownAppearance;
};

// A controller writing to a recording sink; frames and connection states reach it as the application
// hands them on.
class MonitorControllerTest : public ::testing::Test {
protected:
    // The controller writes to the recording sink; MonitorControllerOnClientTest overrides SetUp
    // to build it on a real client instead.
    void SetUp() override {
        controller = std::make_unique<MonitorController>(requests, store, meters, kPaths, queue, settings(), display);
    }

    // Each setting is a lambda over a member, so a case that changes a member changes what the
    // controller reads at its next use, which the settings case relies on.
    MonitorSettings settings() {
        MonitorSettings read;
        read.volumeStepFineDB = [this] { return fineStepDB; };
        read.volumeStepCoarseDB = [this] { return coarseStepDB; };
        read.referenceLevels = [this] { return references; };
        read.splReadoutEnabled = [this] { return splEnabled; };
        read.splReferenceAt0dBFS = [this] { return splReferenceDB; };
        read.hudAppearance = [this] { return appearance; };
        return read;
    }

    // The states a connecting client reports, as the application hands them on.
    void connect() {
        // Connecting comes before ready, the order in which a connecting client reports its
        // states.
        controller->setConnectionState(State::connecting());
        controller->setConnectionState(State::ready());
    }

    // A frame from the engine, handed to the controller.
    void report(const PropertyPath& path, JSONValue value) {
        // Frames go straight to handleFrame on the property's value path, with no client in
        // between.
        controller->handleFrame(MixerFrame{path.valuePath(), std::move(value)});
    }
    // The engine's state before the case: the level, mute off, the interface online.
    void reportOnline(double levelDB) {
        // Online first, then level and mute; the display lines these reports cause are dropped so
        // that each case starts from an empty record.
        report(kPaths.deviceOnline, true);
        report(kPaths.levelDB, levelDB);
        report(kPaths.mute, false);
        display.take();
    }

    // The requests sent since the last look.
    Lines sent() { return requests.take(); }

    RecordingRequestSink requests;
    ManualMainQueue queue;
    MonitorStateStore store;
    MeterStore meters{queue};
    RecordingDisplay display;
    double fineStepDB = 0.5;
    double coarseStepDB = 3;
    // Recalls 1 to 3 use these: one reference with a level, one without, and one below the range
    // that clamps to -96 dB.
    std::vector<ReferenceLevel> references = {{"Mix", -20.0}, {"Reference 2", std::nullopt}, {"Far", -120.0}};
    bool splEnabled = false;
    double splReferenceDB = 100;
    HUDAppearance appearance = HUDAppearance::dark;
    std::unique_ptr<MonitorController> controller;
};

// MARK: hotkeys

struct HotkeyCase {
    const char* name;
    HotkeyAction action;
    Lines sent;  // by a press and its release with the level at -30 dB, mute off and dim not reported
};

std::vector<HotkeyCase> hotkeyCases() {
    const auto level = [](const std::string& value) { return set(kPaths.levelDB, value); };
    const auto foldDown = [](const std::string& stereo, const std::string& mono) {
        return Lines{set(kPaths.surroundStereoFoldDown, stereo), set(kPaths.mono, mono)};
    };
    return {
        {"Mute", HotkeyAction::mute, {set(kPaths.mute, "true")}},
        {"Dim", HotkeyAction::dim, {set(kPaths.dim, "true")}},
        {"Surround", HotkeyAction::surround, foldDown("false", "false")},
        {"Stereo", HotkeyAction::stereo, foldDown("true", "false")},
        {"Mono", HotkeyAction::mono, foldDown("true", "true")},
        {"VolumeUpFine", HotkeyAction::volumeUpFine, {level("-29.50")}},
        {"VolumeUpCoarse", HotkeyAction::volumeUpCoarse, {level("-27.00")}},
        {"VolumeDownFine", HotkeyAction::volumeDownFine, {level("-30.50")}},
        {"VolumeDownCoarse", HotkeyAction::volumeDownCoarse, {level("-33.00")}},
        {"RecallReference1", HotkeyAction::recallReference1, {level("-20.00")}},
        {"RecallReferenceWithoutLevel", HotkeyAction::recallReference2, {}},
        {"RecallReferenceOutOfRange", HotkeyAction::recallReference3, {level("-96.00")}},
    };
}

class MonitorHotkey : public MonitorControllerTest, public ::testing::WithParamInterface<HotkeyCase> {};

TEST_P(MonitorHotkey, APressSendsItsRequestsOnlineAndOnlySaysSoOffline) {
    const HotkeyCase& row = GetParam();
    connect();
    reportOnline(-30);
    controller->handleHotkey(row.action, HotkeyPhase::pressed);
    // The expectation covers the press and its release together; no case here writes anything at
    // release.
    controller->handleHotkey(row.action, HotkeyPhase::released);
    EXPECT_EQ(sent(), row.sent);
    EXPECT_EQ(display.take(), Lines{}) << "the HUD waits for the engine's report";

    // Once the interface reports offline, the same stroke writes nothing and shows only the
    // offline message, in the dark appearance.
    report(kPaths.deviceOnline, false);
    display.take();
    controller->handleHotkey(row.action, HotkeyPhase::pressed);
    controller->handleHotkey(row.action, HotkeyPhase::released);
    EXPECT_EQ(sent(), Lines{}) << "sent while the interface was offline";
    EXPECT_EQ(display.take(), Lines{kOffline});
    EXPECT_EQ(display.shownAppearance, HUDAppearance::dark);
}

INSTANTIATE_TEST_SUITE_P(Actions, MonitorHotkey, ::testing::ValuesIn(hotkeyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// MARK: talkback

struct TalkbackCase {
    const char* name;
    bool onBeforePress;
    // How long the key stays down in virtual time before its release, which decides between a tap
    // and a hold.
    std::chrono::milliseconds held;
    Lines sentAtPress;
    Lines sentAtRelease;
};

// Talkback has one path for the whole engine, not one under the device.
const std::string kTalkbackOn = set(MonitorPaths::talkbackOn(), "true");
const std::string kTalkbackOff = set(MonitorPaths::talkbackOn(), "false");

class MonitorTalkback : public MonitorControllerTest, public ::testing::WithParamInterface<TalkbackCase> {};

TEST_P(MonitorTalkback, TheStrokeHoldsTheHUDAndLatchesOrHolds) {
    const TalkbackCase& row = GetParam();
    connect();
    reportOnline(-30);
    // The talkback state the engine last reported, which decides whether a press turns it on or a
    // tap turns it off.
    report(MonitorPaths::talkbackOn(), row.onBeforePress);
    display.take();

    controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::pressed);
    EXPECT_EQ(sent(), row.sentAtPress);
    // The HUD is held for the whole stroke, whatever the stroke writes.
    EXPECT_EQ(display.take(), Lines{"held true"});
    // Virtual time moves only here, so the controller measures exactly the row's hold.
    queue.advance(row.held);
    controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::released);
    EXPECT_EQ(sent(), row.sentAtRelease);
    EXPECT_EQ(display.take(), Lines{"held false"});
}

// From the rows, a 200 ms stroke latches while a 400 ms one is switched off at release, so the tap
// limit lies between them; with talkback already on, a 100 ms tap writes nothing at press and
// writes off at release.
INSTANTIATE_TEST_SUITE_P(Strokes, MonitorTalkback,
                         ::testing::Values(TalkbackCase{"TapFromOffLatches", false, 200ms, {kTalkbackOn}, {}},
                                           TalkbackCase{
                                               "HoldFromOffIsMomentary", false, 400ms, {kTalkbackOn}, {kTalkbackOff}},
                                           TalkbackCase{"TapWhileOnTurnsItOff", true, 100ms, {}, {kTalkbackOff}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorControllerTest, TalkbackWhileOfflineOnlySaysSoAndAReleaseStillEndsTheHold) {
    connect();
    reportOnline(-30);
    controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::pressed);
    EXPECT_EQ(sent(), Lines{kTalkbackOn});
    // The interface goes offline partway through the hold.
    report(kPaths.deviceOnline, false);
    display.take();
    queue.advance(1s);  // a hold: momentary, were the interface there
    // The release still ends the hold on the display, but it writes nothing while the interface is
    // offline.
    controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::released);
    EXPECT_EQ(display.take(), Lines{"held false"});
    EXPECT_EQ(sent(), Lines{}) << "written while the interface was offline";

    // A second stroke: the press shows only the message and starts no hold, yet its release still
    // sends "held false" to the display.
    controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::pressed);
    EXPECT_EQ(display.take(), Lines{kOffline}) << "a press while offline holds nothing";
    controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::released);
    EXPECT_EQ(display.take(), Lines{"held false"});
    EXPECT_EQ(sent(), Lines{});
}

// MARK: without the engine

struct AwayCase {
    const char* name;
    State state;
    std::string words;  // the tray title's
};

class MonitorAway : public MonitorControllerTest, public ::testing::WithParamInterface<AwayCase> {};

// The sink takes whatever is sent in any state: a press that wrote without the engine would show.
TEST_P(MonitorAway, APressOnlyShowsTheConnectionStateAndATalkbackReleaseStillEndsTheHold) {
    // The expected message is the tray title for the row's state.
    const AwayCase& row = GetParam();
    const std::string message = "message " + row.words;
    connect();
    reportOnline(-30);
    controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::pressed);
    ASSERT_EQ(sent(), Lines{kTalkbackOn});
    display.take();

    // The engine leaves ready 1 s into a hold, so the release would have switched talkback off had
    // the engine been there.
    controller->setConnectionState(row.state);
    queue.advance(1s);  // a hold: momentary, were the engine there
    controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::released);
    EXPECT_EQ(display.take(), Lines{"held false"});
    EXPECT_EQ(sent(), Lines{}) << "talkback written without the engine";

    for (const HotkeyAction action : allHotkeyActions) {
        controller->handleHotkey(action, HotkeyPhase::pressed);
        controller->handleHotkey(action, HotkeyPhase::released);
        // Every action shows only the state's message; the talkback release also sends "held
        // false", which adds its second line.
        const Lines released = action == HotkeyAction::talkback ? Lines{message, "held false"} : Lines{message};
        EXPECT_EQ(display.take(), released) << "action " << static_cast<int>(action);
    }
    // A recall from the tray acts the same way: it shows the message, sends nothing, and leaves no
    // recall pending.
    controller->recallReference(0);
    EXPECT_EQ(display.take(), Lines{message}) << "a recall from the tray";
    EXPECT_EQ(sent(), Lines{}) << "sent without the engine";
    EXPECT_FALSE(controller->pendingRecall().isPending());

    // The owed switch-off goes out when ready returns, so it comes ahead of the dim press's own
    // set.
    controller->setConnectionState(State::ready());
    controller->handleHotkey(HotkeyAction::dim, HotkeyPhase::pressed);
    EXPECT_EQ(sent(), (Lines{kTalkbackOff, set(kPaths.dim, "true")}))
        << "ready again: the hold's switch-off first, as soon as it can be written";
}

// Each state that is not ready has its own title; of the reasons the client gives, only the failed
// state's reason appears in its title.
INSTANTIATE_TEST_SUITE_P(
    States, MonitorAway,
    ::testing::Values(AwayCase{"Connecting", State::connecting(), "Connecting to UA Mixer Engine…"},
                      AwayCase{"Waiting", State::waiting("Connection refused"), "Waiting for UA Console…"},
                      AwayCase{"Failed", State::failed("Connection reset by peer"),
                               "Disconnected — Connection reset by peer"}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: talkback owed

enum class Block { interfaceOffline, engineAway };

struct OwedCase {
    const char* name;
    Block block;
    bool endedByRelease;  // else its release became impossible (the hotkeys were registered again)
    std::chrono::milliseconds held;
    // Empty when the stroke was a tap that latched, which leaves nothing owed.
    Lines sentOnceWritable;
};

class MonitorTalkbackOwed : public MonitorControllerTest, public ::testing::WithParamInterface<OwedCase> {
protected:
    // An offline report blocks the interface and an online report lifts the block; a waiting state
    // blocks the engine and ready lifts it.
    void setBlocked(Block block, bool blocked) {
        if (block == Block::interfaceOffline) report(kPaths.deviceOnline, !blocked);
        else controller->setConnectionState(blocked ? State::waiting("Connection refused") : State::ready());
    }
};

// A hold that ends while nothing can be written leaves the microphone live: its switch-off is written
// once writing is possible again, and only once.
TEST_P(MonitorTalkbackOwed, AHoldEndedWhileNothingCanBeWrittenIsSwitchedOffOnceItCanBe) {
    const OwedCase& row = GetParam();
    connect();
    reportOnline(-30);
    controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::pressed);
    ASSERT_EQ(sent(), Lines{kTalkbackOn});

    // The block comes after the press's on was written, so the end of the hold finds nothing it
    // can write.
    setBlocked(row.block, true);
    queue.advance(row.held);
    if (row.endedByRelease) controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::released);
    else controller->cancelTalkbackHold();
    controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::pressed);  // only says why
    EXPECT_EQ(sent(), Lines{}) << "written while blocked";
    // Only a hold owes a switch-off; the 200 ms tap latches, so talkback stays on and nothing is
    // owed.
    EXPECT_EQ(controller->owesTalkbackOff(), !row.sentOnceWritable.empty());

    // Lifting the block alone writes the off; no press is needed.
    setBlocked(row.block, false);
    EXPECT_EQ(sent(), row.sentOnceWritable);
    EXPECT_FALSE(controller->owesTalkbackOff());
    // A second block and unblock writes nothing, because the debt was cleared when it was paid.
    setBlocked(row.block, true);
    setBlocked(row.block, false);
    EXPECT_EQ(sent(), Lines{}) << "paid once";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, MonitorTalkbackOwed,
    ::testing::Values(OwedCase{"ReleasedWhileOffline", Block::interfaceOffline, true, 1s, {kTalkbackOff}},
                      OwedCase{"ReleasedWhileAway", Block::engineAway, true, 1s, {kTalkbackOff}},
                      OwedCase{"CancelledWhileOffline", Block::interfaceOffline, false, 1s, {kTalkbackOff}},
                      OwedCase{"CancelledWhileAway", Block::engineAway, false, 1s, {kTalkbackOff}},
                      OwedCase{"ATapThatLatchesOwesNothing", Block::engineAway, true, 200ms, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: level steps without a level

struct UnknownLevelCase {
    const char* name;
    std::optional<double> reportedBeforeDrop;  // then the connection drops and comes back
    std::optional<double> reportedNow;
    bool recalledFirst;  // reference "Mix", -20 dB
    Lines sent;          // by a coarse step down
    Lines shown;
};

class MonitorUnknownLevel : public MonitorControllerTest, public ::testing::WithParamInterface<UnknownLevelCase> {};

TEST_P(MonitorUnknownLevel, AStepNeedsALevelReportedOnThisConnection) {
    const UnknownLevelCase& row = GetParam();
    connect();
    report(kPaths.deviceOnline, true);
    report(kPaths.mute, false);
    if (row.reportedBeforeDrop) {
        report(kPaths.levelDB, *row.reportedBeforeDrop);
        // The tapered reading maps -96..0 dB onto 0..1, so -20 gives 76/96, about 0.79; both
        // readings are expected to be cleared after the reconnect.
        report(kPaths.levelTapered, (*row.reportedBeforeDrop + 96) / 96);
        controller->setConnectionState(State::failed("Connection reset by peer"));
        controller->setConnectionState(State::connecting());
        // After failed, connecting and ready, the stored level readings from the old connection
        // are gone.
        controller->setConnectionState(State::ready());
        EXPECT_FALSE(store.snapshot().levelDB) << "the level of the last connection";
        EXPECT_FALSE(store.snapshot().levelTapered);
    }
    // A level reported after the reconnect gives the step its base: -45 - 3 = -48.00.
    if (row.reportedNow) report(kPaths.levelDB, *row.reportedNow);
    if (row.recalledFirst) {
        // The recall writes -20 and gives the step a level even though nothing was reported: -20 -
        // 3 = -23.00.
        controller->recallReference(0);
        ASSERT_EQ(sent(), Lines{set(kPaths.levelDB, "-20.00")});
    }
    display.take();
    controller->handleHotkey(HotkeyAction::volumeDownCoarse, HotkeyPhase::pressed);
    EXPECT_EQ(sent(), row.sent);
    // With no level, the step shows "No Level Reported" and writes nothing.
    EXPECT_EQ(display.take(), row.shown);
    EXPECT_EQ(display.shownAppearance, HUDAppearance::dark);
}

const std::string kNoLevel = "message No Level Reported";

INSTANTIATE_TEST_SUITE_P(
    States, MonitorUnknownLevel,
    ::testing::Values(
        UnknownLevelCase{"NothingReportedYet", std::nullopt, std::nullopt, false, {}, {kNoLevel}},
        UnknownLevelCase{"ReportedOnlyBeforeTheDrop", -20.0, std::nullopt, false, {}, {kNoLevel}},
        UnknownLevelCase{"ReportedAgainAfterTheDrop", -20.0, -45.0, false, {set(kPaths.levelDB, "-48.00")}, {}},
        UnknownLevelCase{
            "ARecallGivesTheLevelToStepFrom", std::nullopt, std::nullopt, true, {set(kPaths.levelDB, "-23.00")}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the interface offline and the engine waiting, the connection state's message is shown in
// place of the offline one.
TEST_F(MonitorControllerTest, WithoutTheEngineTheConnectionStateOutranksAnOfflineInterface) {
    connect();
    reportOnline(-30);
    report(kPaths.deviceOnline, false);
    controller->setConnectionState(State::waiting("Connection refused"));
    display.take();
    controller->handleHotkey(HotkeyAction::mute, HotkeyPhase::pressed);
    EXPECT_EQ(display.take(), Lines{"message Waiting for UA Console…"});
}

TEST_F(MonitorControllerTest, CancellingEndsOnlyAHoldWhoseKeyIsDown) {
    connect();
    reportOnline(-30);
    // With no talkback key down, cancelling shows nothing and writes nothing.
    controller->cancelTalkbackHold();
    EXPECT_EQ(display.take(), Lines{}) << "no key down";

    controller->handleHotkey(HotkeyAction::talkback, HotkeyPhase::pressed);
    ASSERT_EQ(sent(), Lines{kTalkbackOn});
    display.take();
    queue.advance(1s);
    // Cancelling a 1 s hold ends it the way a release would: the display gets "held false" and off
    // is written.
    controller->cancelTalkbackHold();
    EXPECT_EQ(display.take(), Lines{"held false"});
    EXPECT_EQ(sent(), Lines{kTalkbackOff}) << "a hold of 1 s is momentary";
    // A second cancel finds no hold to end.
    controller->cancelTalkbackHold();
    EXPECT_EQ(display.take(), Lines{}) << "ended once";
}

// MARK: reference recall

struct RecallCase {
    const char* name;
    double reportedDB;
    bool online;
    Lines sent;
    Lines shown;  // at the recall, before the engine reports anything
};

class MonitorRecall : public MonitorControllerTest, public ::testing::WithParamInterface<RecallCase> {};

TEST_P(MonitorRecall, TheRecallSendsTheLevelAndShowsItOnlyWhenAlreadyThere) {
    const RecallCase& row = GetParam();
    connect();
    // A report of -20 equals reference Mix's level, so the recall has landed as soon as it is
    // made.
    reportOnline(row.reportedDB);
    if (!row.online) report(kPaths.deviceOnline, false);
    display.take();
    controller->recallReference(0);
    EXPECT_EQ(sent(), row.sent);
    EXPECT_EQ(display.take(), row.shown);
    // Pending whenever the interface is online; landed only when the reported level already equals
    // the target.
    EXPECT_EQ(controller->pendingRecall().isPending(), row.online);
    EXPECT_EQ(controller->pendingRecall().hasLanded(), row.online && row.reportedDB == -20.0);
}

INSTANTIATE_TEST_SUITE_P(
    States, MonitorRecall,
    ::testing::Values(RecallCase{"NotLandedShowsNothingYet", -30, true, {set(kPaths.levelDB, "-20.00")}, {}},
                      RecallCase{
                          "LandedShowsAtOnce", -20, true, {set(kPaths.levelDB, "-20.00")}, {"show level -20.00 Mix"}},
                      RecallCase{"OfflineOnlySaysSo", -30, false, {}, {kOffline}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorControllerTest, ARecallShowsItsTargetUntilTheEngineReportsItAndItsLabelForItsWindow) {
    connect();
    reportOnline(-30);
    controller->recallReference(0);
    ASSERT_EQ(sent(), Lines{set(kPaths.levelDB, "-20.00")});

    report(kPaths.levelDB, -30.0);  // reported before the engine read the write
    // While the recall waits, a stale -30 report still shows the target, -20, with its label.
    EXPECT_EQ(display.take(), Lines{"show level -20.00 Mix"});
    report(kPaths.levelDB, -20.0);
    EXPECT_TRUE(controller->pendingRecall().hasLanded());
    // After landing, level reports within the window keep the label, both the -20 and the -21.
    report(kPaths.levelDB, -21.0);
    EXPECT_EQ(display.take(), (Lines{"show level -20.00 Mix", "show level -21.00 Mix"}));
    report(kPaths.mute, true);
    EXPECT_EQ(display.take(), Lines{"show mute -21.00"}) << "only level changes carry the label";

    // After PendingRecall::window of virtual time the recall ends: later level shows have no label
    // and nothing is pending.
    queue.advance(PendingRecall::window);
    report(kPaths.levelDB, -22.0);
    EXPECT_EQ(display.take(), Lines{"show level -22.00"});
    EXPECT_FALSE(controller->pendingRecall().isPending());
}

TEST_F(MonitorControllerTest, IndexesWithoutAReferenceDoNothing) {
    connect();
    reportOnline(-30);
    // -1 and 3 fall outside the three references, indexes 0 to 2, so neither writes, shows
    // anything or leaves a recall pending.
    for (const int index : {-1, 3}) controller->recallReference(index);
    EXPECT_EQ(sent(), Lines{});
    EXPECT_EQ(display.take(), Lines{});
    EXPECT_FALSE(controller->pendingRecall().isPending());
}

// MARK: frames

struct FrameCase {
    const PropertyPath* path;
    JSONValue value;
    Lines shown;
};

TEST_F(MonitorControllerTest, FramesShowOnTheHUDTheTrayOrTheMeters) {
    // One channel, labelled L, reads meter index 1, so the meter frame at the end, on meters/1,
    // lands on channel 0.
    meters.setChannels({{"L", 1}});
    const PropertyPath& surround = kPaths.surroundMode;
    // Rows run in order on one controller, so each expectation depends on the rows before it:
    // online, a surround change also relays the meters; offline, mute and surround changes show
    // only the offline message.
    const std::vector<FrameCase> table = {
        {&kPaths.deviceOnline, true, {"online true"}},
        {&kPaths.levelDB, -30.0, {"show level -30.00"}},
        {&kPaths.mute, true, {"show mute -30.00"}},
        {&surround, "7.1", {"show surround -30.00", "relay meters"}},
        {&kPaths.deviceOnline, false, {"online false"}},
        {&kPaths.mute, false, {kOffline}},
        {&surround, "5.1", {kOffline}},
        {&kPaths.deviceOnline, true, {"online true"}},
        {&kPaths.dim, true, {"show dim -30.00"}},
    };
    for (std::size_t index = 0; index < table.size(); ++index) {
        report(*table[index].path, table[index].value);
        EXPECT_EQ(display.take(), table[index].shown) << "frame " << index;
    }

    // A level frame on the output's meters path updates the meter store and shows nothing on the
    // HUD.
    controller->handleFrame(MixerFrame{kPaths.crOutputBase + "/meters/1/MeterLevel/value", JSONValue(-12.0)});
    EXPECT_EQ(display.take(), Lines{}) << "a meter frame";
    EXPECT_EQ(meters.channels().at(0).level, -12.0);
}

// MARK: through the engine client

// The sink the application gives the controller: the engine client, reporting its states as it connects.
class MonitorControllerOnClientTest : public MonitorControllerTest {
protected:
    // The same controller, but writing to a real client aimed at the simulator; the client does
    // not connect until connectClient.
    void SetUp() override {
        ASSERT_TRUE(sim.isRunning());
        client = std::make_unique<MixerEngineClient>("127.0.0.1", sim.port());
        controller = std::make_unique<MonitorController>(*client, store, meters, kPaths, queue, settings(), display);
    }
    // The controller and the state stream are released before the client they were made on.
    void TearDown() override {
        controller.reset();
        states.reset();
        client.reset();
    }

    void connectClient() {
        // Forwards each state to the controller as the application does, and records readiness for
        // the wait below.
        states = client->states(queue, [this](State state) {
            ready = state == State::ready();
            controller->setConnectionState(state);
        });
        client->connect();
        ASSERT_TRUE(queue.runUntil([&] { return ready; }));
        // The client can be ready before the simulator counts the connection, so the case waits
        // for that too.
        ASSERT_TRUE(sim.waitForOpenConnections(1));
    }

    // The set requests that reached the engine, keep-alives aside. A marker sent last is on the wire once
    // everything before it is.
    Lines reachedEngine() {
        // The marker is a get, so it cannot be taken for one of the sets collected; the scan stops
        // at it.
        const MixerRequest marker = MixerRequest::get(MonitorPaths::talkbackOn().base());
        client->send(marker);
        EXPECT_TRUE(sim.waitForRequest(marker.wireString()));
        Lines found;
        for (const std::string& request : sim.requests()) {
            if (request == marker.wireString()) break;
            if (request.starts_with("set ") && request != "set /Sleep false") found.push_back(request);
        }
        return found;
    }

    EngineSimProcess sim;
    std::unique_ptr<MixerEngineClient> client;
    MixerEngineClient::Stream states;
    bool ready = false;
};

TEST_F(MonitorControllerOnClientTest, PressesReachTheEngineInCallOrder) {
    connectClient();
    reportOnline(-30);
    controller->handleHotkey(HotkeyAction::mute, HotkeyPhase::pressed);
    controller->handleHotkey(HotkeyAction::mono, HotkeyPhase::pressed);
    controller->handleHotkey(HotkeyAction::volumeDownCoarse, HotkeyPhase::pressed);
    // Mono writes both fold-down sets, so three presses make four requests, in call order.
    EXPECT_EQ(reachedEngine(), (Lines{set(kPaths.mute, "true"), set(kPaths.surroundStereoFoldDown, "true"),
                                      set(kPaths.mono, "true"), set(kPaths.levelDB, "-33.00")}));
}

// MARK: settings

struct SPLCase {
    bool enabled;
    double referenceDB;
    double shownDB;
};

TEST_F(MonitorControllerTest, TheSettingsAreReadAsTheyAreAtEachUse) {
    connect();
    reportOnline(-30);
    // With the readout off the controller gives 0 whatever the reference, and each mute report
    // passes that same value to the display.
    for (const SPLCase& row : {SPLCase{true, 94, 94}, SPLCase{false, 94, 0}, SPLCase{true, 105, 105}}) {
        splEnabled = row.enabled;
        splReferenceDB = row.referenceDB;
        EXPECT_EQ(controller->splReference(), row.shownDB);
        report(kPaths.mute, true);
        EXPECT_EQ(display.splReference, row.shownDB);
    }
    // A new appearance takes effect at the next show, with no new report needed.
    appearance = HUDAppearance::light;
    controller->showState();
    EXPECT_EQ(display.take().back(), "show level -30.00");
    EXPECT_EQ(display.shownAppearance, HUDAppearance::light);

    // A new fine step is used at the next press: -30 + 2 = -28.00.
    fineStepDB = 2;
    controller->handleHotkey(HotkeyAction::volumeUpFine, HotkeyPhase::pressed);
    EXPECT_EQ(sent(), Lines{set(kPaths.levelDB, "-28.00")});
}

}  // namespace
}  // namespace quillmark::testing
