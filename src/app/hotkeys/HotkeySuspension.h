#pragma once

#include <functional>

namespace quillmark {

// How a shortcut recorder keeps the global hotkeys off while it records: `suspend` when the first
// recording starts, `resume` when the last one ends, however it ends. Either may be empty: nothing to
// pause.
struct HotkeySuspension {
    std::function<void()> suspend;
    std::function<void()> resume;
};

}  // namespace quillmark
