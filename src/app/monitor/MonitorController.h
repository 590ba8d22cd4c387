#pragma once

#include "app/hotkeys/HotkeyAction.h"
#include "app/hotkeys/HotkeyPhase.h"
#include "app/monitor/MonitorControl.h"
#include "app/monitor/MonitorSettings.h"
#include "app/monitor/PendingRecall.h"
#include "app/monitor/TalkbackLatch.h"
#include "core/MixerEngineClient.h"
#include "core/MonitorEvent.h"
#include "core/MonitorPaths.h"
#include "core/MonitorSnapshot.h"

#include <optional>
#include <string>

namespace quillmark {

class MainQueue;
class MeterStore;
class MixerRequestSink;
class MonitorDisplay;
class MonitorStateStore;
struct MixerFrame;

// What a frame, a hotkey, a talkback stroke and a reference recall do: the monitor's behaviour between
// the engine's reports, the user's keys and what the display shows. It writes through its MonitorControl,
// latches talkback by the key's stroke and shows a recalled level until the engine reports it. While the
// connection is not ready, or the interface is reported offline, a press only says so on the HUD; a
// talkback hold that ends meanwhile owes the engine its switch-off, written once it can be. A level step
// needs a level the engine reported on this connection. Main thread only; every reference must outlive
// the controller.
class MonitorController {
public:
    static constexpr char offlineMessage[] = "No Interface Detected";
    static constexpr char noLevelMessage[] = "No Level Reported";

    MonitorController(MixerRequestSink& requests, MonitorStateStore& state, MeterStore& meters, MonitorPaths paths,
                      MainQueue& queue, MonitorSettings settings, MonitorDisplay& display);
    MonitorController(const MonitorController&) = delete;
    MonitorController& operator=(const MonitorController&) = delete;

    // Every connection state as the main thread hears of it; not ready (idle) until told. Also tells the
    // control. Leaving ready forgets the reported level; at ready an owed talkback switch-off is written.
    void setConnectionState(const MixerEngineClient::ConnectionState& state);

    // A frame from the engine: a monitor value into the state and onto the display, anything else to the meters.
    void handleFrame(const MixerFrame& frame);
    // What the display shows for one change of the state.
    void handleMonitorEvent(const MonitorEvent& event);
    // While not connected or the interface is offline a press only says so; a talkback release still ends
    // its hold.
    void handleHotkey(HotkeyAction action, HotkeyPhase phase);
    // Pressed: holds the HUD and may switch talkback on. Released: ends the hold and may switch it off.
    void handleTalkbackHotkey(HotkeyPhase phase);
    // Recalls saved reference `index` (0 to 2); from a hotkey or the tray menu.
    void recallReference(int index);
    // The talkback key's release will never arrive (the hotkeys were registered again while it was down):
    // ends its hold as the release would. Nothing while the key is up.
    void cancelTalkbackHold();
    // Shows the state as it is, unlabelled, as a level change does.
    void showState();
    // The SPL readout's reference, or 0 while the readout is off.
    double splReference() const;

    MonitorControl& control() { return control_; }
    const PendingRecall& pendingRecall() const { return recall_; }
    // A hold ended while nothing could be written: talkback is to be switched off once it can be.
    bool owesTalkbackOff() const { return talkbackOffOwed_; }

private:
    // Unpins the HUD and writes the switch-off the latch asks for, or owes it while nothing can be written.
    void endTalkbackHold();
    // Writes the owed switch-off once writing is possible.
    void payTalkbackOff();
    // A level step, or the HUD says there is no level to step from.
    void stepLevel(double byDB);
    // Connected and the interface not reported offline: a press may act.
    bool mayWrite() const;
    // Why a press does nothing now: the connection state's words, else the interface offline.
    void showWhyNot();
    void show(const MonitorSnapshot& snapshot, const MonitorEvent& event,
              const std::optional<std::string>& referenceLabel);
    void showOffline();

    MonitorStateStore& state_;
    MeterStore& meters_;
    MainQueue& queue_;
    MonitorSettings settings_;
    MonitorDisplay& display_;
    MonitorControl control_;
    PendingRecall recall_;
    TalkbackLatch talkback_;
    MixerEngineClient::ConnectionState connection_;
    bool talkbackOffOwed_ = false;
};

}  // namespace quillmark
