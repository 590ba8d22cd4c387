#pragma once

#include "app/monitor/MonitorDisplay.h"

#include <functional>

namespace quillmark {

class HUDWindowController;
class StatusBarController;

// The monitor's display on the desktop: the HUD window, the tray's title, and the meters through
// `relayMeters`. Main thread only; the HUD and the tray must outlive it.
class DesktopMonitorDisplay final : public MonitorDisplay {
public:
    DesktopMonitorDisplay(HUDWindowController& hud, StatusBarController& statusBar, std::function<void()> relayMeters);

    void show(const MonitorSnapshot& snapshot, const MonitorEvent& event, double splReferenceAt0dBFS,
              HUDAppearance appearance, const std::optional<std::string>& referenceLabel) override;
    void showMessage(const std::string& text, HUDAppearance appearance) override;
    void setHeld(bool held) override;
    void showInterfaceOnline(std::optional<bool> online) override;
    void relayMeters() override;

private:
    HUDWindowController& hud_;
    StatusBarController& statusBar_;
    std::function<void()> relayMeters_;
};

}  // namespace quillmark
