#pragma once

#include <cstdlib>
#include <memory>

namespace quillmark {

// What xcb hands over (replies, errors, keycode lists) is the caller's to free with free().
struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace quillmark
