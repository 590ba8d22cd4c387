#pragma once

#include <cstddef>

namespace quillmark {

// Hands back to the system the memory freed after a large engine message. The C library keeps freed
// small blocks for reuse, so the megabytes that decoding one large message takes would otherwise stay
// with the process long after the message is gone.
class FreedMemory {
public:
    // Everyday messages are far smaller: a meter level takes about 80 bytes, a node of the tree a few KiB.
    static constexpr std::size_t largeMessageBytes = 1 << 20;

    // Gives back what is free when a message of `messageBytes` was large; otherwise does nothing.
    static void giveBackAfter(std::size_t messageBytes);
};

}  // namespace quillmark
