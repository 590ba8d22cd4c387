#pragma once

#include "platform/keys/KeyboardLayout.h"

#include <xcb/xcb.h>

namespace quillmark {

// The X server's keyboard layouts, read through XKB on the given connection (which has XKB in use, as Qt's
// has) each time they are asked for, so that a layout switched at run time is the one named.
class XcbKeyboardLayout final : public KeyboardLayout {
public:
    explicit XcbKeyboardLayout(xcb_connection_t* connection) : connection_(connection) {}
    KeySymbols symbolsAt(std::uint32_t nativeKeycode) const override;

private:
    xcb_connection_t* connection_;
};

}  // namespace quillmark
