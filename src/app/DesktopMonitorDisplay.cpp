/*
 * Adapts MonitorDisplay to the desktop by forwarding each call: the HUD calls go to the
 * HUDWindowController with their std::string text turned into QString, the interface's online
 * state goes to the tray's title, and meter relays go to the stored callback.
 */
#include "app/DesktopMonitorDisplay.h"

#include "app/hud/HUDWindowController.h"
#include "app/status/StatusBarController.h"

#include <QString>

#include <utility>

namespace quillmark {

DesktopMonitorDisplay::DesktopMonitorDisplay(HUDWindowController& hud, StatusBarController& statusBar,
                                             std::function<void()> relayMeters)
    : hud_(hud), statusBar_(statusBar), relayMeters_(std::move(relayMeters)) {}

void DesktopMonitorDisplay::show(const MonitorSnapshot& snapshot, const MonitorEvent& event, double splReferenceAt0dBFS,
                                 HUDAppearance appearance, const std::optional<std::string>& referenceLabel) {
    // An absent label is passed on as absent rather than as an empty QString.
    std::optional<QString> label;
    if (referenceLabel) label = QString::fromStdString(*referenceLabel);
    hud_.show(snapshot, event, splReferenceAt0dBFS, appearance, label);
}

void DesktopMonitorDisplay::showMessage(const std::string& text, HUDAppearance appearance) {
    hud_.showMessage(QString::fromStdString(text), appearance);
}

void DesktopMonitorDisplay::setHeld(bool held) { hud_.setHeld(held); }

void DesktopMonitorDisplay::showInterfaceOnline(std::optional<bool> online) {
    // Stores the state on the tray controller, then asks it to rebuild its title.
    statusBar_.interfaceOnline = online;
    statusBar_.updateConnectionTitle();
}

void DesktopMonitorDisplay::relayMeters() {
    // With no callback given, a relay does nothing instead of throwing std::bad_function_call.
    if (relayMeters_) relayMeters_();
}

}  // namespace quillmark
