#pragma once

#include "core/MixerEngineClient.h"

#include <optional>
#include <string>

namespace quillmark {

// The words that name a connection state for the user, as the tray's title line shows them; the HUD
// says the same while a hotkey cannot act. UTF-8.
struct ConnectionTitle {
    // `interfaceOnline` counts only while ready: false gives "No interface detected".
    static std::string text(const MixerEngineClient::ConnectionState& state, std::optional<bool> interfaceOnline);
};

}  // namespace quillmark
