#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quillmark {

// Reads a file another program may have replaced by something else: only a regular file is read, a
// link is not followed, a FIFO or device is not opened for reading, and no more than a bound is taken.
class RegularFile {
public:
    // The whole text of `name`, relative to the directory open as `directory` (AT_FDCWD for the
    // working directory); nothing when it is not a regular file or holds more than `limit` bytes.
    static std::optional<std::string> read(int directory, const std::string& name, std::size_t limit);

    RegularFile() = delete;
};

}  // namespace quillmark
