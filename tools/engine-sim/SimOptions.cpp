/*
 * Reads the simulator's command line into a SimOptions value and builds its help text. parse walks
 * the arguments once, left to right, taking the next argument as the value of any option that
 * needs one. It checks numeric values and stops at the first error, leaving a message in error. A
 * repeated option overwrites the earlier one, and --help only sets a flag for the caller to act
 * on. usage ends with FaultControl's text, so the command line and the control lines are described
 * together.
 */
#include "SimOptions.h"

#include "FaultControl.h"

#include <cmath>
#include <cstdlib>

namespace quillmark::sim {

namespace {

// Accepts only text that strtod reads entirely as a finite number. "30", "2.5" and "1e2" pass;
// "30fps", "" and "inf" fail. Range checks are left to each caller.
std::optional<double> parseDouble(const std::string& text) {
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(number)) return std::nullopt;
    return number;
}

}  // namespace

std::string SimOptions::usage() {
    return R"(Usage: quillmark-engine-sim [options]

A stand-in for the mixer engine: serves a property tree over TCP on 127.0.0.1 with the engine's
protocol (requests "get PATH", "subscribe PATH", "set PATH VALUE", each ended by a NUL byte; answers
are JSON objects {"path": ..., "data": ...}, each ended by a NUL byte).

Options:
  --port N             port to listen on (default 4710; 0 picks a free one). The first line printed
                       is always "listening on 127.0.0.1:<port>".
  --tree FILE          serve the tree in FILE instead of the built-in one (device "0", outputs 0, 2,
                       4, 6, 8 and the control-room output 22, root properties TalkbackOn and Sleep).
                       FILE holds the root node as JSON; a node is an object with "children" (child
                       identifier -> node) and "properties" (name -> {"value": ...}), e.g.
                       {"children": {"devices": {"children": {"0": {"properties":
                         {"Type": {"value": "device"}}}}}}}
  --meter-rate N       value frames per second for each subscribed meter (default 30)
  --log-requests FILE  write every request received as a line "recv: <text>" to FILE ("-" for
                       standard output)
  --surround MODE      start with SurroundMonitorMode MODE on every device
  --offline            start with DeviceOnline false on every device
  --no-gets            start without answering gets (the "gets on" control line resumes)
  --refuse-unknown     start refusing gets and subscriptions of unknown paths (the "unknown ignore"
                       control line stops it)
  --withhold-levels    start without reporting the monitor level (the "levels on" control line resumes)
  --refuse-for SECONDS refuse connections for SECONDS after start
  --help               print this text

Behaviour:
  get PATH             answered with data at exactly PATH: a node (its "children" and "properties"),
                       a property object, or a value at PROPERTY/value. Unknown paths are not
                       answered; with --refuse-unknown they are answered by a refusal,
                       {"path": PATH, "error": true, "data": "unknown path"} with PATH as the
                       request gave it, printed as "refused: unknown path: <text>".
  subscribe PROPERTY   its value is reported at once and after every set, at PROPERTY/value.
                       Unknown paths are treated as for get.
  subscribe OUTPUT/meters/N/MeterLevel
                       meter N reports a synthetic programme level in dB at OUTPUT/meters/N/MeterLevel/value,
                       --meter-rate times a second, with a 0 dB peak every 5 s; only meters below the
                       channel count of the device's surround mode report (STEREO 2, 5.1 6, 7.1.4 12, ...).
  set PROPERTY[/value[/]] VALUE
                       "true"/"false" and numbers are parsed to the property's kind. CRMonitorLevel is
                       clamped to -96 ... 0 dB, CRMonitorLevelTapered to 0 ... 1, and each sets the other
                       by tapered = (dB + 96) / 96. Every set is reported to subscribers, changed or not.
  Malformed requests (not UTF-8, unknown verb, missing path) are not answered; each is printed as
  "ignored: <reason>: <text>". Connections are printed as "connected: N" and "disconnected: N".

)" + FaultControl::usage();
}

// A value-taking option as the last argument is an error. Otherwise the next argument is always
// taken as its value, even one starting with "--", so "--tree --offline" reads a tree file named
// --offline.
std::optional<SimOptions> SimOptions::parse(const std::vector<std::string>& arguments, std::string& error) {
    SimOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        const bool takesValue = name == "--port" || name == "--tree" || name == "--meter-rate" ||
                                name == "--log-requests" || name == "--surround" || name == "--refuse-for";
        if (takesValue && i + 1 == arguments.size()) {
            error = name + " needs a value";
            return std::nullopt;
        }
        // Incrementing i here makes the loop skip the consumed value.
        const std::string value = takesValue ? arguments[++i] : std::string();
        if (name == "--help" || name == "-h") {
            // --help does not stop parsing, so a later bad option still makes parse fail.
            options.help = true;
        } else if (name == "--port") {
            // The port is parsed as a double and must be whole, so "4710.0" is accepted and
            // "4710.5" rejected. 0 is allowed and asks the server to pick a free port.
            const auto port = parseDouble(value);
            if (!port || *port < 0 || *port > 65535 || std::floor(*port) != *port) {
                error = "--port needs a port number from 0 to 65535";
                return std::nullopt;
            }
            options.port = static_cast<std::uint16_t>(*port);
        } else if (name == "--tree") {
            options.treeFile = value;
        } else if (name == "--meter-rate") {
            const auto rate = parseDouble(value);
            // The server turns the rate into a timer period of 1/rate seconds, which is 1 ms at
            // the upper bound of 1000.
            if (!rate || *rate <= 0 || *rate > 1000) {
                error = "--meter-rate needs a rate above 0 and up to 1000";
                return std::nullopt;
            }
            options.meterRate = *rate;
        } else if (name == "--log-requests") {
            options.requestLog = value;
        } else if (name == "--surround") {
            options.surroundMode = value;
        } else if (name == "--offline") {
            options.offline = true;
        } else if (name == "--no-gets") {
            options.answerGets = false;
        } else if (name == "--refuse-unknown") {
            options.refuseUnknownPaths = true;
        } else if (name == "--withhold-levels") {
            options.withholdLevels = true;
        } else if (name == "--refuse-for") {
            const auto seconds = parseDouble(value);
            // Same bounds as the refuse control line: above 0 and up to an hour.
            if (!seconds || *seconds <= 0 || *seconds > 3600) {
                error = "--refuse-for needs a number of seconds";
                return std::nullopt;
            }
            options.refuseForSeconds = *seconds;
        } else {
            // Any unrecognised argument, including a stray one that is not an option, ends parsing
            // with an error.
            error = "unknown option " + name;
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace quillmark::sim
