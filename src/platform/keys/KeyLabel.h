#pragma once

#include "platform/keys/KeyboardLayout.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillmark {

// The name of a physical key as the layout in use shows it, upper-cased: "Ö", "É", "&", "^" (a dead key by
// its accent). A letter of a script other than Latin (Cyrillic, Greek, ...) is named by its Latin twin, the
// key's symbol in the first group that is Latin there, as desktops name shortcuts; nothing when no group
// names the key.
class KeyLabel {
public:
    static std::optional<std::string> of(const KeyboardLayout::KeySymbols& symbols);
    // The character a keysym types (a dead key: its accent standing alone), or nothing for a keysym whose
    // character this table does not know (function keys, the legacy non-Latin ranges).
    static std::optional<char32_t> characterOf(std::uint32_t keysym);
};

}  // namespace quillmark
