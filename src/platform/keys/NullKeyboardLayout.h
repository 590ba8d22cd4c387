#pragma once

#include "platform/keys/KeyboardLayout.h"

namespace quillmark {

// Layouts where the desktop tells nothing of them (no X display): every key is empty.
class NullKeyboardLayout final : public KeyboardLayout {
public:
    KeySymbols symbolsAt(std::uint32_t) const override { return {}; }
};

}  // namespace quillmark
