#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillmark {

// The desktop's keyboard layouts as they are now: what each physical key types.
class KeyboardLayout {
public:
    // The keysym each layout group puts on a key unmodified (its first level), in the groups' order, and the
    // group in use. No groups for a key the layouts leave empty.
    struct KeySymbols {
        std::vector<std::uint32_t> groups;
        std::size_t activeGroup = 0;
        friend bool operator==(const KeySymbols&, const KeySymbols&) = default;
    };

    virtual ~KeyboardLayout() = default;
    virtual KeySymbols symbolsAt(std::uint32_t nativeKeycode) const = 0;

    // The X server's layouts on Qt's xcb platform; elsewhere one that knows no key.
    static std::unique_ptr<KeyboardLayout> forThisDesktop();
};

}  // namespace quillmark
