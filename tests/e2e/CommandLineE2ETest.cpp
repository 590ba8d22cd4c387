// The real `quillmark` asked for its usage or version, or given an option it does not know, from a
// terminal: it answers there and ends, without a display, without writing anything, and without
// asking the running copy to quit. Qt's own options start a copy as before.
#include "E2EPaths.h"
#include "EngineSimProcess.h"
#include "QuillmarkProcess.h"
#include "TestApplication.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

struct Finished {
    int status = -1;  // -1 when it did not exit normally
    std::string out;
    std::string error;
};

struct Expected {
    Args arguments;
    int status;
    std::string out;    // a part of standard output; nothing at all when empty
    std::string error;  // a part of standard error; nothing at all when empty
};

// What a terminal request must get, with or without a display.
const std::vector<Expected> kTerminalRequests = {
    {{"--help"}, 0, "Usage: quillmark [OPTION]...", ""},
    {{"-h"}, 0, "QUILLMARK_ENGINE_PORT", ""},
    {{"--version"}, 0, "Quillmark ", ""},
    {{"-platform", "xcb", "--style=Fusion", "--version"}, 0, "Quillmark ", ""},
    {{"--bogus"}, 2, "", "quillmark: unrecognized option '--bogus'"},
    {{"--engine-port"}, 2, "", "option '--engine-port' needs a value"},
    {{"stray"}, 2, "", "unexpected argument 'stray'"},
    {{"--engine-port", "1e3"}, 2, "", "option '--engine-port' needs a port from 1 to 65535, not '1e3'"},
    {{"--engine-port="}, 2, "", "not ''"},
};

std::string shown(const Args& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += " " + argument;
    return text;
}

class CommandLineE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApplication<QCoreApplication>(); }

    // mkdtemp replaces the trailing XXXXXX in place, so the pattern's own buffer is passed and
    // then kept as the home; the test stops if no directory could be made.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillmark-command-line-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        // The three places exist from the start, so isEmpty can check each one after every run;
        // fs::is_empty would throw on a path that is not there.
        for (const char* place : {"config", "state", "cache"}) fs::create_directories(home_ / place);
    }

    // The error_code overload keeps a failed removal from throwing out of teardown.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // Everything the program could write to lies under the test's own home.
    QProcessEnvironment environment(const std::string& configHome) const {
        // It starts from the system environment and only moves the home and XDG places. The config
        // home is a parameter so that the third test can give each request the running copy's
        // config home, where it could find that copy.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home_.string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(configHome));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString((home_ / "state").string()));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString((home_ / "cache").string()));
        // Every run uses xcb; the tests that remove DISPLAY thus leave it no display to reach.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    // It waits 15 s for the program to end. On a timeout it kills it, allows 5 s to reap it, and
    // returns nothing, which check reports as still running.
    static std::optional<Finished> run(const Args& arguments, const QProcessEnvironment& environment) {
        QStringList list;
        for (const auto& argument : arguments) list << QString::fromStdString(argument);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(QuillmarkProcess::executablePath()), list);
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished(5000);
            return std::nullopt;
        }
        // A crash or a kill gives -1, which matches neither 0 nor 2 in kTerminalRequests.
        const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return Finished{status, process.readAllStandardOutput().toStdString(),
                        process.readAllStandardError().toStdString()};
    }

    // ASSERT_TRUE returns before finished is dereferenced. An empty expected text demands empty
    // output; otherwise the text need only appear somewhere, e.g. "Quillmark " in the version
    // line.
    static void check(const Expected& expected, const std::optional<Finished>& finished) {
        const std::string what = "quillmark" + shown(expected.arguments);
        ASSERT_TRUE(finished) << what << " still ran after 15 s";
        EXPECT_EQ(finished->status, expected.status) << what << "\nstderr: " << finished->error;
        if (expected.out.empty()) EXPECT_EQ(finished->out, "") << what;
        else EXPECT_NE(finished->out.find(expected.out), std::string::npos) << what << ": " << finished->out;
        if (expected.error.empty()) EXPECT_EQ(finished->error, "") << what;
        else EXPECT_NE(finished->error.find(expected.error), std::string::npos) << what << ": " << finished->error;
    }

    bool isEmpty(const char* place) const { return fs::is_empty(home_ / place); }

    fs::path home_;
};

// One home serves every request, so a file written by one request also fails the check of each
// later request.
TEST_F(CommandLineE2E, WithoutADisplayEachRequestIsAnsweredOnTheTerminalAndNothingIsWritten) {
    for (const Expected& expected : kTerminalRequests) {
        QProcessEnvironment environment = this->environment((home_ / "config").string());
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        check(expected, run(expected.arguments, environment));
        for (const char* place : {"config", "state", "cache"})
            EXPECT_TRUE(isEmpty(place)) << "quillmark" << shown(expected.arguments) << " wrote in " << place;
    }
}

// A typo in the variable once ran the program against the fixed port.
TEST_F(CommandLineE2E, AnEnginePortInTheEnvironmentThatIsNoPortIsRefusedBeforeAnythingStarts) {
    QProcessEnvironment environment = this->environment((home_ / "config").string());
    environment.remove(QStringLiteral("DISPLAY"));
    // 65536 is one past the top of the range 1 to 65535, and the run is given no arguments, so
    // only the variable can cause the refusal with status 2.
    environment.insert(QStringLiteral("QUILLMARK_ENGINE_PORT"), QStringLiteral("65536"));
    check({{}, 2, "", "the environment variable QUILLMARK_ENGINE_PORT needs a port from 1 to 65535, not '65536'"},
          run({}, environment));
    for (const char* place : {"config", "state", "cache"}) EXPECT_TRUE(isEmpty(place)) << "wrote in " << place;
}

// The copy is started with Qt's -platform and -style options. Its last monitor subscription
// reaching the simulator shows that it is up before any request runs.
TEST_F(CommandLineE2E, ARunningCopyStartedWithQtsOptionsSurvivesEveryTerminalRequest) {
    EngineSimProcess sim;
    ASSERT_TRUE(sim.isRunning());
    QuillmarkProcess::Options options;
    options.enginePort = sim.port();
    options.arguments = {"-platform", "xcb", "-style", "Fusion", "--engine-port", std::to_string(sim.port())};
    QuillmarkProcess copy(std::move(options));
    ASSERT_TRUE(sim.waitForRequest(E2EPaths::monitorSubscriptions().back(), 15s))
        << "a copy started with Qt's options did not come up";

    for (const Expected& expected : kTerminalRequests) {
        check(expected, run(expected.arguments, environment(copy.configHome())));
        // A zero wait only asks whether the copy has ended; it does not block.
        ASSERT_FALSE(copy.waitForExit(0ms)) << "quillmark" << shown(expected.arguments) << " ended the running copy";
    }
    // The count stays at one, the copy's own connection, so no request reached the engine.
    EXPECT_EQ(sim.connectionCount(), 1) << "no other copy connected meanwhile";
    EXPECT_EQ(copy.terminate(), 0);
}

}  // namespace
}  // namespace quillmark::testing
