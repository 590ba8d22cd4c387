// The include check of every build, run on a copy of src/ with one offending line added at a time: the
// check must fail and name the line's file and what it broke. The untouched copy passes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Each row inserts `line` after the first line of `file` in the copy; `named` must appear
// somewhere in the check's output.
struct OffendingCase {
    const char* name;
    const char* file;  // below src/; the line goes in as its second line
    const char* line;
    const char* named;  // in the check's failure
};

// `status` is the exit code, or -1 when the process did not exit normally; `output` holds stdout
// and stderr together.
struct CheckRun {
    int status;
    std::string output;
};

// Reads the file in binary mode, so line endings come back unchanged when the file is written out
// again.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class IncludeRulesTest : public ::testing::Test {
protected:
    // Both variables are expected from ctest. `mkdtemp` creates a unique folder, and `src` is
    // copied into it, so the edits never touch the real tree.
    static void SetUpTestSuite() {
        const char* source = std::getenv("QUILLMARK_SOURCE_DIR");
        const char* binary = std::getenv("QUILLMARK_BINARY_DIR");
        ASSERT_TRUE(source && binary) << "run through ctest";
        linksFile = fs::path(binary) / "include-arrows-links.cmake";
        std::string pattern = (fs::temp_directory_path() / "quillmark-include-rules-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        copyRoot = pattern;
        fs::copy(fs::path(source) / "src", copyRoot / "src", fs::copy_options::recursive);
    }
    // Removal errors are ignored so that suite teardown cannot fail.
    static void TearDownTestSuite() {
        std::error_code ignored;
        if (!copyRoot.empty()) fs::remove_all(copyRoot, ignored);
    }

    // Runs CMake in script mode on the include rules with the copy as source dir and the links
    // file from the build dir, sending all output to a log that is read back afterwards.
    static CheckRun runCheck() {
        const fs::path log = copyRoot / "check.log";
        const std::string command = std::string("'") + QUILLMARK_CMAKE_COMMAND + "' -DQUILLMARK_SOURCE_DIR='" +
                                    copyRoot.string() + "' -DQUILLMARK_LINKS_FILE='" + linksFile.string() + "' -P '" +
                                    QUILLMARK_INCLUDE_RULES + "' >'" + log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        // WIFEXITED and WEXITSTATUS unpack the wait status that `std::system` returns.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(log)};
    }

    static inline fs::path copyRoot;
    static inline fs::path linksFile;
};

// Passes only while no offending line remains, which holds because each offending test restores
// its file.
TEST_F(IncludeRulesTest, TheSourcesPass) {
    const CheckRun run = runCheck();
    EXPECT_EQ(run.status, 0) << run.output;
}

class IncludeRulesOffending : public IncludeRulesTest, public ::testing::WithParamInterface<OffendingCase> {};

TEST_P(IncludeRulesOffending, TheCheckFailsAndNamesTheFile) {
    const OffendingCase& row = GetParam();
    const fs::path file = copyRoot / "src" / row.file;
    const std::string original = readText(file);
    ASSERT_FALSE(original.empty()) << row.file;
    // If the file has no newline, npos + 1 wraps to 0, so the line is put first.
    const std::size_t firstLineEnd = original.find('\n') + 1;
    writeText(file, original.substr(0, firstLineEnd) + row.line + "\n" + original.substr(firstLineEnd));
    const CheckRun run = runCheck();
    // The file is restored before the expectations run, so a failure cannot leave the copy
    // modified for later tests.
    writeText(file, original);
    EXPECT_NE(run.status, 0) << row.line << " passed in " << row.file;
    EXPECT_NE(run.output.find(row.named), std::string::npos) << run.output;
}

// The rows cover spacing around the '#', relative and step-up paths, bare names of other folders,
// and headers that bring in Qt or need a library the target does not link. The last row names only
// the tail, so whichever file includes that header may be the one reported.
const OffendingCase kOffending[] = {
    {"QtInMonitor", "app/monitor/PendingRecall.cpp", "#include <QString>",
     "app/monitor/PendingRecall.cpp includes Qt, which quillmark_monitor must not"},
    {"QtInMonitorSpacedAfterTheHash", "app/monitor/PendingRecall.cpp", "#  include <QString>",
     "app/monitor/PendingRecall.cpp includes Qt, which quillmark_monitor must not"},
    {"QtInMonitorSpacedAroundTheHash", "app/monitor/TalkbackLatch.h", "  # include <QtCore/QString>",
     "app/monitor/TalkbackLatch.h includes Qt, which quillmark_monitor must not"},
    {"QtInCoreWithATab", "core/MonitorPaths.cpp", "#\tinclude <QObject>",
     "core/MonitorPaths.cpp includes Qt, which quillmark_core must not"},
    {"RelativeAcrossRooms", "app/monitor/MonitorController.cpp", "#include \"../hud/HUDView.h\"",
     "app/monitor/MonitorController.cpp includes \"../hud/HUDView.h\""},
    {"RelativeInItsOwnRoom", "app/monitor/MonitorController.cpp", "#include \"./TalkbackLatch.h\"",
     "app/monitor/MonitorController.cpp includes \"./TalkbackLatch.h\""},
    {"StepUpInsideAPath", "app/monitor/MonitorController.cpp", "#include \"app/monitor/../hud/HUDView.h\"",
     "app/monitor/MonitorController.cpp includes \"app/monitor/../hud/HUDView.h\""},
    {"BareNameOfAnotherRoom", "app/AppDelegate.cpp", "#include \"hud/HUDView.h\"",
     "app/AppDelegate.cpp includes \"hud/HUDView.h\""},
    {"PlatformHeaderBringingQt", "app/monitor/MonitorControl.cpp", "#include \"platform/updater/Updater.h\"",
     "app/monitor/MonitorControl.cpp includes platform/updater/Updater.h, which brings Qt into quillmark_monitor"},
    {"PlatformHeaderWithoutABlank", "app/monitor/MonitorControl.cpp", "#include\"platform/updater/Updater.h\"",
     "app/monitor/MonitorControl.cpp includes platform/updater/Updater.h but quillmark_monitor does not link "
     "quillmark_platform"},
    {"WindowOfTheApplication", "app/monitor/MonitorController.h", "#include \"app/hud/HUDView.h\"",
     "app/monitor/MonitorController.h includes app/hud/HUDView.h, which brings Qt into quillmark_monitor"},
    {"QtFreeHeaderNotBorrowed", "app/monitor/MonitorController.h", "#include \"app/look/LevelFormatter.h\"",
     "app/monitor/MonitorController.h includes app/look/LevelFormatter.h but quillmark_monitor does not link "
     "quillmark_app"},
    {"TheDelegate", "app/monitor/MonitorController.cpp", "#include \"app/AppDelegate.h\"",
     "app/monitor/MonitorController.cpp includes app/AppDelegate.h but quillmark_monitor does not link quillmark_app"},
    {"CoreIncludesTheMonitor", "core/MonitorPaths.cpp", "#include \"app/monitor/MonitorControl.h\"",
     "core/MonitorPaths.cpp includes app/monitor/MonitorControl.h but quillmark_core does not link quillmark_monitor"},
    {"BorrowedHeaderTakesUpQt", "app/look/HUDAppearance.h", "#include <QString>",
     "includes app/look/HUDAppearance.h, which brings Qt into quillmark_monitor"},
};

// Each row's name becomes its test's suffix.
INSTANTIATE_TEST_SUITE_P(Lines, IncludeRulesOffending, ::testing::ValuesIn(kOffending),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmark
