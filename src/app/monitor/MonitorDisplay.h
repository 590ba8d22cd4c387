#pragma once

#include "app/look/HUDAppearance.h"
#include "core/MonitorEvent.h"
#include "core/MonitorSnapshot.h"

#include <optional>
#include <string>

namespace quillmark {

// Where the monitor's behaviour shows what it decided: the HUD, the tray's title and the meters' layout.
// The application implements it over its windows; tests record the calls. Main thread only.
class MonitorDisplay {
public:
    virtual ~MonitorDisplay() = default;

    // The HUD shows `snapshot` for `event`; `referenceLabel` names a recalled reference level.
    virtual void show(const MonitorSnapshot& snapshot, const MonitorEvent& event, double splReferenceAt0dBFS,
                      HUDAppearance appearance, const std::optional<std::string>& referenceLabel) = 0;
    // The HUD shows `text` in place of the state.
    virtual void showMessage(const std::string& text, HUDAppearance appearance) = 0;
    // While held the HUD never hides.
    virtual void setHeld(bool held) = 0;
    // The tray's title says whether the interface is online; empty: not reported.
    virtual void showInterfaceOnline(std::optional<bool> online) = 0;
    // The surround mode changed: the meters lay their channels out anew.
    virtual void relayMeters() = 0;
};

}  // namespace quillmark
