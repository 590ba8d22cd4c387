// The updater against a local HTTP server on loopback, with keys made here: what is offered, what is
// refused, what is remembered, and what the user is told. The main queue runs in virtual time.
#include "AppImageBytes.h"
#include "MemoryUpdaterSettings.h"
#include "ReleaseSigner.h"
#include "VirtualWallClock.h"

#include "LoopbackHttpServer.h"
#include "ManualMainQueue.h"
#include "QtSpin.h"
#include "RecordingUserDriver.h"
#include "TestApplication.h"
#include "platform/crash/AppHangWatchdog.h"
#include "platform/updater/AppImageInstaller.h"
#include "platform/updater/DesktopPackageInstaller.h"
#include "platform/updater/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
using Choice = UpdaterUserDriver::UpdateChoice;
using Step = UpdaterUserDriver::InstallStep;

// One published version. publish turns it into one feed item plus one file served at
// /quillmark_<version>.deb; each unset optional falls back to a value computed from contents.
struct Release {
    std::string version;
    std::string os = "linux";
    // Declared after version, this initializer sees the version given in a designated initializer,
    // so {.version = "1.0"} serves "package 1.0".
    QByteArray contents = "package " + QByteArray::fromStdString(version);
    std::optional<std::string> signature;  // the publisher's over `contents` when not given
    std::optional<qint64> length;          // the size of `contents` when not given
    bool informational = false;
    bool critical = false;
    std::optional<QByteArray> served;  // what the server sends; `contents` when not given
    // The number of bytes the server sends before holding back the rest until releaseHeld(); the
    // cancel test uses 100'000 of 400'000.
    std::optional<qsizetype> holdAfter;
    std::string url;       // the server's own address when empty
    bool endless = false;  // the server sends `served` over and over
};

class UpdaterTest : public ::testing::Test {
protected:
    // The version the updater is told it runs; only releases newer than it may be offered.
    static constexpr const char* currentVersion = "1.1";

    // The server is a member: the application must exist before the fixture does.
    static void SetUpTestSuite() { testApplication<QCoreApplication>(); }
    // Both temporary directories must exist, or downloads and the AppImage would land on invalid
    // paths and later checks would mislead.
    void SetUp() override {
        ASSERT_TRUE(downloads_.isValid());
        ASSERT_TRUE(appDir_.isValid());
    }

    // The default installer only records the local file URL it is handed and reports success, so
    // no package is really installed. The hooks likewise record instead of opening URLs or
    // relaunching, which lets each test check what would have happened.
    std::unique_ptr<Updater> makeUpdater(std::unique_ptr<UpdateInstaller> installer = {},
                                         std::optional<std::string> key = std::nullopt, QUrl feed = QUrl()) {
        if (!installer)
            installer = std::make_unique<DesktopPackageInstaller>([this](const QUrl& url) {
                handed_.push_back(url);
                return true;
            });
        // An empty feed URL means the local server's /appcast.xml, and an unset key means the
        // publisher's. A test passes a plain-HTTP feed or a bad key only when that is what it
        // checks.
        Updater::Configuration configuration{feed.isEmpty() ? server_.url("/appcast.xml") : feed,
                                             key.value_or(publisher_.publicKeyBase64()), currentVersion,
                                             downloads_.path()};
        Updater::Hooks hooks;
        // Wall time follows the manual queue's virtual time, so advancing the queue makes checks
        // fall due and lets lastCheck_ be compared exactly.
        hooks.wallClock = [this] { return virtualWallTime(queue_); };
        hooks.openUrl = [this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        };
        hooks.relaunch = [this](const std::string& program) {
            ++relaunches_;
            relaunched_ = program;
        };
        // The std::function is copied into the hooks here. A test must therefore assign freeSpace_
        // before makeUpdater for the value to take effect.
        hooks.freeSpace = freeSpace_;
        return std::make_unique<Updater>(configuration, queue_, settings_, driver_, std::move(installer), hooks);
    }

    // Serves each release's file and then the whole feed at /appcast.xml. A later call serves a
    // new feed at the same path, so later checks see only the releases of the latest call.
    void publish(const std::vector<Release>& releases) {
        QByteArray items;
        for (const Release& release : releases) {
            const QString path = QStringLiteral("/quillmark_%1.deb").arg(QString::fromStdString(release.version));
            // A release with its own url still has its file served at the default path, but its
            // item points elsewhere, for example to a plain-HTTP address.
            const std::string url = release.url.empty() ? server_.url(path).toString().toStdString() : release.url;
            items += "<item><title>Version " + QByteArray::fromStdString(release.version) + "</title>";
            items += "<sparkle:version>" + QByteArray::fromStdString(release.version) + "</sparkle:version>";
            if (release.informational) items += "<link>https://example.com/news</link><sparkle:informationalUpdate/>";
            if (release.critical) items += "<sparkle:criticalUpdate/>";
            // Length, signature and served bytes each default from contents, so a test can break
            // exactly one of them. For example, .length = 40'000 over 50'000 bytes of contents
            // leaves the signature valid and only the length wrong.
            items += "<enclosure url=\"" + QByteArray::fromStdString(url) + "\" length=\"" +
                     QByteArray::number(release.length.value_or(release.contents.size())) + "\" sparkle:os=\"" +
                     QByteArray::fromStdString(release.os) + "\" sparkle:edSignature=\"" +
                     QByteArray::fromStdString(release.signature.value_or(publisher_.sign(release.contents))) +
                     "\" type=\"application/vnd.debian.binary-package\"/></item>\n";
            // The fields are status, body, redirect location, the byte count to hold after, and
            // whether to repeat the body endlessly.
            server_.serve(path,
                          {200, release.served.value_or(release.contents), {}, release.holdAfter, release.endless});
        }
        server_.serve("/appcast.xml", {200,
                                       R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Quillmark</title>
)" + items + "</channel></rss>",
                                       {},
                                       std::nullopt});
    }

    // An updater with automatic checks on, started, its first check just due.
    std::unique_ptr<Updater> startWithAutomaticChecks() {
        // The first automatic check falls due firstCheckDelay after start; advancing that far
        // starts it, and it runs as the queue is spun.
        auto updater = makeUpdater();
        updater->setAutomaticallyChecksForUpdates(true);
        updater->start();
        queue_.advance(UpdateCheckScheduler::firstCheckDelay);
        return updater;
    }

    // Puts in place the AppImage this program runs from, one that holds `payload`.
    [[nodiscard]] bool installAppImage(const QByteArray& payload) {
        const QByteArray bytes = appImageBytes(payload);
        QFile file(appImage_);
        // Fails on a short write as well as on a failed open, so a test never runs against a
        // truncated AppImage.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Runs the main thread until the updater has nothing left to do.
    bool settle(Updater& updater) {
        // Callers assert the result, so an updater that never finishes fails the test instead of
        // blocking it.
        return spinUntil(queue_, [&] { return !updater.isBusy(); });
    }

    QStringList downloadedFiles() const {
        // Hidden files are listed too, so a dot-prefixed partial download such as
        // ".quillmark_1.2.deb.download-Ab12Cd" counts as left behind.
        return QDir(downloads_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    ManualMainQueue queue_;
    LoopbackHttpServer server_;
    QTemporaryDir downloads_;
    QTemporaryDir appDir_;  // the AppImage's, alone in it
    // Initialized after appDir_ only because it is declared after it; declared above, it would
    // read a directory not yet created.
    const QString appImage_ = appDir_.filePath("Quillmark.AppImage");
    MemoryUpdaterSettings settings_;
    RecordingUserDriver driver_;
    ReleaseSigner publisher_;
    // handed_ and opened_ collect, in order, the URLs given to the package installer and to the
    // openUrl hook.
    std::vector<QUrl> handed_;
    std::vector<QUrl> opened_;
    // What the download directory has free; the file system's own count when empty.
    std::function<std::optional<std::int64_t>(const QString&)> freeSpace_;
    int relaunches_ = 0;
    std::string relaunched_;
};

// The macOS item and the item with an empty os both carry higher versions than 1.3 but are not
// Linux, so 1.3 is the newest release offered.
TEST_F(UpdaterTest, TheNewestLinuxReleaseIsOfferedVerifiedAndHandedToThePackageInstaller) {
    const Release newest{.version = "1.3", .contents = QByteArray(300'000, 'p')};
    publish({{.version = "1.0"},
             {.version = "1.2"},
             newest,
             {.version = "9.0", .os = "macos"},
             {.version = "8.0", .os = ""}});
    driver_.answer = Choice::install;
    auto updater = makeUpdater();
    updater->start();
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));

    ASSERT_EQ(driver_.offers.size(), 1u);
    EXPECT_EQ(driver_.offers[0].version, "1.3");
    EXPECT_TRUE(driver_.offersSkippable[0]);
    EXPECT_TRUE(driver_.errors.empty()) << driver_.errors[0];
    ASSERT_FALSE(driver_.progress.empty());
    // The last progress report gives received and expected bytes both at 300'000, the full length.
    EXPECT_EQ(driver_.progress.back(), (std::pair<std::int64_t, std::int64_t>{300000, 300000}));
    EXPECT_EQ(driver_.downloadsDismissed, 1);
    ASSERT_EQ(handed_.size(), 1u);
    const QString package = downloads_.filePath("quillmark_1.3.deb");
    EXPECT_EQ(handed_[0], QUrl::fromLocalFile(package));
    ASSERT_EQ(driver_.handedOver, std::vector<std::string>{package.toStdString()});
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), newest.contents);
    EXPECT_EQ(downloadedFiles(), QStringList{"quillmark_1.3.deb"}) << "no temporary file is left beside it";
    // A completed check records the virtual wall time as the last check.
    EXPECT_EQ(settings_.lastCheck_, virtualWallTime(queue_));
}

// 1.1b3 is not offered either: compared with the running 1.1 it does not count as newer.
TEST_F(UpdaterTest, TheSameOrAnOlderVersionIsNotOffered) {
    publish({{.version = "1.0"}, {.version = "1.1"}, {.version = "1.1b3"}, {.version = "2.0", .os = "windows"}});
    auto updater = startWithAutomaticChecks();
    // A background check shows nothing to the user, so the test waits on the feed's request count
    // instead.
    ASSERT_TRUE(spinUntil(queue_, [&] { return server_.requestCount("/appcast.xml") == 1 && !updater->isBusy(); }));
    EXPECT_EQ(driver_.alerts(), 0u) << "a background check that finds nothing stays silent";

    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    EXPECT_EQ(driver_.upToDate, 1) << "the user's own check always answers";
    EXPECT_TRUE(driver_.offers.empty());
}

// Each row resets the driver and republishes. The download directory must be empty after every
// case, showing that a refused download is deleted, not kept.
TEST_F(UpdaterTest, DownloadsThatFailTheirChecksAreRefusedAndDeleted) {
    ReleaseSigner stranger;
    const QByteArray contents(50'000, 'r');
    QByteArray tampered = contents;
    // One byte changed in the middle keeps the length right, so only the signature check can catch
    // it.
    tampered[25'000] = 'X';
    const struct {
        const char* name;
        Release release;
    } table[] = {
        {"tampered file", {.version = "2.0", .contents = contents, .served = tampered}},
        {"wrong signature", {.version = "2.0", .contents = contents, .signature = stranger.sign(contents)}},
        {"no signature", {.version = "2.0", .contents = contents, .signature = ""}},
        {"longer than said", {.version = "2.0", .contents = contents, .length = 40'000}},
        {"shorter than said", {.version = "2.0", .contents = contents, .length = 60'000}},
    };
    for (const auto& [name, release] : table) {
        driver_ = RecordingUserDriver();
        driver_.answer = Choice::install;
        publish({release});
        auto updater = makeUpdater();
        updater->start();
        updater->checkForUpdates();
        ASSERT_TRUE(settle(*updater)) << name;
        EXPECT_EQ(driver_.errors.size(), 1u) << name;
        EXPECT_TRUE(handed_.empty()) << name;
        EXPECT_TRUE(downloadedFiles().isEmpty()) << name << ": " << downloadedFiles().join(", ").toStdString();
    }
}

// A feed's length is only a claim, and a server may send without end: a download larger than the
// updater takes, or than the download directory has free, is refused before anything is fetched.
TEST_F(UpdaterTest, ALengthPastTheLargestDownloadOrTheFreeSpaceIsRefusedBeforeDownloading) {
    // 2^50 bytes, far above every length in the table, so in the first two rows only the download
    // cap decides.
    constexpr std::int64_t kPlenty = std::int64_t{1} << 50;
    const struct {
        const char* name;
        std::string version;
        std::int64_t length;
        std::int64_t free;
        const char* says;
    } table[] = {
        {"a terabyte", "2.0", 1'000'000'000'000, kPlenty, "larger than 512 MiB are refused"},
        {"one byte past the largest", "2.1", Updater::maxDownloadBytes + 1, kPlenty, "larger than 512 MiB"},
        {"more than is free", "2.2", 2 << 20, (1 << 20) + 5, "needs 2 MiB but only 1 MiB are free"},
    };
    // In the last row 2 << 20 is 2 MiB against 1 MiB plus 5 bytes free, which the message rounds
    // down to "1 MiB".
    for (const auto& [name, version, length, free, says] : table) {
        driver_ = RecordingUserDriver();
        driver_.answer = Choice::install;
        // The init-capture copies this row's value into the hook; the updater built two lines
        // below takes its own copy of it.
        freeSpace_ = [free = free](const QString&) { return std::optional<std::int64_t>(free); };
        // endless makes any fetch of the file run forever. A settle that returns, together with a
        // request count of 0, shows the refusal came from the length alone.
        publish({{.version = version, .contents = QByteArray(4096, 'x'), .length = length, .endless = true}});
        auto updater = makeUpdater();
        updater->checkForUpdates();
        ASSERT_TRUE(settle(*updater)) << name;
        ASSERT_EQ(driver_.errors.size(), 1u) << name;
        EXPECT_NE(driver_.errors[0].find(says), std::string::npos) << name << ": " << driver_.errors[0];
        EXPECT_EQ(driver_.downloadsStarted, 0) << name;
        EXPECT_EQ(server_.requestCount(QString::fromStdString("/quillmark_" + version + ".deb")), 0) << name;
        EXPECT_TRUE(downloadedFiles().isEmpty()) << name;
    }
}

// Past its length a download stops at once: when the server sends more, or announces more and holds
// it back.
TEST_F(UpdaterTest, ADownloadStopsAsSoonAsItExceedsItsLength) {
    const struct {
        const char* name;
        Release release;
    } table[] = {
        {"an endless answer", {.version = "2.0", .contents = QByteArray(1 << 20, 'e'), .endless = true}},
        {"more announced, then held",
         {.version = "2.1", .contents = QByteArray(50'000, 'h'), .served = QByteArray(400'000, 'h'), .holdAfter = 0}},
    };
    for (const auto& [name, release] : table) {
        driver_ = RecordingUserDriver();
        driver_.answer = Choice::install;
        // In the second row the server announces 400'000 bytes and then sends nothing, so the
        // updater must stop on the announced size alone.
        publish({release});
        auto updater = makeUpdater();
        updater->checkForUpdates();
        ASSERT_TRUE(settle(*updater)) << name;
        ASSERT_EQ(driver_.errors.size(), 1u) << name;
        // The error names the feed's length, e.g. "larger than the 50000 bytes" in the second row.
        EXPECT_NE(driver_.errors[0].find("larger than the " + std::to_string(release.contents.size()) + " bytes"),
                  std::string::npos)
            << name << ": " << driver_.errors[0];
        // Progress never reports more bytes than the length, so the download stopped before
        // passing anything beyond it on.
        EXPECT_TRUE(driver_.progress.empty() || driver_.progress.back().first <= release.contents.size()) << name;
        EXPECT_TRUE(downloadedFiles().isEmpty()) << name;
        EXPECT_TRUE(handed_.empty()) << name;
    }
}

// A full disk stops root too; the file size limit stands in for it. What the system says reaches the
// user, and nothing is left behind.
TEST_F(UpdaterTest, AWriteThatFailsGivesTheSystemsReason) {
    publish({{.version = "1.2", .contents = QByteArray(300'000, 'w')}});
    driver_.answer = Choice::install;
    auto updater = makeUpdater();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of terminating the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // 100'000 bytes is below the 300'000-byte download, so the write fails partway through the
    // file.
    limited.rlim_cur = 100'000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    updater->checkForUpdates();
    const bool settled = settle(*updater);
    // Restored before any assertion, since an ASSERT returning early would leave the rest of the
    // suite limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(settled);
    ASSERT_EQ(driver_.errors.size(), 1u);
    // The message must carry both the system's text for EFBIG and the download directory's path.
    EXPECT_NE(driver_.errors[0].find(std::strerror(EFBIG)), std::string::npos) << driver_.errors[0];
    EXPECT_NE(driver_.errors[0].find(downloads_.path().toStdString()), std::string::npos) << driver_.errors[0];
    EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(", ").toStdString();
    EXPECT_TRUE(handed_.empty());
}

// Redirects of the feed and of a download: round in circles, or to an address outside the HTTPS policy
// (where Qt refuses some schemes itself), each is reported as what it is.
TEST_F(UpdaterTest, ARedirectLoopOrARedirectOutOfHttpsIsReportedAsSuch) {
    const struct {
        const char* name;
        QByteArray location;  // empty: to itself
        std::string says;
    } redirects[] = {
        {"a loop", {}, "redirects"},
        {"to a file", "file:///etc/passwd", "only fetched over HTTPS, not from file:///etc/passwd"},
        {"to FTP", "ftp://updates.example.com/q.deb", "only fetched over HTTPS, not from ftp://updates.example.com"},
        {"to plain HTTP", "http://updates.example.com/q.deb", "only fetched over HTTPS"},
    };
    // Each redirect is tried twice, once on the feed and once on a download, with a fresh driver
    // each time.
    for (const auto& [name, location, says] : redirects) {
        for (const bool ofDownload : {false, true}) {
            const std::string what = std::string(name) + (ofDownload ? ", download" : ", feed");
            driver_ = RecordingUserDriver();
            driver_.answer = Choice::install;
            const QString path = ofDownload ? "/moved.deb" : "/moved.xml";
            // An empty location makes the path redirect to itself, which is the loop case.
            server_.serve(path, {302, {}, location.isEmpty() ? server_.url(path).toEncoded() : location, std::nullopt});
            if (ofDownload) publish({{.version = "1.2", .url = server_.url(path).toString().toStdString()}});
            // For a feed redirect the updater fetches the moved path directly. For a download it
            // uses the default feed, whose item points at the moved path.
            auto updater = makeUpdater({}, std::nullopt, ofDownload ? QUrl() : server_.url(path));
            updater->checkForUpdates();
            ASSERT_TRUE(settle(*updater)) << what;
            ASSERT_EQ(driver_.errors.size(), 1u) << what;
            const std::string& error = driver_.errors[0];
            EXPECT_NE(error.find(says), std::string::npos) << what << ": " << error;
            if (location.isEmpty()) {
                EXPECT_NE(error.find("in a loop"), std::string::npos) << what << ": " << error;
            }
            // Neither "size" nor Qt's own "Unknown protocol" may appear, so a redirect is never
            // reported as a size problem or by a raw protocol error.
            EXPECT_EQ(error.find("size"), std::string::npos) << what << ": " << error;
            EXPECT_EQ(error.find("Unknown protocol"), std::string::npos) << what << ": " << error;
            EXPECT_TRUE(downloadedFiles().isEmpty()) << what;
        }
    }
}

TEST_F(UpdaterTest, ASkippedVersionIsOfferedOnlyWhenTheUserAsksOrANewerOneAppears) {
    publish({{.version = "1.2"}});
    driver_.answer = Choice::skip;
    auto updater = startWithAutomaticChecks();
    ASSERT_TRUE(spinUntil(queue_, [&] { return driver_.offers.size() == 1 && !updater->isBusy(); }));
    // Choosing skip stores the offered version in the settings.
    EXPECT_EQ(settings_.skippedVersion_, "1.2");

    // One interval later the next background check runs; the feed's second request shows it ran.
    queue_.advance(UpdateCheckScheduler::interval);
    ASSERT_TRUE(spinUntil(queue_, [&] { return server_.requestCount("/appcast.xml") == 2 && !updater->isBusy(); }));
    EXPECT_EQ(driver_.offers.size(), 1u) << "the background check passes the skipped version over";

    driver_.answer = Choice::remindLater;
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    ASSERT_EQ(driver_.offers.size(), 2u) << "the user's own check offers it";
    EXPECT_EQ(driver_.offers[1].version, "1.2");

    // 1.2.1 is newer than the skipped 1.2, so the next background check offers it.
    publish({{.version = "1.2"}, {.version = "1.2.1"}});
    queue_.advance(UpdateCheckScheduler::interval);
    ASSERT_TRUE(spinUntil(queue_, [&] { return driver_.offers.size() == 3 && !updater->isBusy(); }));
    EXPECT_EQ(driver_.offers[2].version, "1.2.1");
}

TEST_F(UpdaterTest, ACriticalUpdateCannotBeSkipped) {
    // The version is marked skipped before the updater starts, yet the critical release is still
    // offered, and not as skippable.
    settings_.skippedVersion_ = "1.5";
    publish({{.version = "1.5", .critical = true}});
    driver_.answer = Choice::remindLater;
    auto updater = startWithAutomaticChecks();
    ASSERT_TRUE(spinUntil(queue_, [&] { return driver_.offers.size() == 1 && !updater->isBusy(); }));
    EXPECT_FALSE(driver_.offersSkippable[0]);
}

TEST_F(UpdaterTest, WithAutomaticChecksOffNothingIsScheduledButTheUsersCheckWorks) {
    publish({{.version = "1.2"}});
    auto updater = makeUpdater();
    updater->setAutomaticallyChecksForUpdates(false);
    updater->start();
    EXPECT_FALSE(updater->hasScheduledCheck());
    // Three whole intervals pass with no request, so switching off leaves nothing pending.
    queue_.advance(UpdateCheckScheduler::interval * 3);
    // Lets any queued network work start before the request count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(server_.requestCount("/appcast.xml"), 0);

    driver_.answer = Choice::remindLater;
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    EXPECT_EQ(driver_.offers.size(), 1u);
    EXPECT_FALSE(updater->hasScheduledCheck());

    updater->setAutomaticallyChecksForUpdates(true);
    // Switching on after a check schedules again from the recorded last check.
    EXPECT_TRUE(updater->hasScheduledCheck()) << "switching on schedules from the last check";
}

TEST_F(UpdaterTest, ACancelledDownloadLeavesNoFile) {
    publish({{.version = "1.2", .contents = QByteArray(400'000, 'c'), .holdAfter = 100'000}});
    driver_.answer = Choice::install;
    auto updater = makeUpdater();
    updater->start();
    updater->checkForUpdates();
    // Waits until the held first 100'000 bytes have been received.
    ASSERT_TRUE(
        spinUntil(queue_, [&] { return !driver_.progress.empty() && driver_.progress.back().first >= 100'000; }));
    EXPECT_EQ(driver_.progress.back().second, 400'000);
    ASSERT_TRUE(driver_.cancel);
    driver_.cancel();
    // Cancelling takes effect at once, with no need to spin the queue.
    EXPECT_FALSE(updater->isBusy());
    EXPECT_EQ(driver_.downloadsDismissed, 1);
    server_.releaseHeld();
    // After the held bytes are released, several event rounds let any late data arrive; still no
    // file may appear.
    for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
    EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(", ").toStdString();
    EXPECT_TRUE(driver_.errors.empty());
    EXPECT_TRUE(handed_.empty());
}

TEST_F(UpdaterTest, OnlyHttpsAddressesAreFetched) {
    auto plainFeed = makeUpdater({}, std::nullopt, QUrl("http://updates.example.com/appcast.xml"));
    plainFeed->checkForUpdates();
    ASSERT_TRUE(settle(*plainFeed));
    ASSERT_EQ(driver_.errors.size(), 1u);
    EXPECT_NE(driver_.errors[0].find("HTTPS"), std::string::npos) << driver_.errors[0];

    server_.serve("/moved.xml", {302, {}, "http://updates.example.com/appcast.xml", std::nullopt});
    auto redirected = makeUpdater({}, std::nullopt, server_.url("/moved.xml"));
    redirected->checkForUpdates();
    ASSERT_TRUE(settle(*redirected));
    ASSERT_EQ(driver_.errors.size(), 2u) << "a redirect may not leave HTTPS either";
    EXPECT_NE(driver_.errors[1].find("HTTPS"), std::string::npos) << driver_.errors[1];

    publish({{.version = "1.2", .url = "http://updates.example.com/quillmark_1.2.deb"}});
    driver_.answer = Choice::install;
    auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    ASSERT_EQ(driver_.errors.size(), 3u);
    EXPECT_NE(driver_.errors[2].find("HTTPS"), std::string::npos) << driver_.errors[2];
    EXPECT_TRUE(downloadedFiles().isEmpty());

    // The same updater, now redirected within HTTPS, succeeds. The offer count is 2 because the
    // plain-HTTP download above was also offered first.
    server_.serve("/moved.xml", {302, {}, server_.url("/appcast.xml").toEncoded(), std::nullopt});
    driver_.answer = Choice::remindLater;
    redirected->checkForUpdates();
    ASSERT_TRUE(settle(*redirected));
    EXPECT_EQ(driver_.offers.size(), 2u) << "redirects that stay allowed are followed";
}

TEST_F(UpdaterTest, AKeyThatIsNotAnEd25519KeyRefusesEveryInstall) {
    publish({{.version = "1.2"}});
    driver_.answer = Choice::install;
    // A key that is not an Ed25519 public key. The release is still offered, but the file is never
    // requested, and the error names SUPublicEDKey.
    auto updater = makeUpdater({}, "Q0hBTkdFLU1F");
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    EXPECT_EQ(driver_.offers.size(), 1u);
    ASSERT_EQ(driver_.errors.size(), 1u);
    EXPECT_NE(driver_.errors[0].find("SUPublicEDKey"), std::string::npos) << driver_.errors[0];
    EXPECT_EQ(server_.requestCount("/quillmark_1.2.deb"), 0);
    EXPECT_TRUE(handed_.empty());
}

TEST_F(UpdaterTest, AnInformationalUpdateOpensItsPage) {
    publish({{.version = "1.2", .informational = true}});
    driver_.answer = Choice::install;
    auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    // An informational release opens its <link> page instead of downloading the file.
    EXPECT_EQ(opened_, std::vector<QUrl>{QUrl("https://example.com/news")});
    EXPECT_EQ(server_.requestCount("/quillmark_1.2.deb"), 0);
}

TEST_F(UpdaterTest, BackgroundFailuresAreSilentAndTheUsersCheckAnswersEvenWhileOneRuns) {
    server_.serve("/appcast.xml", {404, "gone", {}, std::nullopt});
    auto updater = startWithAutomaticChecks();
    ASSERT_TRUE(spinUntil(queue_, [&] { return server_.requestCount("/appcast.xml") == 1 && !updater->isBusy(); }));
    EXPECT_EQ(driver_.alerts(), 0u);

    publish({{.version = "1.0"}});
    queue_.advance(UpdateCheckScheduler::interval);
    // Advancing one interval starts the next background check, and it is still running when the
    // user asks.
    ASSERT_TRUE(updater->isBusy()) << "the next background check is under way";
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    EXPECT_EQ(driver_.upToDate, 1);
    // The user's check joins the running one instead of starting another, and it still answers "up
    // to date".
    EXPECT_EQ(server_.requestCount("/appcast.xml"), 2) << "the running check answers; no second one";

    server_.serve("/appcast.xml", {200, "<html>not a feed</html>", {}, std::nullopt});
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    // A broken feed found by the user's own check is reported, unlike the silent background 404
    // above.
    EXPECT_EQ(driver_.errors.size(), 1u);
}

TEST_F(UpdaterTest, AnAppImageReplacesItselfAndRelaunches) {
    ASSERT_TRUE(installAppImage("old"));
    const Release release{.version = "1.2", .contents = appImageBytes("echo 1.2\n")};
    publish({release});
    driver_.answer = Choice::install;
    auto updater = makeUpdater(std::make_unique<AppImageInstaller>(appImage_));
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    // errors[0] is streamed only when the expectation fails, that is, when errors is not empty.
    EXPECT_TRUE(driver_.errors.empty()) << driver_.errors[0];
    EXPECT_EQ(relaunches_, 1);
    EXPECT_EQ(relaunched_, appImage_.toStdString()) << "the replaced AppImage is what starts again";
    QFile replaced(appImage_);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), release.contents);
    EXPECT_TRUE(downloadedFiles().isEmpty()) << "the download is removed once installed";
}

// A signed release of another kind (the .deb) is refused by an AppImage: the user is told, nothing is
// changed, nothing restarts.
TEST_F(UpdaterTest, APackageThatIsNotAnAppImageNeverReplacesTheAppImage) {
    ASSERT_TRUE(installAppImage("echo 1.1\n"));
    // An ar archive, the form of a .deb, correctly signed; only the AppImage installer's own check
    // can refuse it.
    publish({{.version = "1.2",
              .contents = "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n"}});
    driver_.answer = Choice::install;
    auto updater = makeUpdater(std::make_unique<AppImageInstaller>(appImage_));
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    ASSERT_EQ(driver_.errors.size(), 1u);
    EXPECT_NE(driver_.errors[0].find("cannot be installed here"), std::string::npos) << driver_.errors[0];
    EXPECT_EQ(relaunches_, 0);
    QFile kept(appImage_);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), appImageBytes("echo 1.1\n"));
    // Nothing is left beside the kept AppImage, not even a temporary copy.
    EXPECT_EQ(QDir(appDir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Quillmark.AppImage"});
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST_F(UpdaterTest, TheDownloadsWindowSaysWhatIsDoneWithTheCompleteDownload) {
    publish({{.version = "1.2"}});
    driver_.answer = Choice::install;
    auto packaged = makeUpdater();
    packaged->checkForUpdates();
    ASSERT_TRUE(settle(*packaged));
    // A package handed to the desktop installer goes through verifying only; the AppImage
    // installer also reports installing.
    EXPECT_EQ(driver_.steps, std::vector<Step>{Step::verifying});
    EXPECT_EQ(driver_.downloadsDismissed, 1);
    EXPECT_EQ(handed_.size(), 1u);

    ASSERT_TRUE(installAppImage("old"));
    publish({{.version = "1.2", .contents = appImageBytes("echo 1.2\n")}});
    driver_ = RecordingUserDriver();
    driver_.answer = Choice::install;
    auto fromImage = makeUpdater(std::make_unique<AppImageInstaller>(appImage_));
    fromImage->checkForUpdates();
    ASSERT_TRUE(settle(*fromImage));
    EXPECT_EQ(driver_.steps, (std::vector<Step>{Step::verifying, Step::installing}));
    EXPECT_EQ(driver_.downloadsDismissed, 1);
    ASSERT_TRUE(driver_.cancel);
    driver_.cancel();  // too late: nothing happens
    EXPECT_EQ(driver_.downloadsDismissed, 1);
    EXPECT_EQ(relaunches_, 1);
}

// Handed-off packages do not pile up: each check keeps the newest and removes the others, with what an
// interrupted download left behind.
TEST_F(UpdaterTest, EachCheckKeepsOnlyTheNewestPackage) {
    const auto now = std::filesystem::file_time_type::clock::now();
    // Writes a small file and sets its modification time `age` hours in the past, so the cleanup
    // sees an order of ages.
    const auto put = [&](const QString& name, std::chrono::hours age) {
        QFile file(downloads_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("package");
        file.close();
        std::filesystem::last_write_time(downloads_.filePath(name).toStdString(), now - age);
    };
    put("quillmark_1.0.deb", std::chrono::hours(72));
    put("quillmark_1.1.deb", std::chrono::hours(48));
    put("quillmark_1.1.1.deb", std::chrono::hours(24));
    // A partial download left by an interrupted run.
    put(".quillmark_1.2.deb.download-Ab12Cd", std::chrono::hours(1));
    ASSERT_TRUE(QDir(downloads_.path()).mkpath("kept/inside"));
    publish({{.version = "1.1"}});
    auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    // 1.1 is not newer, so nothing is offered, but the check still cleans up. Only the most recent
    // complete package survives; the older packages and the partial file go.
    EXPECT_EQ(downloadedFiles(), QStringList{"quillmark_1.1.1.deb"});
    EXPECT_TRUE(QDir(downloads_.filePath("kept/inside")).exists()) << "only files are removed";

    publish({{.version = "1.2"}});
    driver_.answer = Choice::install;
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    ASSERT_EQ(handed_.size(), 1u);
    // Just after an install, the new package and the previous one are both present.
    EXPECT_EQ(downloadedFiles(), (QStringList{"quillmark_1.1.1.deb", "quillmark_1.2.deb"}));
    updater->checkForUpdates();
    ASSERT_TRUE(settle(*updater));
    // The next check removes 1.1.1 and keeps only the newest.
    EXPECT_EQ(downloadedFiles(), QStringList{"quillmark_1.2.deb"});
}

// Verifying and installing a large download happen off the main thread: its events keep being served
// (hotkeys, the HUD, the progress window), and the hang tracking, here with a threshold well below the
// program's 2 s, reports nothing. Both are watched from the first step until the window goes; the
// download before them writes on the main thread as ever, and a machine busy with other work may
// slow that down.
TEST_F(UpdaterTest, TheMainThreadKeepsServingEventsWhileALargeUpdateIsVerifiedAndInstalled) {
    constexpr auto kLongestGap = std::chrono::milliseconds(250);
    ASSERT_TRUE(installAppImage("old"));
    // A payload of 128 MiB makes verifying and installing take long enough for a blocked main
    // thread to show up as a gap.
    const Release release{.version = "1.2", .contents = appImageBytes(QByteArray(128 << 20, 'q'))};
    publish({release});
    driver_.answer = Choice::install;

    std::atomic<int> hangs{0};
    std::atomic<bool> tracking{false};
    driver_.onInstallStep = [&](Step) { tracking = true; };
    driver_.onDismissDownload = [&] { tracking = false; };
    AppHangWatchdog::Hooks hooks;
    // The watchdog counts hangs only between the first install step and the window's dismissal,
    // matching the stretch the gaps are measured over.
    hooks.paused = [&] { return !tracking.load(); };
    hooks.onHang = [&](AppHangDetector::Clock::duration) { ++hangs; };
    AppHangWatchdog watchdog(std::chrono::milliseconds(500), std::chrono::milliseconds(20), hooks);
    std::vector<std::chrono::steady_clock::time_point> beats;
    QTimer heartbeat;
    // A 10 ms heartbeat: a 250 ms gap means about 25 missed beats.
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        beats.push_back(std::chrono::steady_clock::now());
        watchdog.beat();
    });
    heartbeat.start();

    auto updater = makeUpdater(std::make_unique<AppImageInstaller>(appImage_));
    updater->checkForUpdates();
    ASSERT_TRUE(spinUntil(
        queue_, [&] { return !updater->isBusy(); }, std::chrono::seconds(120)));
    heartbeat.stop();
    ASSERT_TRUE(driver_.errors.empty()) << driver_.errors[0];
    ASSERT_EQ(relaunches_, 1);
    ASSERT_EQ(driver_.stepTimes.size(), 2u);

    // The longest stretch without a heartbeat from the check's start to the window's dismissal.
    const auto from = driver_.stepTimes.front();
    const auto until = driver_.dismissedAt;
    auto previous = from;
    std::chrono::steady_clock::duration longest{};
    // Beats before the first step are skipped, each gap runs from the previous beat, and a beat
    // past the dismissal is cut off at it. For example, beats 10 and 300 ms after the first step
    // with dismissal at 320 ms give gaps of 10, 290 and 20 ms.
    for (const auto beat : beats) {
        if (beat <= from) continue;
        longest = std::max(longest, std::min(beat, until) - previous);
        previous = beat;
        if (beat >= until) break;
    }
    // The stretch from the last counted beat to the dismissal counts too.
    longest = std::max(longest, until - previous);
    // Printed for inspection only; the assertions below are what decide the test.
    std::printf("[figure] verifying and installing 128 MiB: %lld ms; longest main-thread gap %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(until - from).count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    EXPECT_LT(longest, kLongestGap);
    EXPECT_EQ(hangs.load(), 0);
    EXPECT_EQ(QFileInfo(appImage_).size(), release.contents.size());
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

}  // namespace
}  // namespace quillmark::testing
