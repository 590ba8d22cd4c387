/*
 * Interprets control lines one at a time and turns each into a call on the EngineServer. run
 * splits a line into a command word, one argument and the rest of the line, then checks the
 * argument forms that command accepts. It returns an error text for the caller to print, or
 * nothing on success. usage documents the same commands and is appended to the program's help.
 */
#include "FaultControl.h"

#include "EngineServer.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace quillmark::sim {

namespace {

// Bigger than any message a client should have to buffer (8 MiB).
constexpr std::size_t kDefaultOversizedBytes = 9u << 20;
// 9u << 20 is 9 MiB and 48u << 20 is 48 MiB, the largest unterminated message an oversized line
// may ask for.
constexpr std::size_t kMaxOversizedBytes = 48u << 20;

// The whole text must be a finite number above 0 and at most 3600, so "2s", "0" and "nan" are all
// rejected.
std::optional<double> parseSeconds(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(seconds) || seconds <= 0 || seconds > 3600)
        return std::nullopt;
    return seconds;
}

// The fixed prefix is 27 bytes and is padded with x to exactly the asked size. A size below 27
// still yields the whole prefix, e.g. asking for 10 gives 27 bytes.
std::string oversizedMessage(std::size_t bytes) {
    std::string message = R"({"path":"/devices","data":")";
    if (message.size() < bytes) message.append(bytes - message.size(), 'x');
    return message;  // no closing quote, no NUL
}

}  // namespace

FaultControl::FaultControl(EngineServer& server) : server_(server) {}

std::string FaultControl::usage() {
    return R"(Control lines (standard input, one per line; each answered by "ok: <line>" or "error: ..."):
  drop                 close every connection now
  refuse SECONDS       stop listening for SECONDS (connections are refused); open ones stay
  online true|false    set DeviceOnline of every device and report it
  surround MODE        set SurroundMonitorMode of every device (STEREO, 5.1, 7.1.4, ...) and report it
  gets off|on          stop answering gets / answer them again
  levels off|on        stop reporting CRMonitorLevel and CRMonitorLevelTapered values (at subscriptions
                       and after changes; gets still answer them) / report them again from the next change
  unknown refuse|ignore
                       refuse gets and subscriptions of unknown paths / ignore them again (a refusal
                       is {"path": PATH, "error": true, "data": "unknown path"})
  malformed            send every connection a message that is not JSON
  oversized [BYTES]    send every connection an unterminated message of BYTES bytes (default 9 MiB)
  set PATH VALUE       set a property as a client would (the hardware knob turning), e.g.
                       set /devices/0/outputs/22/CRMonitorLevel -30
  ping                 do nothing; the answer follows every line written before it
)";
}

// For "set /devices/0/outputs/22/CRMonitorLevel -30" the command is set and the argument is the
// path. getline leaves " -30", and only one leading space is dropped, so a value may itself hold
// spaces. A line whose word count fits no command falls through to the unknown command error.
std::optional<std::string> FaultControl::run(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    std::string argument;
    words >> command >> argument;
    std::string extra;
    std::getline(words, extra);
    if (!extra.empty() && extra.front() == ' ') extra.erase(0, 1);

    // Does nothing, so the answer only marks the point the output has reached.
    if (command == "ping" && argument.empty()) {
        // Nothing to do: the answer alone lets a reader catch up with the output.
    } else if (command == "drop" && argument.empty()) {
        server_.dropAll();
    } else if (command == "refuse") {
        const auto seconds = parseSeconds(argument);
        if (!seconds) return "refuse needs a number of seconds";
        // Seconds become whole milliseconds by rounding, e.g. 0.25 gives 250.
        server_.refuseFor(std::chrono::milliseconds(std::llround(*seconds * 1000)));
    } else if (command == "online" && (argument == "true" || argument == "false") && extra.empty()) {
        server_.setOnEveryDevice("DeviceOnline", argument == "true");
    } else if (command == "surround" && !argument.empty() && extra.empty()) {
        server_.setOnEveryDevice("SurroundMonitorMode", argument);
    } else if (command == "gets" && (argument == "on" || argument == "off") && extra.empty()) {
        server_.setAnsweringGets(argument == "on");
    } else if (command == "levels" && (argument == "on" || argument == "off") && extra.empty()) {
        // "levels off" means withholding on, so the flag is inverted.
        server_.setWithholdingLevels(argument == "off");
    } else if (command == "unknown" && (argument == "refuse" || argument == "ignore") && extra.empty()) {
        server_.setRefusingUnknownPaths(argument == "refuse");
    } else if (command == "malformed" && argument.empty()) {
        // The text is cut right after "data": but still ends with a NUL, so clients receive a
        // complete message that fails to parse as JSON.
        server_.sendToAll(std::string(R"({"path":"/devices","data":)") + '\0');
    } else if (command == "oversized" && extra.empty()) {
        std::size_t bytes = kDefaultOversizedBytes;
        if (!argument.empty()) {
            char* end = nullptr;
            bytes = std::strtoull(argument.c_str(), &end, 10);
            // strtoull must consume the whole argument, and 0 or anything over 48 MiB is refused.
            if (end != argument.c_str() + argument.size() || bytes == 0 || bytes > kMaxOversizedBytes)
                return "oversized takes a byte count up to " + std::to_string(kMaxOversizedBytes);
        }
        server_.sendToAll(oversizedMessage(bytes));
    } else if (command == "set" && !argument.empty() && !extra.empty()) {
        // The rest of the line, spaces included, is the value text handed to the tree.
        if (!server_.setProperty(argument, extra)) return "no property " + argument + " that takes " + extra;
    } else {
        return "unknown command: " + line;
    }
    return std::nullopt;
}

}  // namespace quillmark::sim
