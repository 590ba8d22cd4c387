// The command line read before anything else runs: which request it makes, which options are ours,
// which are Qt's, and what the terminal is told.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillmark::testing {
namespace {

using Args = std::vector<std::string>;
using Request = CommandLine::Request;

// One table row: the arguments, the request expected, the options expected to be kept as ours in
// their given order, whether SIGTERM is to be ignored, and a piece of text the fault must contain.
// The defaults describe a plain run that keeps nothing and has no fault.
struct Case {
    Args arguments;
    Request request;
    Args ownOptions = {};
    bool ignoresSigterm = false;
    std::string fault = {};  // a part of the refusal
};

// Arguments are read left to right, and the first help, version or fault met decides. With
// "-platform xcb --version --bogus", version comes before the bogus option and wins. With "--bogus
// --help", the fault comes first and refuses the line. Qt's options and their values are stepped
// over and never land in ownOptions.
TEST(CommandLine, EachCommandLineMakesItsRequestWithOurOptionsApartFromQts) {
    // An engine port is checked only after a request has had its chance. So "--engine-port 0
    // --help" still gives help, with both port arguments kept. "--engine-port 65536" alone is
    // refused, yet its arguments are still kept as ours.
    const Case cases[] = {
        {{}, Request::run},
        {{"--engine-port", "5001", "--ignore-sigterm"},
         Request::run,
         {"--engine-port", "5001", "--ignore-sigterm"},
         true},
        {{"--engine-port=5002"}, Request::run, {"--engine-port=5002"}},
        // Qt's options, with their values, whatever those look like, in either dash form.
        {{"-platform", "xcb", "--engine-port", "5003"}, Request::run, {"--engine-port", "5003"}},
        {{"--platform", "offscreen", "-style=fusion", "--style", "Fusion", "-reverse", "-title", "--help"},
         Request::run},
        {{"-display", ":1", "-name", "qm", "-qwindowgeometry", "10x10", "-stylesheet=a.qss", "--widgetcount",
          "-qmljsdebugger=port:1", "-session", "s_1", "-platformtheme", "gtk3", "-nograb"},
         Request::run},
        {{"--help"}, Request::help},
        {{"-h"}, Request::help},
        {{"--version"}, Request::version},
        {{"-platform", "xcb", "--version", "--bogus"}, Request::version},
        // The first of a request and a fault decides.
        {{"--help", "--bogus"}, Request::help},
        {{"--bogus", "--help"}, Request::refused, {}, false, "unrecognized option '--bogus'"},
        {{"-x"}, Request::refused, {}, false, "unrecognized option '-x'"},
        {{"--Help"}, Request::refused, {}, false, "unrecognized option '--Help'"},
        {{"--engine-port"}, Request::refused, {}, false, "option '--engine-port' needs a value"},
        {{"-platform"}, Request::refused, {}, false, "option '-platform' needs a value"},
        {{"extra"}, Request::refused, {}, false, "unexpected argument 'extra'"},
        {{"-"}, Request::refused, {}, false, "unexpected argument '-'"},
        {{""}, Request::refused, {}, false, "unexpected argument ''"},
        {{"--", "--help"}, Request::refused, {}, false, "unexpected argument '--help'"},
        // An engine port that is no port is refused before anything starts; a request still comes first.
        {{"--engine-port", "65536"},
         Request::refused,
         {"--engine-port", "65536"},
         false,
         "option '--engine-port' needs a port from 1 to 65535"},
        {{"--engine-port=abc", "--ignore-sigterm"},
         Request::refused,
         {"--engine-port=abc", "--ignore-sigterm"},
         true,
         "not 'abc'"},
        {{"--engine-port", "0", "--help"}, Request::help, {"--engine-port", "0"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Each argument is wrapped in brackets, so an empty or blank argument stays visible in a
        // failure message: {""} shows as "[]".
        for (const auto& argument : c.arguments) shown += "[" + argument + "]";
        const CommandLine line = CommandLine::parse(c.arguments);
        EXPECT_EQ(line.request(), c.request) << shown;
        EXPECT_EQ(line.ownOptions(), c.ownOptions) << shown;
        EXPECT_EQ(line.ignoresSigterm(), c.ignoresSigterm) << shown;
        // An expected fault is matched as a substring, so each row names only the part that tells
        // it apart. Where no fault is expected, the fault must be exactly empty.
        if (c.fault.empty()) EXPECT_EQ(line.fault(), "") << shown;
        else EXPECT_NE(line.fault().find(c.fault), std::string::npos) << shown << ": " << line.fault();
    }
}

// The engine's port from the command line or the environment, refused as any wrong option is.
TEST(CommandLine, AnEnginePortThatIsNoPortIsRefusedWhereverItComesFrom) {
    // A null environment means the variable is unset, which differs from "", a set but empty value
    // that is refused.
    struct PortCase {
        Args arguments;
        const char* environment;
        Request request;
        std::optional<std::uint16_t> port;
    };
    // The option wins over the environment: "--engine-port=5001" with "abc" in the environment
    // runs on 5001. A bad option is not rescued by a good environment. "--version" still wins over
    // a bad environment and reports no port.
    const PortCase cases[] = {
        {{}, nullptr, Request::run, std::nullopt},
        {{"--engine-port", "5001"}, nullptr, Request::run, 5001},
        {{}, "6000", Request::run, 6000},
        {{"--engine-port=5001"}, "abc", Request::run, 5001},
        {{}, "abc", Request::refused, std::nullopt},
        {{}, "", Request::refused, std::nullopt},
        {{"--engine-port", "-1"}, "6000", Request::refused, std::nullopt},
        {{"--version"}, "abc", Request::version, std::nullopt},
    };
    for (const PortCase& c : cases) {
        const CommandLine line = CommandLine::parse(c.arguments, c.environment);
        const std::string shown =
            ::testing::PrintToString(c.arguments) + " with " + (c.environment ? c.environment : "(unset)");
        EXPECT_EQ(line.request(), c.request) << shown;
        EXPECT_EQ(line.enginePort(), c.port) << shown;
        // Every refusal, whichever source the bad port came from, must carry the program-name
        // prefix seen on standard error in the next test.
        if (c.request == Request::refused) {
            EXPECT_TRUE(line.fault().starts_with("quillmark: ")) << line.fault();
        }
    }
}

// What answer gave back: an empty status when the program is to go on running, plus the exact text
// written to each stream.
struct Answer {
    std::optional<int> status;
    std::string out;
    std::string error;
};

// Both streams are string buffers, so the tests can compare the exact text that would reach the
// terminal.
Answer answerTo(const Args& arguments) {
    std::ostringstream out;
    std::ostringstream error;
    const auto status = CommandLine::parse(arguments).answer(out, error);
    return {status, out.str(), error.str()};
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndARefusalToStandardErrorWithStatusTwo) {
    const Answer help = answerTo({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.error, "");
    // The help text is checked by substrings, so its wording may change while each listed option,
    // variable, file and section stays mentioned.
    for (const char* part :
         {"Usage: quillmark", "--engine-port N", "--ignore-sigterm", "--version", "-platform", "QUILLMARK_ENGINE_PORT",
          "XDG_CONFIG_HOME", "Quillmark/Quillmark.ini", "standard error", "syslog", "Exit status"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;

    const Answer version = answerTo({"--version"});
    EXPECT_EQ(version.status, 0);
    // Version output is exactly the version string and one newline, with nothing on standard
    // error.
    EXPECT_EQ(version.out, CommandLine::version() + "\n");
    EXPECT_TRUE(version.out.starts_with("Quillmark ")) << version.out;
    EXPECT_EQ(version.error, "");

    const Answer refused = answerTo({"--bogus"});
    // The status is pinned both to the constant and to the literal 2, so changing the constant
    // also fails here.
    EXPECT_EQ(refused.status, CommandLine::refusedStatus);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    // A refusal is the prefixed fault on one line, then a hint line that points to --help.
    EXPECT_EQ(refused.error,
              "quillmark: unrecognized option '--bogus'\nTry 'quillmark --help' for more information.\n");

    // A plain run, here with only Qt's options, gets no status and writes nothing, which tells the
    // caller to start the program.
    const Answer run = answerTo({"-platform", "xcb"});
    EXPECT_FALSE(run.status);
    EXPECT_EQ(run.out + run.error, "");
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenIsAFailure) {
    std::ostringstream broken;
    // With badbit set, every write to this stream fails. answer must then return 1 and report the
    // failure on the error stream rather than claim success with 0.
    broken.setstate(std::ios::badbit);
    std::ostringstream error;
    EXPECT_EQ(CommandLine::parse({"--version"}).answer(broken, error), 1);
    EXPECT_NE(error.str().find("could not write"), std::string::npos);
}

}  // namespace
}  // namespace quillmark::testing
