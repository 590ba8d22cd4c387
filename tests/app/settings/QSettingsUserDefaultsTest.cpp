#include "app/settings/QSettingsUserDefaults.h"

#include "PollUntil.h"
#include "app/settings/PreferencesStore.h"
#include "app/settings/SettingsFileScreen.h"
#include "log/SystemLog.h"
#include "platform/processes/ProcRunningCopies.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillmark {
namespace {

using Store = PreferencesStore;

class QSettingsUserDefaultsTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("Quillmark.ini"); }
    std::unique_ptr<QSettingsUserDefaults> open() const { return std::make_unique<QSettingsUserDefaults>(path()); }
    void writeFile(const QByteArray& bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readFile() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(QSettingsUserDefaultsTest, ValuesSurviveAReopenAndConvertAsDocumented) {
    {
        auto defaults = open();
        defaults->setNumber("Quillmark.n", -2.25);
        defaults->setBool("Quillmark.b", true);
        defaults->setString("Quillmark.s", "dark");
        defaults->setString("Quillmark.at", "@odd, with comma");
        defaults->setData("Quillmark.d", std::string("{\"a\":1}\0\xff", 10));
    }  // no explicit save: every write is synced
    for (int pass = 0; pass < 2; ++pass) {
        auto defaults = open();
        EXPECT_TRUE(defaults->contains("Quillmark.n"));
        EXPECT_FALSE(defaults->contains("Quillmark.missing"));
        EXPECT_EQ(defaults->number("Quillmark.n"), -2.25);
        EXPECT_TRUE(defaults->boolean("Quillmark.b"));
        EXPECT_EQ(defaults->number("Quillmark.b"), 1);
        EXPECT_EQ(defaults->string("Quillmark.s"), "dark");
        EXPECT_EQ(defaults->string("Quillmark.at"), "@odd, with comma");
        EXPECT_EQ(defaults->number("Quillmark.s"), 0);
        EXPECT_FALSE(defaults->boolean("Quillmark.s"));
        EXPECT_EQ(defaults->data("Quillmark.d"), std::string("{\"a\":1}\0\xff", 10));
        EXPECT_FALSE(defaults->data("Quillmark.s"));
        EXPECT_FALSE(defaults->string("Quillmark.d"));
        EXPECT_FALSE(defaults->string("Quillmark.missing"));
        defaults->remove("Quillmark.n");
        EXPECT_FALSE(defaults->contains("Quillmark.n"));
        defaults->setNumber("Quillmark.n", -2.25);
    }
}

TEST_F(QSettingsUserDefaultsTest, TheStoreRoundTripsThroughTheFile) {
    {
        auto defaults = open();
        Store store(*defaults);
        store.setBinding(HotkeyBinding{0x12, 0x300, "1"}, HotkeyAction::mute);
        store.referenceLevels.set({{"A", -20.5}, {"B", std::nullopt}, {"C = x; [y]", 0.0}});
        store.hudSize.set(HUDSize::small);
        store.splReferenceAt0dBFS.set(83);
    }
    auto defaults = open();
    Store store(*defaults);
    EXPECT_EQ(store.bindings().at(HotkeyAction::mute), (HotkeyBinding{0x12, 0x300, "1"}));
    EXPECT_EQ(store.referenceLevels()[0], (ReferenceLevel{"A", -20.5}));
    EXPECT_EQ(store.referenceLevels()[2], (ReferenceLevel{"C = x; [y]", 0.0}));
    EXPECT_EQ(store.hudSize(), HUDSize::small);
    EXPECT_EQ(store.splReferenceAt0dBFS(), 83);
    EXPECT_FALSE(store.splReadoutEnabled());  // stored false at the first launch; the stored value wins
}

TEST_F(QSettingsUserDefaultsTest, DamagedFilesLoadWithFallbacksAndKeepForeignKeys) {
    const QByteArray valid = "[General]\n"
                             "Quillmark.didFirstRunSetup.v1=true\n"
                             "Quillmark.meterWindowFrame.v1=\"10 20 300 200\"\n"
                             "Quillmark.hudSize=large\n"
                             "Quillmark.volumeStepFineDB=abc\n"
                             "Quillmark.hudAppearance=1.5\n"
                             "Quillmark.showMetersOnLaunch=@ByteArray(true)\n"
                             "Quillmark.hotkeyBindings.v1=@ByteArray({\\\"mute\\\":{\\\"keyCode\\\":96)\n"
                             "Quillmark.referenceLevels.v1=[1, 2, 3]\n"
                             "[Other]\nkey=kept\n";
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) % 256);
    const Case cases[] = {
        {"wrong types", valid},
        {"truncated", valid.left(valid.indexOf("Quillmark.volumeStepFineDB") + 20)},
        {"binary garbage", garbage},
        {"garbage after valid lines", valid + garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.bytes);
        {
            auto defaults = open();
            Store store(*defaults);
            EXPECT_EQ(store.bindings(), HotkeyBinding::firstRunDefaults());
            EXPECT_EQ(store.hudAppearance(), HUDAppearance::system);
            EXPECT_EQ(store.referenceLevels(), Store::initialReferenceLevels());
            EXPECT_EQ(store.hudDurationSeconds(), 2.0);
            if (c.bytes.startsWith("[General]")) {
                EXPECT_EQ(store.hudSize(), HUDSize::large);
            }
            if (c.bytes.contains("volumeStepFineDB=abc")) {
                EXPECT_EQ(store.volumeStepFineDB(), 0.0);  // text that is no number reads as 0
                EXPECT_FALSE(store.showMetersOnLaunch());  // bytes read as a Boolean: false
            }
        }
        // The foreign keys that parsed are still there after the store rewrote its own.
        if (c.bytes.startsWith("[General]")) {
            QSettings after(path(), QSettings::IniFormat);
            EXPECT_EQ(after.value("Quillmark.didFirstRunSetup.v1").toString(), "true");
            if (c.bytes.contains("[Other]")) {
                EXPECT_EQ(after.value("Other/key").toString(), "kept");
                EXPECT_EQ(after.value("Quillmark.meterWindowFrame.v1").toString(), "10 20 300 200");
            }
        }
        // And the file now loads cleanly with what the store wrote.
        auto reopened = open();
        EXPECT_TRUE(reopened->data(Store::bindingsKey));
        EXPECT_TRUE(reopened->contains(Store::crashReportingKey));
        Store again(*reopened);
        EXPECT_EQ(again.bindings(), HotkeyBinding::firstRunDefaults());
        EXPECT_FALSE(again.crashReporting());
    }
}

// An INI file may hold typed values (@Variant): a NaN or infinite double must not become a volume step
// or a HUD time.
TEST_F(QSettingsUserDefaultsTest, TypedNumbersThatAreNotFiniteReadAsZero) {
    struct Case {
        const char* what;
        QByteArray value;  // a serialized double
    };
    const Case cases[] = {
        {"NaN", R"(@Variant(\0\0\0\x6\x7f\xf8\0\0\0\0\0\0))"},
        {"infinity", R"(@Variant(\0\0\0\x6\x7f\xf0\0\0\0\0\0\0))"},
        {"minus infinity", R"(@Variant(\0\0\0\x6\xff\xf0\0\0\0\0\0\0))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("[General]\nQuillmark.volumeStepFineDB=" + c.value + "\nQuillmark.hudPersistenceSeconds=" + c.value +
                  "\n");
        auto defaults = open();
        EXPECT_EQ(defaults->number(Store::volumeStepFineKey), 0.0);
        Store store(*defaults);
        EXPECT_EQ(store.volumeStepFineDB(), 0.0);
        EXPECT_EQ(store.hudDurationSeconds(), 2.0);
    }
}

// The settings file and the single-instance guard take the settings location from one rule: Qt 6.4 took a
// relative $XDG_CONFIG_HOME from the working directory while the guard ignored it, as XDG says, so a copy
// with settings of its own ended another. Each case runs in a child, which may change its environment
// and working directory.
TEST_F(QSettingsUserDefaultsTest, TheSettingsFileLiesWhereTheGuardLooksForCopiesThatShareIt) {
    struct Case {
        const char* what;
        std::optional<std::string> configHome;  // relative to the temporary directory when it starts with '@'
        std::string expectedUnder;              // the settings location, relative to the temporary directory
    };
    const Case cases[] = {
        {"an absolute XDG_CONFIG_HOME", "@config", "config"},
        {"a relative one, which is ignored", "relative/config", "home/.config"},
        {"an empty one", "", "home/.config"},
        {"none", std::nullopt, "home/.config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        ASSERT_TRUE(QDir(root.path()).mkpath("home") && QDir(root.path()).mkpath("cwd"));
        const std::string base = root.path().toStdString() + "/";
        const QString expected = QString::fromStdString(base + c.expectedUnder + "/Quillmark/Quillmark.ini");
        const pid_t child = fork();
        if (child == 0) {
            setenv("HOME", (base + "home").c_str(), 1);
            if (!c.configHome) unsetenv("XDG_CONFIG_HOME");
            else if (c.configHome->starts_with('@')) setenv("XDG_CONFIG_HOME", (base + c.configHome->substr(1)).c_str(), 1);
            else setenv("XDG_CONFIG_HOME", c.configHome->c_str(), 1);
            if (chdir((base + "cwd").c_str()) != 0) _exit(2);
            bool passed = false;
            {
                QSettingsUserDefaults defaults;
                defaults.setNumber("Quillmark.volumeStepFineDB", 0.5);
                const std::string guarded = ProcRunningCopies::thisProcess().settingsLocation;
                passed = defaults.fileName() == expected && QFile::exists(expected) &&
                         QSettingsUserDefaults::filePathIn(guarded) == expected &&
                         QDir(QString::fromStdString(base + "cwd")).isEmpty();
            }
            _exit(passed ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// Another copy holding the lock for long once kept the main thread waiting for it: the change waits
// instead, for the next write or the end of the run.
TEST_F(QSettingsUserDefaultsTest, AChangeALockKeptOutOfTheFileIsSavedLater) {
    writeFile("[General]\nQuillmark.hudSize=small\n");
    auto defaults = open();
    {
        QLockFile held(path() + ".lock");
        ASSERT_TRUE(held.lock());
        const auto started = std::chrono::steady_clock::now();
        defaults->setString("Quillmark.hudSize", "large");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(defaults->string("Quillmark.hudSize"), "large");
        EXPECT_EQ(readFile(), "[General]\nQuillmark.hudSize=small\n");
    }
    defaults.reset();
    EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value("Quillmark.hudSize").toString(), "large");
}

// What a child that used the settings left behind: whether it ended by itself in time and passed, and
// what it logged.
struct ChildRun {
    bool passed = false;
    std::string logged;
};

// Runs `body` in a child, killed when it has not ended within 20 s: a blocked open() would hang the test.
ChildRun runWithDeadline(const std::function<bool()>& body) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string logged;
        bool passed = false;
        {
            const SystemLog::Capture capture([&](std::string_view line) { logged.append(line).append("\n"); });
            passed = body();
        }
        const ssize_t written = write(channel[1], logged.data(), logged.size());
        _exit(passed && written == static_cast<ssize_t>(logged.size()) ? 0 : 3);
    }
    close(channel[1]);
    int status = 0;
    const bool ended =
        testing::pollUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(20));
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ChildRun run;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        run.logged.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    run.passed = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::size_t linesHolding(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Another program of the user changes the file while the program runs. The next stored setting once
// wrote that setting alone over a file too large to read (the first-run answers and everything else
// lost), blocked the main thread opening a FIFO, and made a deleted file again readable by all. A file
// that is no settings file now stays as it is, the run keeps its settings in memory and the log says so
// once; a deleted one is made again, private, with all the run's settings.
TEST_F(QSettingsUserDefaultsTest, AFileChangedUnderARunningStoreIsNeverOverwrittenWithAPartOfTheSettings) {
    const QByteArray initial = "[General]\nQuillmark.didFirstRunSetup.v1=true\nQuillmark.hudSize=small\n";
    struct Case {
        const char* what;
        std::function<void(const QString& path)> change;
        const char* logged;  // the reason the log gives; nothing logged when empty
        std::function<void(const QString& path)> checkAfter;
    };
    const auto isPrivateAndWhole = [](const QString& path) {
        struct stat status {};
        ASSERT_EQ(lstat(path.toLocal8Bit().constData(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        QSettings after(path, QSettings::IniFormat);
        EXPECT_EQ(after.value("Quillmark.didFirstRunSetup.v1").toString(), "true");
        EXPECT_EQ(after.value("Quillmark.hudSize").toString(), "small");
        EXPECT_EQ(after.value("Quillmark.meterWindowFrame.v1").toString(), "5 6 7 8");
    };
    const QByteArray large = "[General]\nForeign.key=kept\n;" + QByteArray(SettingsFileScreen::maxFileSize, 'x') + "\n";
    const Case cases[] = {
        {"replaced by a file over 16 MiB",
         [&](const QString& path) {
             QFile file(path + ".new");
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(file.write(large), large.size());
             file.close();
             ASSERT_EQ(std::rename((path + ".new").toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
         },
         "is larger than 16 MiB",
         [&](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             EXPECT_TRUE(file.readAll() == large) << "the other program's file was changed";
         }},
        {"replaced by a FIFO",
         [](const QString& path) {
             ASSERT_EQ(unlink(path.toLocal8Bit().constData()), 0);
             ASSERT_EQ(mkfifo(path.toLocal8Bit().constData(), 0600), 0);
         },
         "is a FIFO, not a regular file",
         [](const QString& path) {
             struct stat status {};
             ASSERT_EQ(lstat(path.toLocal8Bit().constData(), &status), 0);
             EXPECT_TRUE(S_ISFIFO(status.st_mode));
         }},
        {"deleted", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, "", isPrivateAndWhole},
        {"deleted with its folder", [](const QString& path) { ASSERT_TRUE(QFileInfo(path).dir().removeRecursively()); },
         "", isPrivateAndWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QString path = root.filePath("Quillmark/Quillmark.ini");
        ASSERT_TRUE(QDir(root.path()).mkpath("Quillmark"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(initial);
        }
        const ChildRun run = runWithDeadline([&] {
            QSettingsUserDefaults defaults(path);
            defaults.setString("Quillmark.meterWindowFrame.v1", "1 2 3 4");
            c.change(path);
            defaults.setString("Quillmark.meterWindowFrame.v1", "5 6 7 8");
            defaults.setNumber("Quillmark.volumeStepFineDB", 0.5);
            return defaults.boolean("Quillmark.didFirstRunSetup.v1") &&
                   defaults.string("Quillmark.hudSize") == "small" &&
                   defaults.string("Quillmark.meterWindowFrame.v1") == "5 6 7 8" &&
                   defaults.number("Quillmark.volumeStepFineDB") == 0.5;
        });
        EXPECT_TRUE(run.passed) << "the store blocked, failed or lost its settings\n" << run.logged;
        if (*c.logged) {
            EXPECT_EQ(linesHolding(run.logged, "Settings: "), 1u) << run.logged;
            EXPECT_EQ(linesHolding(run.logged, c.logged), 1u) << run.logged;
        } else {
            EXPECT_EQ(run.logged, "");
        }
        c.checkAfter(path);
    }
}

}  // namespace
}  // namespace quillmark
