// Who the program is: run from an AppImage only when $APPIMAGE names an existing file and the
// executable lies inside $APPDIR; otherwise the variables, inherited from some AppImage, are ignored.
#include "platform/processes/ProgramIdentity.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace quillmark::testing {
namespace {

namespace fs = std::filesystem;

// Looks names up in a fixed map instead of the process environment; a missing name yields nullopt,
// which differs from a name set to an empty string.
ProgramIdentity::Environment environmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

// Each test gets a directory named by the process id, holding a mount tree that ends at usr/bin
// and a file standing as the AppImage; TearDown passes an error_code so that a failed removal does
// not throw.
class ProgramIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "mount" / "usr" / "bin");
        std::ofstream(image_) << "an AppImage";
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    const fs::path root_ = fs::temp_directory_path() / ("quillmark-program-" + std::to_string(::getpid()));
    const std::string image_ = (root_ / "Quillmark-x86_64.AppImage").string();
    const std::string mount_ = (root_ / "mount").string();
    const std::string executable_ = (root_ / "mount" / "usr" / "bin" / "quillmark").string();
};

// A copy of /bin/sleep at `path`, running until the object goes.
class Sleeper {
public:
    // canonical resolves /bin/sleep should it be a link, so the copy is the program itself. The
    // child gets an empty environment, so it inherits no APPIMAGE or APPDIR. pid_ stays -1 when
    // spawning fails, which running() reports.
    explicit Sleeper(const fs::path& path) {
        fs::copy_file(fs::canonical("/bin/sleep"), path, fs::copy_options::overwrite_existing);
        std::string program = path.string();
        std::string seconds = "120";
        char* argv[] = {program.data(), seconds.data(), nullptr};
        char* envp[] = {nullptr};
        // Returns once the child runs the program, or has failed to.
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp) != 0) pid_ = -1;
    }
    // Killing and reaping the child leaves no zombie and frees the copy's path for the next case.
    ~Sleeper() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    std::string procDir() const { return "/proc/" + std::to_string(pid_); }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// The kernel writes " (deleted)" after the name of a program file that is gone; a file may also be
// named that way and still be there, and is then someone else's program.
TEST_F(ProgramIdentityTest, OnlyAProgramFileThatIsGoneLosesTheDeletedSuffix) {
    // Each case runs a copy named as shown and may delete it. executableOf strips a trailing "
    // (deleted)" only when the file is gone: "other (deleted)", once removed, reads back without
    // the kernel's added suffix, while "quillmark (deleted)", still present, keeps its whole name.
    // Only the first case counts as run by the installed quillmark.
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    const struct {
        const char* name;
        bool removed;
        std::string executable;
    } cases[] = {
        {"quillmark", true, (bin / "quillmark").string()},
        {"quillmark (deleted)", false, (bin / "quillmark (deleted)").string()},
        {"other (deleted)", true, (bin / "other (deleted)").string()},
        {"sleep", false, (bin / "sleep").string()},
    };
    for (const auto& c : cases) {
        Sleeper process(bin / c.name);
        ASSERT_TRUE(process.running()) << c.name;
        // The process keeps running after its file is removed, so /proc still names its
        // executable.
        if (c.removed) fs::remove(bin / c.name);
        EXPECT_EQ(ProgramIdentity::executableOf(process.procDir()), c.executable) << c.name;
        // value_or gives an empty path when the executable cannot be read.
        EXPECT_EQ(ProgramIdentity::installed((bin / "quillmark").string())
                      .isRunBy(ProgramIdentity::executableOf(process.procDir()).value_or(""), environmentOf({})),
                  c.executable == (bin / "quillmark").string())
            << c.name;
    }
}

// APPDIR must be an ancestor of the executable by whole path components, and it may be neither the
// root nor the executable itself; a trailing slash does not matter. APPIMAGE must be an absolute
// path to an existing file that is not a directory. Only when both hold does program() give the
// AppImage instead of the executable.
TEST_F(ProgramIdentityTest, RunFromAnAppImageOnlyWhenAPPIMAGEIsAFileAndTheExecutableLiesInsideAPPDIR) {
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
        bool fromAppImage;
    } cases[] = {
        {"no variables", {}, false},
        {"APPIMAGE alone", {{"APPIMAGE", image_}}, false},
        {"APPDIR alone", {{"APPDIR", mount_}}, false},
        {"both", {{"APPIMAGE", image_}, {"APPDIR", mount_}}, true},
        {"APPDIR written with a trailing slash", {{"APPIMAGE", image_}, {"APPDIR", mount_ + "/"}}, true},
        {"APPDIR further up", {{"APPIMAGE", image_}, {"APPDIR", (root_).string()}}, true},
        {"an APPIMAGE that does not exist", {{"APPIMAGE", image_ + ".gone"}, {"APPDIR", mount_}}, false},
        {"an APPIMAGE that is a directory", {{"APPIMAGE", mount_}, {"APPDIR", mount_}}, false},
        {"a relative APPIMAGE", {{"APPIMAGE", "Quillmark-x86_64.AppImage"}, {"APPDIR", mount_}}, false},
        {"an APPDIR elsewhere (inherited)", {{"APPIMAGE", image_}, {"APPDIR", "/tmp/.mount_Other"}}, false},
        {"an APPDIR that only starts like ours", {{"APPIMAGE", image_}, {"APPDIR", mount_ + "/usr/bi"}}, false},
        {"the executable as APPDIR", {{"APPIMAGE", image_}, {"APPDIR", executable_}}, false},
        {"the root as APPDIR", {{"APPIMAGE", image_}, {"APPDIR", "/"}}, false},
    };
    for (const auto& c : cases) {
        const auto identity = ProgramIdentity::of(executable_, environmentOf(c.environment));
        EXPECT_EQ(identity.executable(), executable_) << c.name;
        EXPECT_EQ(identity.runsFromAppImage(), c.fromAppImage) << c.name;
        EXPECT_EQ(identity.program(), c.fromAppImage ? image_ : executable_) << c.name;
    }
    // innerPath is the executable relative to APPDIR, without a leading slash, which the next test
    // compares against another mount.
    const auto identity = ProgramIdentity::of(executable_, environmentOf({{"APPIMAGE", image_}, {"APPDIR", mount_}}));
    ASSERT_TRUE(identity.appImage());
    EXPECT_EQ(identity.appImage()->appDir, mount_);
    EXPECT_EQ(identity.appImage()->innerPath, "usr/bin/quillmark");
}

// isRunBy judges another process by its executable and environment. An installed identity matches
// only its own path, whatever the variables say. An identity from an AppImage also matches a
// process whose APPIMAGE is ours and whose APPDIR is given and holds the executable at the same
// inner path. It does not match the AppImage file itself or an empty executable.
TEST_F(ProgramIdentityTest, AnotherProcessRunsThisProgramByItsExecutableOrAsACopyOfOurAppImage) {
    const auto fromImage = ProgramIdentity::of(executable_, environmentOf({{"APPIMAGE", image_}, {"APPDIR", mount_}}));
    const auto installed = ProgramIdentity::installed("/usr/bin/quillmark");
    const std::map<std::string, std::string> ourImage{{"APPIMAGE", image_}, {"APPDIR", "/tmp/.mount_Quill2"}};
    const struct {
        const char* name;
        const ProgramIdentity& self;
        std::string executable;
        std::map<std::string, std::string> environment;
        bool runs;
    } cases[] = {
        {"our executable", installed, "/usr/bin/quillmark", {}, true},
        {"our executable with inherited variables", installed, "/usr/bin/quillmark", ourImage, true},
        {"another executable", installed, "/usr/bin/sleep", {}, false},
        {"a stranger with our APPIMAGE, installed", installed, "/usr/bin/sleep", ourImage, false},
        {"a copy in another mount", fromImage, "/tmp/.mount_Quill2/usr/bin/quillmark", ourImage, true},
        {"a stranger with our APPIMAGE", fromImage, "/usr/bin/sleep", ourImage, false},
        {"a stranger with our APPIMAGE and APPDIR elsewhere", fromImage, "/usr/bin/quillmark", ourImage, false},
        {"at another path in its mount", fromImage, "/tmp/.mount_Quill2/usr/bin/other", ourImage, false},
        {"another AppImage",
         fromImage,
         "/tmp/.mount_Quill2/usr/bin/quillmark",
         {{"APPIMAGE", "/tmp/x/Other-Editor.AppImage"}, {"APPDIR", "/tmp/.mount_Quill2"}},
         false},
        {"no APPDIR", fromImage, "/tmp/.mount_Quill2/usr/bin/quillmark", {{"APPIMAGE", image_}}, false},
        {"the runtime", fromImage, image_, ourImage, false},
        {"our own mount's executable", fromImage, executable_, {}, true},
        {"an unreadable executable", fromImage, "", ourImage, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.self.isRunBy(c.executable, environmentOf(c.environment)), c.runs) << c.name;
}

// thisProcess reads this test binary's own executable; with APPIMAGE set it still reports that
// binary as the program until APPDIR is the binary's directory, since mount_ does not hold it.
TEST_F(ProgramIdentityTest, ThisProcessIgnoresAnAppImageItDoesNotRunFrom) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ScopedEnvironment image("APPIMAGE", image_.c_str());
    {
        ScopedEnvironment appDir("APPDIR", nullptr);
        EXPECT_EQ(ProgramIdentity::thisProcess().program(), self);
    }
    {
        ScopedEnvironment appDir("APPDIR", mount_.c_str());
        EXPECT_EQ(ProgramIdentity::thisProcess().program(), self);
    }
    ScopedEnvironment appDir("APPDIR", fs::path(self).parent_path().c_str());
    const auto identity = ProgramIdentity::thisProcess();
    EXPECT_EQ(identity.program(), image_);
    EXPECT_EQ(identity.executable(), self);
}

}  // namespace
}  // namespace quillmark::testing
