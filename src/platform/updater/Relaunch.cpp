/*
 * Keeps this run's arguments and at most one pending relaunch in function-local statics;
 * execIfRequested turns the pending request into a null-terminated argv and replaces the process
 * with execv, so the request must be made before that call.
 */
#include "platform/updater/Relaunch.h"

#include "log/SystemLog.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace quillmark {
namespace {

struct Request {
    std::string program;
    std::vector<std::string> arguments;
};

// A function-local static exists from its first use, whatever order the other statics are
// initialised in.
std::optional<Request>& pending() {
    static std::optional<Request> request;
    return request;
}

std::vector<std::string>& kept() {
    static std::vector<std::string> arguments;
    return arguments;
}

}  // namespace

void Relaunch::keepArguments(std::vector<std::string> arguments) { kept() = std::move(arguments); }

const std::vector<std::string>& Relaunch::keptArguments() { return kept(); }

void Relaunch::requestAfterExit(std::string program, std::vector<std::string> arguments) {
    pending() = Request{std::move(program), std::move(arguments)};
}

bool Relaunch::isRequested() { return pending().has_value(); }

void Relaunch::execIfRequested() {
    if (!pending()) return;
    // The request is copied and cleared before exec, so a failed exec leaves nothing pending and a
    // second call returns at once.
    const Request request = *pending();
    pending().reset();
    std::vector<char*> argv;
    // execv takes non-const char pointers, so writable copies are made; they must stay alive until
    // execv returns. argv[0] is the program path.
    std::string zeroth = request.program;
    argv.push_back(zeroth.data());
    std::vector<std::string> arguments = request.arguments;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(request.program.c_str(), argv.data());
    // Reached only when execv returned, which it does only on failure.
    SystemLog::write("Quillmark: could not restart " + request.program + ": " + std::generic_category().message(errno));
}

}  // namespace quillmark
