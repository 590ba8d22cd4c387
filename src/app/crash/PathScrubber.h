#pragma once

#include "platform/crash/SentryBreadcrumb.h"
#include "platform/crash/SentryEvent.h"

#include <string>
#include <vector>

namespace quillmark {

// Removes file-system paths that could identify the user from crash events and breadcrumbs before
// they are sent: the home directory becomes "<home>", other user places "<path-scrubbed>".
class PathScrubber {
public:
    // The home-directory texts replaced by "<home>" and the prefixes the file-path rule shortens, for
    // one home directory; and the program's own files, always named by their file name alone, since
    // the directory it is installed in can carry the account's name.
    struct Rules {
        std::vector<std::string> homePrefixes;
        std::vector<std::string> filePathPrefixes;
        std::vector<std::string> programPaths;
    };

    static Rules rulesFor(const std::string& home, const std::vector<std::string>& programPaths = {});
    // This user's rules, with this program's executable and the AppImage it runs from, built once.
    static const Rules& rules();

    static void scrubPaths(SentryEvent& event) { scrubPaths(event, rules()); }
    static void scrubPaths(SentryBreadcrumb& breadcrumb) { scrubPaths(breadcrumb, rules()); }
    static void scrubPaths(SentryEvent& event, const Rules& rules);
    static void scrubPaths(SentryBreadcrumb& breadcrumb, const Rules& rules);

    static std::string scrubText(const std::string& text, const Rules& rules);
    static std::string scrubFilePath(const std::string& path, const Rules& rules);

    PathScrubber() = delete;
};

}  // namespace quillmark
