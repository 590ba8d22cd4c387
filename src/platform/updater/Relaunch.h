#pragma once

#include <string>
#include <vector>

namespace quillmark {

// Starts a program in place of this process once the application has shut down cleanly: the updated
// AppImage with this run's arguments. The request is kept until execIfRequested() runs at exit.
class Relaunch {
public:
    // This run's arguments after the program name, kept by main before the application object takes
    // out the options it handles itself (-platform xcb, -style ...): a relaunch without them would
    // come back on another platform. Empty until kept.
    static void keepArguments(std::vector<std::string> arguments);
    static const std::vector<std::string>& keptArguments();

    static void requestAfterExit(std::string program, std::vector<std::string> arguments);
    static bool isRequested();
    // Replaces this process with the requested program; returns only when nothing was requested or the
    // exec failed (logged).
    static void execIfRequested();

    Relaunch() = delete;
};

}  // namespace quillmark
