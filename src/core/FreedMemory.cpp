#include "core/FreedMemory.h"

#include <malloc.h>

namespace quillmark {

void FreedMemory::giveBackAfter(std::size_t messageBytes) {
    if (messageBytes < largeMessageBytes) return;
    // Every arena, not only the calling thread's: frames decoded on one thread are freed on another.
    malloc_trim(0);
}

}  // namespace quillmark
