/*
 * Turns engine frames and hotkeys into HUD updates and monitor writes. A frame the state store
 * recognises becomes a monitor event; any other frame is offered to the meter store. Writes are
 * allowed only while the connection is ready and the interface is not reported offline, and a
 * press while blocked shows the reason. A talkback hold that ends needing a switch-off leaves that
 * write owed until writing is allowed again. Reference recalls write a clamped level, and recall_
 * decides whether the HUD shows the recalled target or the reported level.
 */
#include "app/monitor/MonitorController.h"

#include "app/monitor/MonitorDisplay.h"
#include "base/MainQueue.h"
#include "core/ConnectionTitle.h"
#include "core/MeterStore.h"
#include "core/MixerFrame.h"
#include "core/MonitorStateStore.h"

#include <cstddef>
#include <utility>

namespace quillmark {

MonitorController::MonitorController(MixerRequestSink& requests, MonitorStateStore& state, MeterStore& meters,
                                     MonitorPaths paths, MainQueue& queue, MonitorSettings settings,
                                     MonitorDisplay& display)
    : state_(state), meters_(meters), queue_(queue), settings_(std::move(settings)), display_(display),
      control_(requests, state, std::move(paths)) {}

void MonitorController::setConnectionState(const MixerEngineClient::ConnectionState& state) {
    connection_ = state;
    const bool ready = state.kind() == MixerEngineClient::ConnectionState::Kind::ready;
    // connection_ is stored first, so the mayWrite() inside payTalkbackOff() sees the new state.
    control_.setConnectionReady(ready);
    // The engine may come back at another level; a step must not count from the old one.
    if (!ready) state_.forgetLevel();
    // Pays a switch-off owed since the connection was lost, once the connection is ready again.
    payTalkbackOff();
}

// MARK: frames

void MonitorController::handleFrame(const MixerFrame& frame) {
    const auto event = state_.apply(frame, control_.paths());
    // No monitor event: the frame is read as a meter level under the control-room output base.
    if (!event) {
        meters_.apply(frame, control_.paths().crOutputBase);
        return;
    }
    handleMonitorEvent(*event);
}

void MonitorController::handleMonitorEvent(const MonitorEvent& event) {
    const MonitorSnapshot& snapshot = state_.snapshot();
    // A change of online state shows the interface's status, and may settle a switch-off owed
    // while it was offline.
    if (event.kind() == MonitorEvent::deviceOnline) {
        display_.showInterfaceOnline(snapshot.deviceOnline);
        payTalkbackOff();
        return;
    }
    // While the interface reports itself offline, every other event shows the offline message
    // instead of the state.
    if (snapshot.deviceOnline == false) {
        showOffline();
        return;
    }
    // Only the shown copy takes the level recall_ picks; the store's snapshot is left untouched.
    const auto shown = recall_.decide(event.kind() == MonitorEvent::level, snapshot.levelDB, queue_.now());
    MonitorSnapshot displayed = snapshot;
    displayed.levelDB = shown.levelDB;
    show(displayed, event, shown.label);
    if (event.kind() == MonitorEvent::surround) display_.relayMeters();
}

// MARK: hotkeys

void MonitorController::handleHotkey(HotkeyAction action, HotkeyPhase phase) {
    const MonitorSnapshot& snapshot = state_.snapshot();
    const bool blocked = !mayWrite();
    // A release while blocked shows nothing; only a talkback release goes on.
    if (blocked && phase == HotkeyPhase::pressed) {
        showWhyNot();
        return;
    }
    // A talkback release ends its hold even while blocked, or the HUD would stay pinned.
    if (action == HotkeyAction::talkback) {
        handleTalkbackHotkey(phase);
        return;
    }
    // Every other action acts on press only.
    if (blocked || phase == HotkeyPhase::released) return;
    switch (action) {
    case HotkeyAction::mute: control_.toggle(control_.paths().mute.base(), snapshot.mute); break;
    case HotkeyAction::dim: control_.toggle(control_.paths().dim.base(), snapshot.dim); break;
    // Surround clears both switches, stereo sets the fold-down only, and mono sets both.
    case HotkeyAction::surround: control_.sendFoldDown(false, false); break;
    case HotkeyAction::stereo: control_.sendFoldDown(true, false); break;
    case HotkeyAction::mono: control_.sendFoldDown(true, true); break;
    case HotkeyAction::volumeUpFine: stepLevel(settings_.volumeStepFineDB()); break;
    case HotkeyAction::volumeUpCoarse: stepLevel(settings_.volumeStepCoarseDB()); break;
    case HotkeyAction::volumeDownFine: stepLevel(-settings_.volumeStepFineDB()); break;
    case HotkeyAction::volumeDownCoarse: stepLevel(-settings_.volumeStepCoarseDB()); break;
    // References 1 to 3 are list indexes 0 to 2.
    case HotkeyAction::recallReference1: recallReference(0); break;
    case HotkeyAction::recallReference2: recallReference(1); break;
    case HotkeyAction::recallReference3: recallReference(2); break;
    // Handled before the switch; listed so the switch covers every action.
    case HotkeyAction::talkback: break;
    }
}

void MonitorController::handleTalkbackHotkey(HotkeyPhase phase) {
    if (phase == HotkeyPhase::pressed) {
        // This press decides talkback anew, so an older hold's switch-off is no longer owed.
        talkbackOffOwed_ = false;
        // talkback_ decides from the time, and from whether talkback is already reported on,
        // whether this press switches it on.
        const bool switchOn = talkback_.press(queue_.now(), state_.snapshot().talkback == true);
        display_.setHeld(true);
        if (switchOn) control_.setTalkback(true);
        return;
    }
    endTalkbackHold();
}

void MonitorController::cancelTalkbackHold() {
    if (talkback_.isPressed()) endTalkbackHold();
}

void MonitorController::endTalkbackHold() {
    // talkback_ decides whether the release switches talkback off.
    const bool switchOff = talkback_.release(queue_.now());
    display_.setHeld(false);
    if (!switchOff) return;
    // Left on, the talkback microphone would stay live until somebody noticed.
    talkbackOffOwed_ = true;
    payTalkbackOff();
}

void MonitorController::payTalkbackOff() {
    // Stays owed while writing is blocked. For example, after a release while disconnected,
    // "false" is written at the next connection-state change or online-state event that allows
    // writing.
    if (!talkbackOffOwed_ || !mayWrite()) return;
    talkbackOffOwed_ = false;
    control_.setTalkback(false);
}

void MonitorController::stepLevel(double byDB) {
    // Fails when there is neither a pending nor a reported level.
    if (!control_.adjustLevel(byDB)) display_.showMessage(noLevelMessage, settings_.hudAppearance());
}

// MARK: reference recall

void MonitorController::recallReference(int index) {
    const auto levels = settings_.referenceLevels();
    // A missing slot or a slot without a level is ignored before the write check, so it shows no
    // message either.
    if (index < 0 || static_cast<std::size_t>(index) >= levels.size()) return;
    const ReferenceLevel& reference = levels[static_cast<std::size_t>(index)];
    if (!reference.level) return;
    if (!mayWrite()) {
        showWhyNot();
        return;
    }
    const MonitorSnapshot& snapshot = state_.snapshot();
    // The level the control writes, so the HUD never shows one that was not sent.
    const double target = MonitorControl::clamp(*reference.level);
    // Checked before the write, against the reported level. If the engine already stands at the
    // target, no level frame is expected, so the HUD is updated here.
    const bool landed = PendingRecall::hasLanded(snapshot.levelDB, target);
    control_.setLevel(target);
    recall_.record(reference.label, target, queue_.now(), landed);
    if (landed) show(state_.snapshot(), MonitorEvent::level, reference.label);
}

// MARK: display

void MonitorController::showState() { show(state_.snapshot(), MonitorEvent::level, std::nullopt); }

void MonitorController::show(const MonitorSnapshot& snapshot, const MonitorEvent& event,
                             const std::optional<std::string>& referenceLabel) {
    display_.show(snapshot, event, splReference(), settings_.hudAppearance(), referenceLabel);
}

bool MonitorController::mayWrite() const {
    // Only an interface reported offline blocks writing.
    return connection_.kind() == MixerEngineClient::ConnectionState::Kind::ready &&
           state_.snapshot().deviceOnline != false;
}

void MonitorController::showWhyNot() {
    // Without the engine, the connection's title explains the block; with it, the interface must
    // be offline.
    if (connection_.kind() != MixerEngineClient::ConnectionState::Kind::ready) {
        // The interface's last report means nothing without the engine: the tray's title leaves it out too.
        display_.showMessage(ConnectionTitle::text(connection_, std::nullopt), settings_.hudAppearance());
        return;
    }
    showOffline();
}

void MonitorController::showOffline() { display_.showMessage(offlineMessage, settings_.hudAppearance()); }

double MonitorController::splReference() const { return settings_.splReference(); }

}  // namespace quillmark
