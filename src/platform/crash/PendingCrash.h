#pragma once

#include "platform/crash/SentryEvent.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// A crash or hang record left on disk by an earlier run, read back and turned into a Sentry event.
struct PendingCrash {
    struct Image {
        std::uint64_t start = 0;
        std::uint64_t size = 0;
        std::string buildId;
        std::string path;
    };

    std::string kind;  // "crash" or "hang"
    double timestamp = 0;
    int signal = 0;
    int code = 0;
    std::uint64_t faultAddress = 0;
    std::uint64_t threadId = 0;
    std::int64_t hangMilliseconds = 0;
    std::optional<std::string> release;
    std::optional<std::string> environment;
    std::optional<std::string> osName;     // "Linux"
    std::optional<std::string> osVersion;  // the kernel release
    std::vector<std::uint64_t> frames;     // innermost first
    std::vector<Image> images;
    std::vector<SentryBreadcrumb> breadcrumbs;

    // Well above the largest record a run writes (every breadcrumb and image slot full).
    static constexpr std::size_t maximumSize = 1024 * 1024;

    // Nothing when the text is not a whole record (unreadable, truncated, of another format).
    static std::optional<PendingCrash> parse(const std::string& text);
    // Nothing also when the file is a link, no regular file, or larger than `maximumSize`.
    static std::optional<PendingCrash> read(const std::string& path);
    // The same for `name` in the directory open as `directory`.
    static std::optional<PendingCrash> readAt(int directory, const std::string& name);

    SentryEvent toEvent(const std::string& eventId) const;
};

}  // namespace quillmark
