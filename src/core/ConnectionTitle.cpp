/*
 * Gives each connection-state kind a fixed title, with the interface flag mattering only while
 * ready.
 */
#include "core/ConnectionTitle.h"

namespace quillmark {

std::string ConnectionTitle::text(const MixerEngineClient::ConnectionState& state,
                                  std::optional<bool> interfaceOnline) {
    using Kind = MixerEngineClient::ConnectionState::Kind;
    switch (state.kind()) {
    case Kind::waiting: return "Waiting for UA Console…";
    // The state's own text follows the dash.
    case Kind::failed: return "Disconnected — " + state.text();
    case Kind::idle: return "Idle";
    case Kind::connecting: return "Connecting to UA Mixer Engine…";
    // Only an engaged false gives this; true and an empty optional both read "Connected".
    case Kind::ready: return interfaceOnline == false ? "No interface detected" : "Connected";
    case Kind::cancelled: return "Disconnected";
    }
    // Reached only for a kind outside the listed ones; the title is then empty.
    return {};
}

}  // namespace quillmark
