// The application delegate against the real engine stand-in on an ephemeral port, offscreen, with
// the main thread's time on a manual queue.
#include "EngineSimProcess.h"
#include "WidgetTestSupport.h"
#include "FakeGlobalShortcuts.h"
#include "FirstRunAsked.h"
#include "ManualMainQueue.h"

#include "app/AppDelegate.h"
#include "app/dialogs/AboutWindowController.h"
#include "app/dialogs/WindowAppearance.h"
#include "app/hotkeys/HotkeyService.h"
#include "app/hud/HUDView.h"
#include "app/hud/HUDWindowController.h"
#include "app/look/HUDTokens.h"
#include "app/monitor/MeterSubscriptionManager.h"
#include "app/meters/MeterWindowController.h"
#include "app/preferences/HotkeyRecorderField.h"
#include "app/preferences/HotkeyRow.h"
#include "app/preferences/PreferencesView.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/settings/MemoryUserDefaults.h"
#include "app/settings/PreferencesStore.h"
#include "core/ConnectionTitle.h"

#include "QtSpin.h"
#include "TestApplication.h"
#include "TrayMenuChoice.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <utility>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
using Phase = HotkeyPhase;

// Returns the shared QApplication; start() calls it first so that one exists before the delegate
// builds any widget.
QApplication& application() { return testApplication<QApplication>(); }

// Runs a hook after every piece of main-thread work, so that a test can look between two frames that
// one spin handles together.
class ObservedQueue final : public MainQueue {
public:
    // Holds a reference only: the ManualMainQueue must outlive this object. In the fixture queue_
    // is declared before observedQueue_, so it is built first and destroyed last.
    explicit ObservedQueue(ManualMainQueue& queue) : queue_(queue) {}

    // Main thread only; runs after each item, including the delayed ones.
    std::function<void()> afterEach;

    // The wrapped item still goes into the manual queue, so it runs only when a test spins or runs
    // that queue, and afterEach runs once the work itself has returned.
    void post(Work work) override { queue_.post(observed(std::move(work))); }
    // Delayed work gets the same wrapper. The handle returned is the manual queue's own, so
    // cancelling through it cancels the wrapped item.
    Handle postAfter(Clock::duration delay, Work work) override {
        return queue_.postAfter(delay, observed(std::move(work)));
    }
    // Passes straight through, so advancing queue_ moves this queue's clock as well.
    Clock::time_point now() const override { return queue_.now(); }

private:
    // afterEach is read when the work runs, not when it is posted, so a hook set or cleared later
    // applies to work already queued.
    Work observed(Work work) {
        return [this, work = std::move(work)] {
            work();
            if (afterEach) afterEach();
        };
    }

    ManualMainQueue& queue_;
};

// Runs `undo` when the scope ends, an early ASSERT's return included.
class OnExit {
public:
    explicit OnExit(std::function<void()> undo) : undo_(std::move(undo)) {}
    // Calls undo_ without checking it. An empty std::function throws std::bad_function_call, and a
    // throw from a destructor ends the program, so the undo given must not be empty.
    ~OnExit() { undo_(); }
    // Copying is deleted so that one object, and only it, runs the undo.
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    std::function<void()> undo_;
};

// Each test calls start() itself, after setting any defaults or queue it wants the delegate to
// see. Unlike the first-run fixture, start() does not run the queue; tests spin until the delegate
// is armed or has state.
class AppDelegateTest : public ::testing::Test {
protected:
    void start(EngineSimProcess::Options simOptions = {}) {
        application();
        sim_ = std::make_unique<EngineSimProcess>(std::move(simOptions));
        ASSERT_TRUE(sim_->isRunning());
        // Written before the delegate is made, since the delegate reads defaults_ as it launches.
        markFirstRunQuestionsAsked(defaults_);
        AppDelegate::Options options;
        options.enginePort = sim_->port();
        // Read here only: a test that wants the observed queue must set delegateQueue_ before
        // calling start().
        options.queue = delegateQueue_;
        options.defaults = &defaults_;
        options.shortcuts = [this] { return std::make_unique<FakeGlobalShortcuts>(shortcuts_); };
        delegate_ = std::make_unique<AppDelegate>(options);
        delegate_->applicationDidFinishLaunching();
    }

    // The delegate is told it terminates before it is destroyed. runPending then runs any work
    // posted during shutdown while queue_ is still alive.
    void TearDown() override {
        if (delegate_) delegate_->applicationWillTerminate();
        delegate_.reset();
        queue_.runPending();
    }

    // Drives queue_ directly. Work posted through observedQueue_ lands in queue_ too, so it still
    // runs, with its hook.
    bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        return testing::spinUntil(queue_, done, timeout);
    }

    // The engine goes away and comes back on the same port, the client's fixed one, serving what
    // `simOptions` says.
    void restartSim(EngineSimProcess::Options simOptions) { startSimOn(stopSim(), std::move(simOptions)); }

    // The engine goes away; returns the port it served.
    std::uint16_t stopSim() {
        // The port is read before reset, which ends the process and leaves sim_ null until
        // startSimOn.
        const std::uint16_t port = sim_->port();
        sim_.reset();
        return port;
    }

    // Appends "--port" and the number to whatever extraArgs the caller passed. The port is
    // asserted because the client reconnects only to the port it was given. An ASSERT here ends
    // only this helper; the calling test carries on.
    void startSimOn(std::uint16_t port, EngineSimProcess::Options simOptions) {
        simOptions.extraArgs.insert(simOptions.extraArgs.end(), {"--port", std::to_string(port)});
        sim_ = std::make_unique<EngineSimProcess>(std::move(simOptions));
        ASSERT_TRUE(sim_->isRunning());
        ASSERT_EQ(sim_->port(), port);
    }

    // The engine's level, as the delegate has heard it.
    void setEngineLevel(double levelDB) {
        // The wait compares the snapshot's level exactly with levelDB, so it returns once the
        // delegate has handled the engine's report of that very value.
        ASSERT_TRUE(sim_->control("set /devices/0/outputs/22/CRMonitorLevel " + std::to_string(levelDB)));
        ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().levelDB == levelDB; }));
    }

    // Sends a key stroke edge through the hotkey service, as the desktop would.
    void fireHotkey(HotkeyAction action, GlobalShortcuts::Edge edge) {
        // Looks the action up among the service's registrations and calls the fake's listener with
        // its hotKeyID. The press therefore takes the service's path, not handleHotkey directly.
        // Only the first match is fired; an unregistered action records a non-fatal failure.
        for (const auto& registration : delegate_->hotkeys().registrations()) {
            if (registration.action == action) return shortcuts_.listener(registration.hotKeyID, edge);
        }
        ADD_FAILURE() << rawValue(action) << " is not registered";
    }

    // Exact whole-string match against every request the engine has recorded since its last
    // clearRequests.
    bool hasRequest(const std::string& text) const {
        const auto requests = sim_->requests();
        return std::find(requests.begin(), requests.end(), text) != requests.end();
    }

    // Keeps "subscribe " requests that do not name a meter path. The count then depends only on
    // the session and not on whether the meter window is shown; ArmingTwiceStartsNothingTwice
    // expects exactly 10 of them on one connection.
    std::vector<std::string> subscriptions() const {
        std::vector<std::string> picked;
        for (const auto& request : sim_->requests()) {
            if (request.rfind("subscribe ", 0) == 0 && request.find("/meters/") == std::string::npos)
                picked.push_back(request);
        }
        return picked;
    }

    // Ready once all four fields have a value: level, mute, talkback and whether the device is
    // online.
    bool waitForReportedState() {
        return spinUntil([&] {
            const auto& snapshot = delegate_->state().snapshot();
            return snapshot.levelDB.has_value() && snapshot.mute.has_value() && snapshot.talkback.has_value() &&
                   snapshot.deviceOnline.has_value();
        });
    }

    ManualMainQueue queue_;
    ObservedQueue observedQueue_{queue_};
    // The delegate's main queue: queue_ itself, or observedQueue_ in front of it.
    MainQueue* delegateQueue_ = &queue_;
    MemoryUserDefaults defaults_;
    FakeGlobalShortcuts::Log shortcuts_;
    // Held by pointer so that a test can stop the engine and start a new one on the same port.
    // Declared before delegate_, so the delegate is destroyed first.
    std::unique_ptr<EngineSimProcess> sim_;
    std::unique_ptr<AppDelegate> delegate_;
};

// One row of the dispatch table: the action pressed, and the exact requests left once the marker
// and any sleep write are removed.
struct Dispatch {
    HotkeyAction action;
    std::vector<std::string> expected;
};

TEST_F(AppDelegateTest, HotkeyActionsSendTheirCommandsOnPressOnly) {
    start();
    ASSERT_TRUE(waitForReportedState());
    // A known starting level of -30 dB, so the coarse step down is checked as the write -33.00 in
    // the table.
    ASSERT_TRUE(sim_->control("set /devices/0/outputs/22/CRMonitorLevel/value -30"));
    ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().levelDB == -30.0; }));
    const std::string o = "set /devices/0/outputs/22/";
    const std::vector<Dispatch> table = {
        {HotkeyAction::dim, {o + "DimOn/value/ true"}},
        {HotkeyAction::surround, {o + "SurroundStereoFoldDown/value/ false", o + "MixToMono/value/ false"}},
        {HotkeyAction::stereo, {o + "SurroundStereoFoldDown/value/ true", o + "MixToMono/value/ false"}},
        {HotkeyAction::mono, {o + "SurroundStereoFoldDown/value/ true", o + "MixToMono/value/ true"}},
        {HotkeyAction::volumeDownCoarse, {o + "CRMonitorLevel/value/ -33.00"}},
        {HotkeyAction::recallReference2, {}},  // the second reference has no level
    };
    // Each row is pressed and released. Since the expected lists hold only the press's commands,
    // the release must send nothing.
    for (const auto& row : table) {
        sim_->clearRequests();
        delegate_->handleHotkey(row.action, Phase::pressed);
        delegate_->handleHotkey(row.action, Phase::released);
        // Mute is the marker: everything sent before it is on the wire once it is.
        delegate_->handleHotkey(HotkeyAction::mute, Phase::pressed);
        ASSERT_TRUE(spinUntil([&] {
            const auto requests = sim_->requests();
            // Waits until the last request is the mute write: the row's own requests were sent
            // before it.
            return !requests.empty() && requests.back().rfind(o + "Mute/value/", 0) == 0;
        })) << rawValue(row.action);
        auto requests = sim_->requests();
        // Drops the mute marker, then every "set /Sleep false", wherever each appears, so that
        // only the row's commands are compared.
        requests.pop_back();
        std::erase(requests, std::string("set /Sleep false"));
        EXPECT_EQ(requests, row.expected) << rawValue(row.action);
        // The next row starts only once mute is known in the snapshot.
        ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().mute.has_value(); }));
    }
}

TEST_F(AppDelegateTest, ArmingTwiceStartsNothingTwice) {
    start();
    // Ten state subscriptions mark the session as set up before the second arming is tried.
    ASSERT_TRUE(spinUntil([&] { return subscriptions().size() >= 10; }));
    ASSERT_TRUE(delegate_->isArmed());
    // A second arming. The dim press after it is waited for on the wire, so any second connection
    // or repeated subscription would have shown up by the checks below.
    delegate_->armApp();
    delegate_->handleHotkey(HotkeyAction::dim, Phase::pressed);
    ASSERT_TRUE(spinUntil([&] { return hasRequest("set /devices/0/outputs/22/DimOn/value/ true"); }));
    EXPECT_EQ(sim_->connectionCount(), 1);
    EXPECT_EQ(subscriptions().size(), 10u);
}

// What the session decides is its own test's; here, that its decisions reach the tray and the meter window.
TEST_F(AppDelegateTest, TheEngineSessionReachesTheTrayTitleAndTheMeterWindow) {
    // Set before start() so the meter window shows at launch; its meter paths are then subscribed,
    // which the check at 557 looks for.
    defaults_.setBool("Quillmark.showMetersOnLaunch", true);
    start();
    ASSERT_TRUE(spinUntil([&] { return delegate_->meterWindow().isVisible(); })) << "asked for at launch";
    EXPECT_EQ(delegate_->statusBar().connectionState, MixerEngineClient::ConnectionState::ready());
    EXPECT_EQ(delegate_->statusBar().connectionTitle(), QStringLiteral("Connected"));
    EXPECT_TRUE(spinUntil([&] { return hasRequest("subscribe /devices/0/outputs/22/meters/1/MeterLevel"); }))
        << "the shown window's meters";
    EXPECT_TRUE(spinUntil([&] { return subscriptions().size() >= 10; }));
    EXPECT_EQ(delegate_->monitorPaths(), MonitorPaths::forDevice("0", "22"));

    // The engine goes away while the delegate is connected. The wait lasts until the tray's state
    // is anything but ready.
    const std::uint16_t port = stopSim();
    ASSERT_TRUE(spinUntil([&] {
        return delegate_->statusBar().connectionState.kind() != MixerEngineClient::ConnectionState::Kind::ready;
    }));
    const auto& statusBar = delegate_->statusBar();
    // The tray's title is checked against ConnectionTitle::text for whatever state it reached,
    // with no second argument, rather than against a fixed string.
    EXPECT_EQ(statusBar.connectionTitle().toStdString(), ConnectionTitle::text(statusBar.connectionState, std::nullopt))
        << "the title follows the state";
    // The engine comes back on the same port before the test ends.
    startSimOn(port, {});
}

TEST_F(AppDelegateTest, OfflineDeviceShowsTheMessageForMonitorFramesAndTheTitleForItself) {
    // The engine is started with its device offline. The title names the interface's absence at
    // once, while the HUD gets the message only when a monitor frame such as a mute change
    // arrives.
    start({.extraArgs = {"--offline"}});
    ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().deviceOnline == false; }));
    EXPECT_EQ(delegate_->statusBar().connectionTitle(), QStringLiteral("No interface detected"));
    // A mute change is what makes a monitor frame reach the HUD.
    ASSERT_TRUE(sim_->control("set /devices/0/outputs/22/Mute/value true"));
    ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().mute == true; }));
    EXPECT_EQ(delegate_->hud().view().message(), QStringLiteral("No Interface Detected"));
}

TEST_F(AppDelegateTest, SurroundFrameRelaysTheMetersAndTheHeader) {
    // Set to false so that the meter window stays hidden and its meters are not subscribed.
    defaults_.setBool("Quillmark.showMetersOnLaunch", false);
    start();
    ASSERT_TRUE(waitForReportedState());
    ASSERT_FALSE(delegate_->meterWindow().isVisible());
    // A 7.1 frame gives eight channels in the meter store and "7.1" in the header, even while the
    // window is hidden.
    ASSERT_TRUE(sim_->control("surround 7.1"));
    ASSERT_TRUE(spinUntil([&] { return delegate_->meterStore().channels().size() == 8; }));
    EXPECT_EQ(delegate_->meterWindow().view().surroundModeText(), QStringLiteral("7.1"));
    EXPECT_EQ(delegate_->meterSubscriber().subscribedCount, 0) << "hidden meters are not subscribed";
}

TEST_F(AppDelegateTest, SettingObservationsApplyChanges) {
    start();
    ASSERT_TRUE(spinUntil([&] { return delegate_->isArmed(); }));
    // Each preference is set directly and its effect checked at once, with no spin, so every
    // observation takes effect synchronously.
    delegate_->prefs().hudSize.set(HUDSize::large);
    EXPECT_EQ(delegate_->hud().window().size(), QSize(336, 123));
    EXPECT_TRUE(delegate_->hud().window().isVisible()) << "a new size is shown at once";

    delegate_->prefs().hudDurationSeconds.set(90.0);
    // 90 s is asked for and 60 s is used: the delay is held at 60 s.
    EXPECT_EQ(delegate_->hud().autoHideDelay(), 60s);

    // A persistent latch and automatic clip release are opposites: setting one clears the other
    // and the reverse.
    delegate_->prefs().clipLatchPersistent.set(true);
    EXPECT_FALSE(delegate_->meterStore().clipAutoReleaseEnabled);
    delegate_->prefs().clipLatchPersistent.set(false);
    EXPECT_TRUE(delegate_->meterStore().clipAutoReleaseEnabled);

    // The music order on a stereo session leaves two channels.
    delegate_->prefs().meterChannelOrder.set(MeterChannelOrder::music);
    EXPECT_EQ(delegate_->meterStore().channels().size(), 2u);
}

TEST_F(AppDelegateTest, RecallShowsItsTargetUntilTheEngineReportsIt) {
    // Set before start() so that afterEach can look at the HUD after every piece of the delegate's
    // main-thread work.
    delegateQueue_ = &observedQueue_;
    start();
    ASSERT_TRUE(waitForReportedState());
    const std::string setLevel = "set /devices/0/outputs/22/CRMonitorLevel ";
    ASSERT_TRUE(sim_->control(setLevel + "-30"));
    ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().levelDB == -30.0; }));
    // Reference 0 is "Mix" at -20 dB; the other two have no level.
    delegate_->prefs().referenceLevels.set(
        {{"Mix", -20.0}, {"Reference 2", std::nullopt}, {"Reference 3", std::nullopt}});

    // After each level frame: the level the engine reported in it and what the HUD shows.
    struct Shown {
        std::optional<double> reportedDB;
        std::optional<double> hudDB;
        std::optional<QString> label;
    };
    std::vector<Shown> shown;
    // One read may carry several frames, handled in one piece of work: a frame's outcome is looked at
    // when the next frame arrives, or when the work ends.
    std::optional<std::optional<double>> unlooked;
    auto look = [&] {
        if (!unlooked) return;
        const HUDView& view = delegate_->hud().view();
        // Records the waiting frame's reported level next to what the HUD shows now, then marks
        // nothing as waiting.
        shown.push_back({*std::exchange(unlooked, std::nullopt), view.snapshot().levelDB, view.referenceLabel()});
    };
    // Each state change first closes off the previous level frame, then marks a new one as waiting
    // if it is a level event.
    const Uuid listener = delegate_->state().observe([&](const MonitorSnapshot& snapshot, const MonitorEvent& event) {
        look();
        if (event.kind() == MonitorEvent::level) unlooked = snapshot.levelDB;
    });
    observedQueue_.afterEach = look;
    // The observer and the hook capture locals by reference. They are removed when the scope ends,
    // an early ASSERT's return included, before those locals go away.
    const OnExit unhook([&] {
        observedQueue_.afterEach = nullptr;
        delegate_->state().removeObserver(listener);
    });

    // The engine reports the old level once more before it reads the write. The queue does not run in
    // between, so the delegate handles that frame after the recall.
    ASSERT_TRUE(sim_->control(setLevel + "-30"));
    // Recalls "Mix", so -20 dB is sent while the engine's queued report of -30 dB is still on its
    // way.
    delegate_->recallReference(0);
    ASSERT_TRUE(spinUntil([&] { return delegate_->pendingRecall().hasLanded(); }));
    ASSERT_TRUE(sim_->sync());
    // Waits until the last recorded frame shows the target, after sync has flushed what the engine
    // still had to send.
    ASSERT_TRUE(spinUntil([&] { return !shown.empty() && shown.back().hudDB == -20.0; }));
    ASSERT_TRUE(std::any_of(shown.begin(), shown.end(), [](const Shown& s) { return s.reportedDB == -30.0; }))
        << "the old level was reported after the recall";
    // Every frame recorded from the recall to the landing shows -20 labelled "Mix", including the
    // stale -30 report.
    for (const Shown& s : shown) {
        EXPECT_EQ(s.hudDB, -20.0) << "engine reported " << s.reportedDB.value_or(0.0);
        EXPECT_EQ(s.label, QStringLiteral("Mix"));
    }

    // Landed: from now on the HUD follows the engine, still labelled within the recall's 1.5 s.
    shown.clear();
    // After landing, an engine change to -21 is shown as reported, and the label still reads
    // "Mix".
    ASSERT_TRUE(sim_->control(setLevel + "-21"));
    ASSERT_TRUE(spinUntil([&] { return !shown.empty() && shown.back().reportedDB == -21.0; }));
    EXPECT_EQ(shown.back().hudDB, -21.0);
    EXPECT_EQ(shown.back().label, QStringLiteral("Mix"));
}

TEST_F(AppDelegateTest, AppearanceReachesTheMeterWindowOnRealChangesOnly) {
    start();
    ASSERT_TRUE(spinUntil([&] { return delegate_->isArmed(); }));
    auto& appearance = delegate_->prefs().hudAppearance;
    MeterWindowController& meters = delegate_->meterWindow();
    // Dark, light, dark: each pass is a real change, and both the view and the window's palette
    // follow it.
    for (const bool dark : {true, false, true}) {
        appearance.set(dark ? HUDAppearance::dark : HUDAppearance::light);
        EXPECT_EQ(meters.view().isDarkAppearance(), dark);
        EXPECT_EQ(meters.window().palette().color(QPalette::Window).name().toStdString(),
                  HUDTokens::resolve(HUDTokens::bg, dark).name().toStdString());
    }

    // The window is put out of step with the setting: only a re-run of the observation brings it back.
    meters.setAppearance(HUDAppearance::light);
    // The loop's last pass left the setting dark, so this assignment has the same value and must
    // not re-run the observation.
    appearance.set(HUDAppearance::dark);
    EXPECT_FALSE(meters.view().isDarkAppearance()) << "assigning the same appearance re-ran the observation";
}

TEST_F(AppDelegateTest, ThePreferencesWindowIsMadeOnceFollowsTheAppearanceAndPausesTheHotkeysWhileRecording) {
    start();
    ASSERT_TRUE(spinUntil([&] { return delegate_->isArmed(); }));
    // The preferences window does not exist until it is first asked for.
    EXPECT_EQ(delegate_->preferencesWindow(), nullptr);
    delegate_->showPreferences();
    PreferencesWindowController* made = delegate_->preferencesWindow();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->window().isVisible());
    made->window().close();
    // Reopening after a close gives back the same controller, shown again.
    delegate_->showPreferences();
    EXPECT_EQ(delegate_->preferencesWindow(), made);
    EXPECT_TRUE(made->window().isVisible());

    HotkeyRecorderField& mute = made->view().recorder(HotkeyAction::mute);
    // Both the recorder field and the whole view follow the appearance.
    for (const bool dark : {true, false}) {
        delegate_->prefs().hudAppearance.set(dark ? HUDAppearance::dark : HUDAppearance::light);
        EXPECT_EQ(mute.drawsDark(), dark);
        EXPECT_EQ(made->view().drawsDark(), dark);
    }

    const std::size_t live = shortcuts_.live.size();
    ASSERT_GT(live, 0u);
    const QPointF cell = mute.cellRect().center();
    // A press on the recorder's cell centre starts recording. While it records, every live
    // shortcut is unregistered.
    QMouseEvent press(QEvent::MouseButtonPress, cell, mute.mapToGlobal(cell), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&mute, &press);
    ASSERT_TRUE(mute.isRecording());
    EXPECT_TRUE(shortcuts_.live.empty()) << "a bound combination must reach the field";
    // Escape sent to the window ends recording, and the same number of shortcuts is live again.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&made->window(), &escape);
    EXPECT_FALSE(mute.isRecording());
    EXPECT_EQ(shortcuts_.live.size(), live);
}

TEST_F(AppDelegateTest, TheHotkeyRowsMarkTheBindingsAnotherProgramHoldsAndShowingTheWindowTriesThemAgain) {
    // The fake refuses this key code, so the talkback binding fails to register at arming.
    shortcuts_.refusedKeys[17] = RegistrationStatus::refusedByServer(10);  // Ctrl+Alt+T: talkback
    start();
    ASSERT_TRUE(spinUntil([&] { return delegate_->isArmed(); }));
    delegate_->showPreferences();
    PreferencesView& view = delegate_->preferencesWindow()->view();
    EXPECT_EQ(view.hotkeyRow(HotkeyAction::talkback).notice(),
              QStringLiteral("Another program or the system holds Ctrl+Alt+T."));
    EXPECT_TRUE(view.hotkeyRow(HotkeyAction::dim).notice().isEmpty());

    // The other program lets go; the next look at the window finds the binding registered.
    shortcuts_.refusedKeys.clear();
    delegate_->preferencesWindow()->window().close();
    delegate_->showPreferences();
    EXPECT_TRUE(view.hotkeyRow(HotkeyAction::talkback).notice().isEmpty());
    EXPECT_FALSE(view.hotkeyRow(HotkeyAction::talkback).isHeldElsewhere());
}

TEST_F(AppDelegateTest, TheTrayCommandsOpenTheirWindowsAndToggleTheMeters) {
    start();
    ASSERT_TRUE(spinUntil([&] { return delegate_->isArmed(); }));
    // chooseTrayItem returns whether the item was found and chosen, so each use is asserted.
    const auto trigger = [&](const QString& title) { return chooseTrayItem(delegate_->statusBar(), title); };

    ASSERT_TRUE(trigger(QStringLiteral("About Quillmark")));
    ASSERT_NE(delegate_->aboutWindow(), nullptr);
    EXPECT_TRUE(delegate_->aboutWindow()->window().isVisible());

    ASSERT_TRUE(trigger(QStringLiteral("Preferences\u2026")));
    ASSERT_NE(delegate_->preferencesWindow(), nullptr);
    EXPECT_TRUE(delegate_->preferencesWindow()->window().isVisible());

    // Toggles the meters from whatever state they are in; two toggles must return them to it.
    const bool metersShown = delegate_->meterWindow().isVisible();
    ASSERT_TRUE(trigger(metersShown ? QStringLiteral("Hide Meters") : QStringLiteral("Show Meters")));
    EXPECT_NE(delegate_->meterWindow().isVisible(), metersShown);
    ASSERT_TRUE(trigger(metersShown ? QStringLiteral("Show Meters") : QStringLiteral("Hide Meters")));
    EXPECT_EQ(delegate_->meterWindow().isVisible(), metersShown);

    // This build has no update feed: the check says so in a notice and starts nothing.
    ASSERT_FALSE(delegate_->updater().isConfigured());
    QString notice;
    // Registered before the trigger. When the notice opens, it takes the text shown and clicks the
    // first button.
    whenDialogOpens([&](DialogWindow& dialog) {
        notice = dialog.panel().message().shownText();
        click(*dialog.panel().buttons().at(0));
    });
    ASSERT_TRUE(trigger(QStringLiteral("Check for Updates\u2026")));
    EXPECT_TRUE(notice.contains(QStringLiteral("cannot check for updates"))) << notice.toStdString();
    EXPECT_FALSE(delegate_->updater().didStart());
}

TEST_F(AppDelegateTest, AboutIsMadeOnceAndFollowsTheAppearanceWhileItExists) {
    start();
    ASSERT_TRUE(spinUntil([&] { return delegate_->isArmed(); }));
    auto& appearance = delegate_->prefs().hudAppearance;
    appearance.set(HUDAppearance::dark);
    // No About window exists before the first request.
    EXPECT_EQ(delegate_->aboutWindow(), nullptr);  // nothing before the first request

    delegate_->showAbout();
    AboutWindowController* about = delegate_->aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->window().isVisible());
    EXPECT_EQ(WindowAppearance::of(about->window()), HUDAppearance::dark);

    appearance.set(HUDAppearance::light);  // while it is open
    EXPECT_EQ(WindowAppearance::of(about->window()), HUDAppearance::light);
    about->window().close();
    // Changed while the window is closed, it still follows, since the controller outlives the
    // close.
    appearance.set(HUDAppearance::dark);  // while it is hidden
    EXPECT_EQ(WindowAppearance::of(about->window()), HUDAppearance::dark);

    delegate_->showAbout();
    // A second request gives back the same controller and shows it again.
    EXPECT_EQ(delegate_->aboutWindow(), about);
    EXPECT_TRUE(about->window().isVisible());
}

TEST_F(AppDelegateTest, BindingsAreRegisteredAgainOnRealChangesOnly) {
    start();
    ASSERT_TRUE(spinUntil([&] { return delegate_->isArmed(); }));
    auto& bindings = delegate_->prefs().bindings;
    // The keys registered now, as key code and mask.
    const auto liveKeys = [&] {
        // A multiset, so two bindings on the same key and mask would both count.
        std::multiset<std::pair<std::uint32_t, std::uint32_t>> keys;
        for (const auto& [id, key] : shortcuts_.live) keys.insert(key);
        return keys;
    };
    const auto keysOf = [](const HotkeyBindings& set) {
        std::multiset<std::pair<std::uint32_t, std::uint32_t>> keys;
        for (const auto& [action, binding] : set) keys.insert({binding.keyCode, binding.carbonModifiers});
        return keys;
    };
    // The first-run defaults without talkback, a set that differs from the one registered at
    // arming.
    HotkeyBindings changed = HotkeyBinding::firstRunDefaults();
    changed.erase(HotkeyAction::talkback);
    const std::size_t before = shortcuts_.registered.size();

    bindings.set(changed);
    // For example, if changed holds N bindings, this first set registers N more, then the equal
    // set adds none, and changing one key adds N again: 2N over the starting count.
    EXPECT_EQ(shortcuts_.registered.size(), before + changed.size()) << "each binding of the new set, once";
    EXPECT_EQ(liveKeys(), keysOf(changed));

    bindings.set(changed);
    EXPECT_EQ(shortcuts_.registered.size(), before + changed.size()) << "an equal set registered nothing";

    changed[HotkeyAction::dim].keyCode = 101;
    bindings.set(changed);
    EXPECT_EQ(shortcuts_.registered.size(), before + 2 * changed.size()) << "one changed key registers them all again";
    EXPECT_EQ(liveKeys(), keysOf(changed));
}

// The write that ends a talkback hold, shared by the talkback tests below.
const std::string kTalkbackOff = "set /TalkbackOn/value/ false";

TEST_F(AppDelegateTest, TalkbackReleasedWhileOfflineEndsTheHoldAndIsSwitchedOffOnceOnlineAgain) {
    start();
    ASSERT_TRUE(waitForReportedState());
    delegate_->handleHotkey(HotkeyAction::talkback, Phase::pressed);
    ASSERT_TRUE(spinUntil([&] { return hasRequest("set /TalkbackOn/value/ true"); }));
    ASSERT_TRUE(delegate_->hud().isPinned());

    ASSERT_TRUE(sim_->control("online false"));
    ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().deviceOnline == false; }));
    // A second on the manual clock makes the press a hold, so that the release must switch
    // talkback off.
    queue_.advance(1s);  // a hold: momentary, were the interface there
    // Released while the device is offline: the HUD is unpinned at once and no write is sent yet.
    delegate_->handleHotkey(HotkeyAction::talkback, Phase::released);
    EXPECT_FALSE(delegate_->hud().isPinned());

    // A dim press is the marker: a talkback write would be on the wire before it.
    delegate_->handleHotkey(HotkeyAction::dim, Phase::pressed);
    EXPECT_FALSE(hasRequest(kTalkbackOff)) << "written while the interface was offline";

    ASSERT_TRUE(sim_->control("online true"));
    ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().deviceOnline == true; }));
    // Once back online, a dim press is waited for on the wire; the deferred switch-off must have
    // gone out before it.
    delegate_->handleHotkey(HotkeyAction::dim, Phase::pressed);
    ASSERT_TRUE(spinUntil([&] { return hasRequest("set /devices/0/outputs/22/DimOn/value/ true"); }));
    EXPECT_TRUE(hasRequest(kTalkbackOff)) << "the hold's switch-off, once the interface was back";
}

TEST_F(AppDelegateTest, TalkbackHeldWhileTheEngineWentAwayIsSwitchedOffWhenItComesBack) {
    start();
    ASSERT_TRUE(waitForReportedState());
    // Through the hotkey service's listener, as the desktop would fire it, not through
    // handleHotkey directly.
    fireHotkey(HotkeyAction::talkback, GlobalShortcuts::Edge::down);
    ASSERT_TRUE(spinUntil([&] { return hasRequest("set /TalkbackOn/value/ true"); }));
    queue_.advance(1s);

    const std::uint16_t port = stopSim();
    ASSERT_TRUE(spinUntil([&] {
        return delegate_->statusBar().connectionState.kind() != MixerEngineClient::ConnectionState::Kind::ready;
    }));
    // Released while the engine is away: the hold ends at once, and the switch-off is sent once
    // the engine is back on its port.
    fireHotkey(HotkeyAction::talkback, GlobalShortcuts::Edge::up);
    EXPECT_FALSE(delegate_->hud().isPinned());

    startSimOn(port, {});
    EXPECT_TRUE(spinUntil([&] { return hasRequest(kTalkbackOff); })) << "a hold of 1 s is momentary";
}

// The preferences' recorder takes the keyboard while the talkback key is down, so that key's release
// never comes: the suspension ends the hold, and the switch-off waits for the interface.
TEST_F(AppDelegateTest, RecordingAHotkeyEndsATalkbackHoldAsItsReleaseWould) {
    start();
    ASSERT_TRUE(waitForReportedState());
    fireHotkey(HotkeyAction::talkback, GlobalShortcuts::Edge::down);
    ASSERT_TRUE(spinUntil([&] { return hasRequest("set /TalkbackOn/value/ true"); }));
    queue_.advance(1s);
    // Offline, so the switch-off that recording causes has to wait for the interface.
    ASSERT_TRUE(sim_->control("online false"));
    ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().deviceOnline == false; }));

    delegate_->showPreferences();
    HotkeyRecorderField& mute = delegate_->preferencesWindow()->view().recorder(HotkeyAction::mute);
    const QPointF cell = mute.cellRect().center();
    QMouseEvent press(QEvent::MouseButtonPress, cell, mute.mapToGlobal(cell), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Starting to record suspends the hotkeys, which ends the held talkback as its release would.
    QApplication::sendEvent(&mute, &press);
    ASSERT_TRUE(mute.isRecording());
    EXPECT_FALSE(delegate_->hud().isPinned());

    ASSERT_TRUE(sim_->control("online true"));
    EXPECT_TRUE(spinUntil([&] { return hasRequest(kTalkbackOff); })) << "a hold of 1 s is momentary";
}

// An engine that has not reported its level: "down" from a level nobody knows must not be loud.
TEST_F(AppDelegateTest, AStepSendsNothingUntilTheEngineReportsItsLevelOnThisConnection) {
    // The engine reports mute and online state but not its level, so the delegate has no level to
    // step from.
    start({.extraArgs = {"--withhold-levels"}});
    ASSERT_TRUE(spinUntil([&] {
        const auto& snapshot = delegate_->state().snapshot();
        return snapshot.mute.has_value() && snapshot.deviceOnline.has_value();
    }));
    const std::string write = "set /devices/0/outputs/22/CRMonitorLevel/value/ ";
    std::optional<QString> said;  // by the HUD at the step
    // Clears the requests, steps down, reads the HUD's message, then presses surround, whose
    // MixToMono write is waited for as the marker. Returns only the level writes.
    const auto levelWrites = [&] {
        // The mono switch is the marker: a level write would be on the wire before it.
        sim_->clearRequests();
        delegate_->handleHotkey(HotkeyAction::volumeDownCoarse, Phase::pressed);
        said = delegate_->hud().view().message();
        delegate_->handleHotkey(HotkeyAction::surround, Phase::pressed);
        EXPECT_TRUE(spinUntil([&] { return hasRequest("set /devices/0/outputs/22/MixToMono/value/ false"); }));
        std::vector<std::string> writes;
        for (const auto& request : sim_->requests())
            if (request.starts_with(write)) writes.push_back(request);
        return writes;
    };
    EXPECT_EQ(levelWrites(), std::vector<std::string>{});
    EXPECT_EQ(said, QStringLiteral("No Level Reported"));

    // A recall sets an absolute level, so it is sent even with no level known.
    delegate_->prefs().referenceLevels.set(
        {{"Mix", -20.0}, {"Reference 2", std::nullopt}, {"Reference 3", std::nullopt}});
    delegate_->recallReference(0);
    EXPECT_TRUE(spinUntil([&] { return hasRequest(write + "-20.00"); })) << "an absolute level needs none";

    // Known, then the engine comes back at -45 dB without saying so.
    ASSERT_TRUE(sim_->control("levels on"));
    setEngineLevel(-20);
    restartSim({.extraArgs = {"--withhold-levels"}});
    ASSERT_TRUE(sim_->control("set /devices/0/outputs/22/CRMonitorLevel -45"));
    // Ten state subscriptions show that the delegate has reconnected to the new engine.
    ASSERT_TRUE(spinUntil([&] { return subscriptions().size() >= 10; }));
    EXPECT_FALSE(delegate_->state().snapshot().levelDB) << "the level from before the drop";
    EXPECT_EQ(levelWrites(), std::vector<std::string>{}) << "a step from the forgotten -20 dB";
    EXPECT_EQ(said, QStringLiteral("No Level Reported"));

    ASSERT_TRUE(sim_->control("levels on"));
    setEngineLevel(-45);
    // With -45 dB reported, the coarse step sends -48.00 and the HUD shows no message.
    EXPECT_EQ(levelWrites(), std::vector<std::string>{write + "-48.00"});
    EXPECT_EQ(said, std::nullopt);
}

// Every view of the mode measures its text: the meter window's header, shown, gets only its start.
TEST_F(AppDelegateTest, ALongSurroundModeReachesTheShownMeterHeaderCut) {
    start();
    ASSERT_TRUE(waitForReportedState());
    delegate_->meterWindow().show();
    // 64 KiB of 'M', far longer than any header can hold.
    const std::string mode(64 * 1024, 'M');
    ASSERT_TRUE(sim_->control("surround " + mode));
    // Waits for the mode to leave "STEREO", which shows the long frame has been handled.
    ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().surroundMode != "STEREO"; }));
    const QString header = delegate_->meterWindow().view().surroundModeText();
    // The header holds exactly surroundModeLimit characters, all from the start of the mode.
    EXPECT_EQ(header.size(), static_cast<qsizetype>(MonitorStateStore::surroundModeLimit));
    EXPECT_TRUE(header.startsWith(QStringLiteral("MMMM")));
    // An unknown mode is laid out with two channels.
    EXPECT_EQ(delegate_->meterStore().channels().size(), 2u) << "laid out as stereo";
}

TEST_F(AppDelegateTest, ReapplyingTheBindingsEndsATalkbackHoldAsItsReleaseWould) {
    start();
    ASSERT_TRUE(waitForReportedState());
    fireHotkey(HotkeyAction::talkback, GlobalShortcuts::Edge::down);
    ASSERT_TRUE(spinUntil([&] { return hasRequest("set /TalkbackOn/value/ true"); }));
    ASSERT_TRUE(delegate_->hud().isPinned());
    queue_.advance(1s);

    // The service swallows the release of a key held across a re-apply.
    HotkeyBindings changed = delegate_->prefs().bindings.value();
    // A real change, unlike an equal set, which registers nothing, so the bindings are applied
    // again while talkback is held.
    changed[HotkeyAction::dim].keyCode = 101;
    delegate_->prefs().bindings.set(changed);
    EXPECT_FALSE(delegate_->hud().isPinned());
    EXPECT_TRUE(spinUntil([&] { return hasRequest(kTalkbackOff); })) << "a hold of 1 s is momentary";
}

TEST_F(AppDelegateTest, AStepLostWhileTheEngineIsAwayLeavesNothingPending) {
    start();
    ASSERT_TRUE(waitForReportedState());
    const std::string write = "set /devices/0/outputs/22/CRMonitorLevel/value/ ";
    setEngineLevel(-30);
    // Two quick steps, before the engine reports the first, add up.
    delegate_->handleHotkey(HotkeyAction::volumeUpFine, Phase::pressed);
    delegate_->handleHotkey(HotkeyAction::volumeUpFine, Phase::pressed);
    ASSERT_TRUE(spinUntil([&] { return hasRequest(write + "-28.00"); }));
    EXPECT_TRUE(hasRequest(write + "-29.00"));
    ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().levelDB == -28.0; }));

    const std::uint16_t port = stopSim();
    ASSERT_TRUE(spinUntil([&] {
        return delegate_->statusBar().connectionState.kind() != MixerEngineClient::ConnectionState::Kind::ready;
    }));
    // Sent with the engine away. It would have gone from -28 to -25 and must be dropped, not kept
    // as a target.
    delegate_->handleHotkey(HotkeyAction::volumeUpCoarse, Phase::pressed);  // lost
    startSimOn(port, {});
    ASSERT_TRUE(spinUntil([&] { return subscriptions().size() >= 10; }));
    // A fresh level of -50 dB on the new connection. The coarse step down must give -53.00 alone,
    // with no write from the lost step.
    setEngineLevel(-50);
    delegate_->handleHotkey(HotkeyAction::volumeDownCoarse, Phase::pressed);
    ASSERT_TRUE(spinUntil([&] { return hasRequest(write + "-53.00"); }));
    std::vector<std::string> writes;
    for (const auto& request : sim_->requests()) {
        if (request.starts_with(write)) writes.push_back(request);
    }
    EXPECT_EQ(writes, std::vector<std::string>{write + "-53.00"}) << "a step from the lost -25 dB";
}

// One recall row: the reference asked for, the text written, and the level the engine then
// reports.
struct OutOfRangeRecall {
    double referenceDB;
    std::string written;
    double sentDB;
};

TEST_F(AppDelegateTest, ARecallOutsideTheRangeShowsTheLevelItSent) {
    start();
    ASSERT_TRUE(waitForReportedState());
    // -120 dB is sent as -96.00 and 5 dB as 0.00.
    const std::vector<OutOfRangeRecall> table = {{-120.0, "-96.00", -96.0}, {5.0, "0.00", 0.0}};
    for (const auto& row : table) {
        // Each row starts from a known -30 dB, so the recall is a change the engine must report.
        setEngineLevel(-30);
        delegate_->prefs().referenceLevels.set(
            {{"Far", row.referenceDB}, {"Reference 2", std::nullopt}, {"Reference 3", std::nullopt}});
        delegate_->recallReference(0);
        ASSERT_TRUE(
            spinUntil([&] { return hasRequest("set /devices/0/outputs/22/CRMonitorLevel/value/ " + row.written); }));
        ASSERT_TRUE(spinUntil([&] { return delegate_->state().snapshot().levelDB == row.sentDB; }));
        // The recall counts as landed when the engine reports the level that was sent, not the
        // reference's own value.
        EXPECT_TRUE(delegate_->pendingRecall().hasLanded()) << row.referenceDB;
        EXPECT_EQ(delegate_->hud().view().snapshot().levelDB, row.sentDB) << row.referenceDB;
        EXPECT_EQ(delegate_->hud().view().referenceLabel(), QStringLiteral("Far"));
    }
}

}  // namespace
}  // namespace quillmark::testing
