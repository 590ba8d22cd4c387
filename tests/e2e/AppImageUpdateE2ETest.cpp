// The real program run from an AppImage updates itself: a feed on a loopback server offers a release
// signed with a key made here, the offer is accepted from the keyboard, the release replaces the
// AppImage and starts in place of the program with the arguments the program was started with, Qt's
// own included. The release is a small program that records its arguments; the "AppImage" is an
// AppDir holding a copy of the build's program beside its own share/quillmark, whose Info.json names
// the feed and the key.
#include "AppImageBytes.h"
#include "E2EPaths.h"
#include "EngineSimProcess.h"
#include "LoopbackHttpServer.h"
#include "PollUntil.h"
#include "QuillmarkProcess.h"
#include "ReleaseSigner.h"
#include "TestApplication.h"
#include "XTool.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr int kOfferWidth = 520;
const QString kReleasePath = QStringLiteral("/Quillmark-2.AppImage");

QByteArray readAll(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The recorder, made an AppImage as its runtime is: "AI" 0x02 at byte 8 of its ELF header.
QByteArray recorderRelease() {
    QByteArray bytes = readAll(QUILLMARK_ARGUMENT_RECORDER_PATH);
    if (bytes.size() > 10) bytes.replace(8, 3, QByteArray("AI\x02", 3));
    return bytes;
}

class AppImageUpdateE2E : public ::testing::Test {
protected:
    // The server is a member: the application must exist before the fixture does.
    static void SetUpTestSuite() { testApplication<QCoreApplication>(); }

    void SetUp() override {
        ASSERT_TRUE(sim_.isRunning());
        ASSERT_GT(release_.size(), 64) << "no recorder at " << QUILLMARK_ARGUMENT_RECORDER_PATH;
        const char* binary = std::getenv("QUILLMARK_BINARY_DIR");
        std::string pattern = (fs::path(binary ? binary : ".") / "tests" / "appimage-update-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        appDir_ = base_ / "Quillmark.AppDir";
        appImage_ = base_ / "Quillmark.AppImage";
        fs::create_directories(appDir_ / "usr" / "bin");
        fs::create_directories(appDir_ / "usr" / "share" / "quillmark");
        std::error_code error;
        fs::create_hard_link(QuillmarkProcess::executablePath(), program(), error);
        if (error) fs::copy_file(QuillmarkProcess::executablePath(), program());
        std::ofstream(appDir_ / "usr" / "share" / "quillmark" / "Info.json")
            << R"({"CFBundleShortVersionString":"1.0","CFBundleVersion":"1","SUFeedURL":")"
            << server_.url(QStringLiteral("/appcast.xml")).toString().toStdString() << R"(","SUPublicEDKey":")"
            << publisher_.publicKeyBase64() << R"("})";
        const QByteArray old = appImageBytes("1.0");
        std::ofstream(appImage_, std::ios::binary).write(old.constData(), old.size());
        fs::permissions(appImage_, fs::perms::owner_all);
        publish();
    }

    void TearDown() override {
        app_.reset();
        std::error_code error;
        fs::remove_all(base_, error);
    }

    fs::path program() const { return appDir_ / "usr" / "bin" / "quillmark"; }

    void publish() {
        server_.serve(kReleasePath, {200, release_, {}, std::nullopt});
        const std::string item = "<item><title>Version 2</title><sparkle:version>2</sparkle:version><enclosure url=\"" +
                                 server_.url(kReleasePath).toString().toStdString() + "\" length=\"" +
                                 std::to_string(release_.size()) + "\" sparkle:os=\"linux\" sparkle:edSignature=\"" +
                                 publisher_.sign(release_) + "\" type=\"application/octet-stream\"/></item>";
        server_.serve(QStringLiteral("/appcast.xml"), {200,
                                                       QByteArray::fromStdString(
                                                           R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Quillmark</title>)" +
                                                           item + "</channel></rss>"),
                                                       {},
                                                       std::nullopt});
    }

    // The copy in the AppDir, run from the AppImage as its runtime starts it, checking for updates on
    // its own a few seconds after launch.
    void launch(Args arguments) {
        QuillmarkProcess::Options options;
        options.enginePort = sim_.port();
        options.executable = program().string();
        options.arguments = std::move(arguments);
        options.settings = {{"Quillmark.automaticUpdates", true}};
        options.environment = {{"APPIMAGE", appImage_.string()},
                               {"APPDIR", appDir_.string()},
                               {"XDG_CACHE_HOME", (base_ / "cache").string()},
                               {"XDG_STATE_HOME", (base_ / "state").string()},
                               {"QUILLMARK_RECORDED_ARGUMENTS", recorded().string()}};
        app_ = std::make_unique<QuillmarkProcess>(std::move(options));
    }

    fs::path recorded() const { return base_ / "recorded-arguments"; }

    // Waits, serving the feed and the download meanwhile.
    bool serveUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
        return pollUntil(
            condition, timeout, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }, 20ms);
    }

    // The offer's window once it has the keyboard focus.
    std::optional<std::string> waitForFocusedOffer() {
        std::optional<std::string> found;
        serveUntil(
            [&] {
                const auto focus = XTool::run("xdotool getwindowfocus 2>/dev/null");
                if (!focus) return false;
                const std::string focused = focus->substr(0, focus->find('\n'));
                for (const auto& window : XTool::visibleWindows(app_->pid())) {
                    if (window.width != kOfferWidth || window.id != focused) continue;
                    found = window.id;
                    return true;
                }
                return false;
            },
            60s);
        return found;
    }

    std::string programState() const {
        std::string text = "log:\n";
        for (const auto& line : app_->logLines()) text += line + "\n";
        return text;
    }

    Args recordedArguments() const {
        Args lines;
        std::ifstream record(recorded());
        for (std::string line; std::getline(record, line);) lines.push_back(line);
        return lines;
    }

    EngineSimProcess sim_;
    LoopbackHttpServer server_;
    ReleaseSigner publisher_;
    const QByteArray release_ = recorderRelease();
    fs::path base_;
    fs::path appDir_;
    fs::path appImage_;
    std::unique_ptr<QuillmarkProcess> app_;
};

TEST_F(AppImageUpdateE2E, TheAcceptedUpdateReplacesTheAppImageAndStartsItWithTheOriginalArguments) {
    const Args arguments = {"-platform",           "xcb", "--engine-port", std::to_string(sim_.port()), "-qwindowtitle",
                            "Quillmark under test"};
    launch(arguments);
    ASSERT_TRUE(sim_.waitForRequest(E2EPaths::monitorSubscriptions().back(), 15s)) << programState();

    const auto offer = waitForFocusedOffer();
    ASSERT_TRUE(offer.has_value()) << "the update was not offered; " << programState();
    EXPECT_EQ(server_.requestCount(QStringLiteral("/appcast.xml")), 1);
    ASSERT_TRUE(XTool::key("Return"));  // "Install Update"

    std::optional<int> status;
    ASSERT_TRUE(serveUntil([&] { return (status = app_->waitForExit(0ms)).has_value(); }, 60s))
        << "the program did not restart; " << programState();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the release ended with wait status " << *status;
    EXPECT_EQ(server_.requestCount(kReleasePath), 1);
    EXPECT_EQ(readAll(appImage_), release_) << "the release replaced the AppImage";

    Args expected{fs::canonical(appImage_).string()};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(recordedArguments(), expected) << "the release starts with the arguments the program was started with";
}

}  // namespace
}  // namespace quillmark::testing
