/*
 * Reads the program's arguments in one pass in which every argument must be an option. Our own
 * options (--engine-port with its value, --ignore-sigterm) are kept in order for EnginePortOption,
 * Qt's options are stepped over together with their values, and --help or --version ends the scan
 * at once. After the loop the engine port is resolved from the kept options or the environment
 * variable, and a bad value refuses the whole line. answer() then turns a request other than a run
 * into output and an exit status, with usage() and version() supplying the texts.
 */
#include "app/CommandLine.h"

#include "app/EnginePortOption.h"
#include "app/look/ResourceBundle.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string_view>

namespace quillmark {

namespace {

constexpr std::string_view kEnginePort = "--engine-port";

// Qt's options as Qt 6 takes them out of argv (the application classes and the xcb platform), in
// their one-dash form; Qt takes each with two dashes as well.
constexpr std::array<std::string_view, 17> kQtOptionsWithValue = {"-platform",        "-platformpluginpath",
                                                                  "-platformtheme",   "-plugin",
                                                                  "-qwindowgeometry", "-geometry",
                                                                  "-qwindowtitle",    "-title",
                                                                  "-qwindowicon",     "-icon",
                                                                  "-session",         "-style",
                                                                  "-stylesheet",      "-qmljsdebugger",
                                                                  "-display",         "-name",
                                                                  "-visual"};
// These take no value, so the scan does not skip the argument after them.
constexpr std::array<std::string_view, 7> kQtFlags = {"-reverse", "-testability", "-widgetcount", "-nograb",
                                                      "-dograb",  "-qdevel",      "-qdebug"};
// Matched as prefixes, so "-style=fusion" and "--style=fusion" both pass; the value after "=" is
// not checked here.
constexpr std::array<std::string_view, 3> kQtOptionsWithInlineValue = {"-style=", "-stylesheet=", "-qmljsdebugger="};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

template <std::size_t N>
bool startsWithAny(const std::array<std::string_view, N>& prefixes, std::string_view text) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [text](std::string_view prefix) { return text.starts_with(prefix); });
}

// Maps the two-dash spelling onto the one-dash table entry: "--display" becomes "-display", and
// "-display" is returned unchanged.
std::string_view oneDash(std::string_view option) { return option.starts_with("--") ? option.substr(1) : option; }

// The reason and a pointer to --help, each ending its line, ready for answer() to write to the
// error stream.
std::string refusal(const std::string& reason) {
    return "quillmark: " + reason + "\nTry 'quillmark --help' for more information.\n";
}

}  // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& arguments, const char* enginePortVariable) {
    CommandLine line;
    // Sets the request and the fault on `line` and returns a copy of it, so each fault path is a
    // single return and the first fault met wins.
    const auto refuse = [&line](const std::string& reason) {
        line.request_ = Request::refused;
        line.fault_ = refusal(reason);
        return line;
    };
    // The program takes no operands, so nothing is accepted after "--": "-- x" is refused, while a
    // trailing "--" alone passes.
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Whether another argument follows, for the options that consume the next one; computed
        // before `i` is advanced.
        const bool hasValue = i + 1 < arguments.size();
        // An empty string and a lone "-" fail the size test and are refused as unexpected, as is
        // any word not starting with a dash.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-')
            return refuse("unexpected argument '" + argument + "'");
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            // Later arguments are not examined, so "--help --bogus" prints the help, while
            // "--bogus --help" is refused before --help is reached.
            line.request_ = Request::help;
            return line;
        } else if (argument == "--version") {
            line.request_ = Request::version;
            return line;
        } else if (argument == "--ignore-sigterm") {
            line.ignoresSigterm_ = true;
            // Also kept in ownOptions_, so that list holds all of our options in their order.
            line.ownOptions_.push_back(argument);
        } else if (argument == kEnginePort) {
            // A trailing "--engine-port" is refused here; the value itself is not checked until
            // EnginePortOption::resolve runs after the loop.
            if (!hasValue) return refuse("option '" + argument + "' needs a value");
            line.ownOptions_.push_back(argument);
            // The pre-increment moves past the value so the loop does not read it as an option;
            // "-5" is therefore taken as the value and refused later as no port.
            line.ownOptions_.push_back(arguments[++i]);
        } else if (argument.starts_with(std::string(kEnginePort) + "=")) {
            // Kept as one element for EnginePortOption to split; "--engine-port=" with nothing
            // after it is refused there, since an empty value is no port.
            line.ownOptions_.push_back(argument);
        } else if (contains(kQtOptionsWithValue, oneDash(argument))) {
            if (!hasValue) return refuse("option '" + argument + "' needs a value");
            // The value is skipped unread and left to Qt.
            ++i;
        } else if (!contains(kQtFlags, oneDash(argument)) &&
                   !startsWithAny(kQtOptionsWithInlineValue, oneDash(argument))) {
            // Anything that is neither ours nor Qt's ends the parse with a fault.
            return refuse("unrecognized option '" + argument + "'");
        }
    }
    // Reached only when the loop ran to its end without a request; the variable is looked at only
    // when no --engine-port was given.
    const EnginePortOption::Choice enginePort = EnginePortOption::resolve(line.ownOptions_, enginePortVariable);
    if (!enginePort.fault.empty()) return refuse(enginePort.fault);
    // Stays empty when neither source gave a port, which means the fixed port.
    line.enginePort_ = enginePort.port;
    return line;
}

std::optional<int> CommandLine::answer(std::ostream& out, std::ostream& error) const {
    // A run prints nothing and lets the caller go on; help and version fall through to the flush
    // check, while a refusal returns refusedStatus without one.
    switch (request_) {
    case Request::run: return std::nullopt;
    case Request::help: out << usage(); break;
    case Request::version: out << version() << '\n'; break;
    case Request::refused: error << fault_; return refusedStatus;
    }
    // A terminal's answer that never arrived (a full disk, a closed pipe) is not a success.
    if (!out.flush()) {
        error << "quillmark: could not write to standard output\n";
        return 1;
    }
    return 0;
}

// A raw string, so its line breaks and indentation print exactly as written.
std::string CommandLine::usage() {
    return R"(Usage: quillmark [OPTION]...
A tray companion for the monitor section of the mixer engine at 127.0.0.1:4710: a HUD on every
monitor change, global hotkeys, meters and reference levels. One copy runs per user and settings
location: starting another asks the running one to quit, and the new one takes over.

Options:
  -h, --help            print this help and exit
      --version         print the version and exit
      --engine-port N   connect to the engine on port N (1 to 65535) instead of 4710 (for
                        tests); any other value is refused
      --ignore-sigterm  refuse the quit request a newer copy sends (for tests)
Qt's own options are accepted as well: -platform NAME, -style NAME, -display DISPLAY and the others
Qt documents for QApplication.

Environment:
  QUILLMARK_ENGINE_PORT  the engine's port when --engine-port is not given; a value that is no
                         port (1 to 65535) is refused as a wrong option is
  XDG_CONFIG_HOME        settings in $XDG_CONFIG_HOME/Quillmark/Quillmark.ini (default
                         ~/.config/Quillmark/Quillmark.ini), the login item in
                         $XDG_CONFIG_HOME/autostart; copies with different settings locations
                         are separate instances
  XDG_STATE_HOME         crash records in $XDG_STATE_HOME/quillmark/crashes (default
                         ~/.local/state/quillmark/crashes)
  QT_QPA_PLATFORM        Qt's platform, as -platform

Log: one line per message on standard error and in the system log (syslog).

Exit status: 0 after a quit, 2 for a command line (or QUILLMARK_ENGINE_PORT) it does not accept.
)";
}

std::string CommandLine::version() {
    // Each Info.json key falls back on its own text, so a bundle without CFBundleVersion still
    // prints a line ending in "(build unknown)".
    const ResourceBundle& main = ResourceBundle::main();
    return "Quillmark " + main.infoString("CFBundleShortVersionString").value_or("(version unknown)") + " (build " +
           main.infoString("CFBundleVersion").value_or("unknown") + ")";
}

}  // namespace quillmark
