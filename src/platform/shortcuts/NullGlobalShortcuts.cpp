/*
 * Stubs for desktops without global shortcuts: each registration reports unavailable, and
 * unregistering or setting a listener does nothing.
 */
#include "platform/shortcuts/NullGlobalShortcuts.h"

namespace quillmark {

RegistrationStatus NullGlobalShortcuts::registerShortcut(std::uint32_t, std::uint32_t, std::uint32_t, KeyBy) {
    return RegistrationStatus::Outcome::unavailable;
}

void NullGlobalShortcuts::unregisterShortcut(std::uint32_t) {}

void NullGlobalShortcuts::setListener(Listener) {}

}  // namespace quillmark
