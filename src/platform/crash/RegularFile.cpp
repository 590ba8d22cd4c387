#include "platform/crash/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmark {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool isRegularWithin(const struct stat& status, std::size_t limit) {
    return S_ISREG(status.st_mode) && status.st_size >= 0 && static_cast<std::size_t>(status.st_size) <= limit;
}

// Up to limit + 1 bytes: a file that grew past its size at open still ends up too large.
bool readAll(int file, std::size_t limit, std::string& text) {
    char buffer[kChunk];
    while (text.size() <= limit) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return false;
}

}  // namespace

std::optional<std::string> RegularFile::read(int directory, const std::string& name, std::size_t limit) {
    // Looked at before opening: opening a device can itself do something.
    struct stat status {};
    if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !isRegularWithin(status, limit))
        return std::nullopt;
    // O_NONBLOCK: should a FIFO have taken the name since, the open does not wait for a writer.
    const int file = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    std::string text;
    const bool whole = ::fstat(file, &status) == 0 && isRegularWithin(status, limit) && readAll(file, limit, text);
    ::close(file);
    if (!whole) return std::nullopt;
    return text;
}

}  // namespace quillmark
