// The SDK against a collector on loopback: records left by earlier runs are sent, kept or dropped as
// the server and the network say; hangs of the main thread become one event each.
#include "LoopbackReceiver.h"
#include "PollUntil.h"
#include "ScopedEnvironment.h"
#include "TestApplication.h"
#include "platform/crash/BreadcrumbRing.h"
#include "platform/crash/CrashFileWriter.h"
#include "platform/crash/CrashStore.h"
#include "platform/crash/LoadedImages.h"
#include "platform/crash/PendingCrash.h"
#include "platform/crash/SentryDsn.h"
#include "platform/crash/SentrySDK.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackReceiver;
namespace fs = std::filesystem;

constexpr const char* kDeadRun = "run-1-999999999";  // a pid no process can have

nlohmann::json eventOf(const LoopbackReceiver::Request& request) {
    // Envelope: header line, item header line, the event.
    std::size_t first = request.body.find('\n');
    std::size_t second = request.body.find('\n', first + 1);
    return nlohmann::json::parse(request.body.substr(second + 1), nullptr, false);
}

class CrashSendingTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::testApplication<QCoreApplication>();
        ASSERT_TRUE(stateHome_.isValid());
        images_.refresh();
    }
    void TearDown() override { SentrySDK::close(); }

    std::string dsn() const { return "http://key@127.0.0.1:" + std::to_string(receiver_.port()) + "/42"; }
    fs::path root() const { return fs::path(stateHome_.path().toStdString()) / "quillmark" / "crashes"; }

    // A crash record as an earlier run's handler leaves it.
    fs::path writeRecord(const std::string& name = "pending.crash", const char* run = kDeadRun) {
        const fs::path directory = root() / run;
        fs::create_directories(directory);
        const fs::path path = directory / name;
        void* frames[] = {reinterpret_cast<void*>(&::raise), reinterpret_cast<void*>(&::abort)};
        CrashFileWriter::Record record;
        record.signal = SIGSEGV;
        record.code = 1;
        record.threadId = 77;
        record.header = "release quillmark@1.4.0\nenvironment production\n";
        record.frames = frames;
        record.frameCount = 2;
        EXPECT_TRUE(
            CrashFileWriter::write(path.c_str(), (path.string() + ".tmp").c_str(), record, images_, breadcrumbs_));
        return path;
    }

    void start(SentryOptions::BeforeSend beforeSend = nullptr) {
        SentrySDK::start([&](SentryOptions& options) {
            options.dsn = dsn();
            options.beforeSend = std::move(beforeSend);
        });
    }

    bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
        return testing::pollUntil(condition, timeout,
                                  [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    }

    QTemporaryDir stateHome_;
    testing::ScopedEnvironment environment_{"XDG_STATE_HOME", stateHome_.path().toUtf8().constData()};
    LoopbackReceiver receiver_;
    LoadedImages images_;
    BreadcrumbRing breadcrumbs_;
};

TEST_F(CrashSendingTest, AnEarlierCrashIsSentAsAnEnvelopeThroughBeforeSendAndThenDeleted) {
    breadcrumbs_.add(R"({"message":"opened preferences","timestamp":1.0,"type":"default","level":"info"})");
    const fs::path record = writeRecord();
    int hookCalls = 0;
    start([&](std::shared_ptr<SentryEvent> event) {
        ++hookCalls;
        event->transaction = "scrubbed-by-hook";
        return event;
    });
    ASSERT_TRUE(SentrySDK::isEnabled());
    ASSERT_TRUE(spinUntil([&] { return receiver_.requests().size() == 1 && !fs::exists(record); }));

    const auto request = receiver_.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/42/envelope/");
    EXPECT_NE(request.headers.at("x-sentry-auth").find("sentry_key=key"), std::string::npos);
    const auto event = eventOf(request);
    ASSERT_TRUE(event.is_object()) << request.body;
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(event["transaction"], "scrubbed-by-hook");
    EXPECT_EQ(event["release"], "quillmark@1.4.0");
    EXPECT_EQ(event["environment"], "production");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "SIGSEGV");
    const auto& frames = event["threads"]["values"][0]["stacktrace"]["frames"];
    ASSERT_EQ(frames.size(), 2u);
    char raiseAddress[32];
    std::snprintf(raiseAddress, sizeof raiseAddress, "%p", reinterpret_cast<void*>(&::raise));
    EXPECT_EQ(frames.back()["instruction_addr"], raiseAddress);  // the crashing frame last
    EXPECT_TRUE(frames.back().contains("package"));              // resolved to its image
    EXPECT_GE(event["debug_meta"]["images"].size(), 3u);
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["message"], "opened preferences");
}

// A record's texts come from the system (kernel release, library paths) and need not be UTF-8.
TEST_F(CrashSendingTest, ARecordWhoseTextIsNotUtf8IsSentWithTheByteReplaced) {
    fs::create_directories(root() / kDeadRun);
    const fs::path record = root() / kDeadRun / "latin1.crash";
    std::ofstream(record, std::ios::binary) << "quillmark-crash 1\nkind crash\nos_name \xfd\nend\n";
    start();
    ASSERT_TRUE(spinUntil([&] { return receiver_.requests().size() == 1 && !fs::exists(record); }));
    const auto event = eventOf(receiver_.requests()[0]);
    ASSERT_TRUE(event.is_object()) << receiver_.requests()[0].body;
    EXPECT_EQ(event["contexts"]["os"]["name"], "\xef\xbf\xbd");  // U+FFFD
}

TEST_F(CrashSendingTest, ABreadcrumbMemberOfTheWrongKindReadsAsMissing) {
    fs::create_directories(root() / kDeadRun);
    const fs::path record = root() / kDeadRun / "odd-crumb.crash";
    std::ofstream(record, std::ios::binary)
        << "quillmark-crash 1\nkind crash\n"
           "breadcrumb {\"category\":\"engine\",\"type\":\"default\",\"level\":{\"port\":4710}}\nend\n";
    start();
    ASSERT_TRUE(spinUntil([&] { return receiver_.requests().size() == 1 && !fs::exists(record); }));
    const auto event = eventOf(receiver_.requests()[0]);
    ASSERT_TRUE(event.is_object()) << receiver_.requests()[0].body;
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["category"], "engine");
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["level"], "info");
}

TEST_F(CrashSendingTest, CutShortRecordsAreDeletedAndAtMostTenAreKept) {
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 11; ++i)
        fs::last_write_time(writeRecord("old-" + std::to_string(i) + ".crash"), now - 100s + 1s * i);
    std::ofstream(root() / kDeadRun / "cut.crash") << "quillmark-crash 1\nkind crash\nsignal 11\nframe 0x1\n";
    std::ofstream(root() / kDeadRun / "left.crash.tmp") << "quillmark-crash 1\n";
    start();
    // The two oldest go unsent to keep ten; the cut one is dropped; the temporary file is cleared.
    ASSERT_TRUE(spinUntil([&] { return !fs::exists(root() / kDeadRun); }));
    spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(receiver_.requests().size(), 9u);
}

// Someone else's record linked into the store, and a file larger than any run writes, are deleted
// unsent; the whole record beside them is sent.
TEST_F(CrashSendingTest, ARecordThatIsALinkOrOversizedIsDeletedUnsent) {
    writeRecord();
    QTemporaryDir elsewhere;
    const fs::path planted = fs::path(elsewhere.path().toStdString()) / "planted.crash";
    std::ofstream(planted) << "quillmark-crash 1\nkind crash\nrelease planted\nend\n";
    fs::create_symlink(planted, root() / kDeadRun / "linked.crash");
    std::ofstream(root() / kDeadRun / "big.crash") << "quillmark-crash 1\nkind crash\nrelease big\nbreadcrumb "
                                                   << std::string(PendingCrash::maximumSize, 'x') << "\nend\n";
    start();
    ASSERT_TRUE(spinUntil([&] { return !fs::exists(root() / kDeadRun); }));
    spinUntil([] { return false; }, 200ms);
    ASSERT_EQ(receiver_.requests().size(), 1u);
    EXPECT_EQ(eventOf(receiver_.requests()[0])["release"], "quillmark@1.4.0");
    EXPECT_TRUE(fs::exists(planted));
}

TEST_F(CrashSendingTest, TooManyRequestsKeepsTheRecordsUntilRetryAfterHasPassed) {
    receiver_.respondWith(429, "Retry-After: 3600\r\n");
    const fs::path first = writeRecord("a.crash");
    const fs::path second = writeRecord("b.crash");
    start();
    ASSERT_TRUE(spinUntil([&] { return fs::exists(root() / "retry-after"); }));
    spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(receiver_.requests().size(), 1u);
    receiver_.respondWith(200);

    start();  // a later start within the hour
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(receiver_.requests().size(), 1u);
    EXPECT_TRUE(fs::exists(first) && fs::exists(second));

    CrashStore(root()).setRetryAfter(std::chrono::system_clock::now() - 1s);
    start();
    ASSERT_TRUE(spinUntil([&] { return !fs::exists(first) && !fs::exists(second); }));
    EXPECT_EQ(receiver_.requests().size(), 3u);
}

TEST_F(CrashSendingTest, ANetworkFailureKeepsTheRecordForALaterStart) {
    const fs::path record = writeRecord();
    SentrySDK::start([&](SentryOptions& options) { options.dsn = "http://key@127.0.0.1:1/42"; });
    ASSERT_TRUE(SentrySDK::isEnabled());
    spinUntil([] { return false; }, 1s);
    EXPECT_TRUE(fs::exists(record));
    start();
    ASSERT_TRUE(spinUntil([&] { return !fs::exists(record); }));
    EXPECT_EQ(receiver_.requests().size(), 1u);
}

TEST_F(CrashSendingTest, OnlyHttpsOrLoopbackDataSourceNamesStart) {
    struct Case {
        const char* dsn;
        bool starts;
    };
    for (const Case& c : {Case{"https://key@o1.ingest.example/5", true}, Case{"http://key@127.0.0.1:9/5", true},
                          Case{"http://key@example.com/5", false}, Case{"https://example.com/5", false},
                          Case{"https://key@example.com/", false}, Case{"not a dsn", false}}) {
        SentrySDK::start([&](SentryOptions& options) { options.dsn = c.dsn; });
        EXPECT_EQ(SentrySDK::isEnabled(), c.starts) << c.dsn;
        SentrySDK::close();
    }
    const auto parsed = SentryDsn::parse("https://pub:secret@host.example:8443/sub/path/7");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->envelopeUrl(), "https://host.example:8443/sub/path/api/7/envelope/");
}

TEST_F(CrashSendingTest, WithoutConsentRecordsAreDeletedUnsent) {
    const fs::path record = writeRecord();
    SentrySDK::discardPendingReports();
    EXPECT_FALSE(fs::exists(record));
    EXPECT_FALSE(fs::exists(root() / kDeadRun));
    spinUntil([] { return false; }, 100ms);
    EXPECT_TRUE(receiver_.requests().empty());
}

TEST_F(CrashSendingTest, BreadcrumbsAreScrubbedByTheHookWhenAddedAndKeepTextThatIsNotUtf8) {
    SentrySDK::start([&](SentryOptions& options) {
        options.dsn = dsn();
        options.beforeBreadcrumb = [](std::shared_ptr<SentryBreadcrumb> crumb) {
            crumb->message = "scrubbed";
            return crumb;
        };
    });
    SentryBreadcrumb crumb;
    crumb.message = "/home/someone/secret";
    crumb.category = "engine \xfd";
    SentrySDK::addBreadcrumb(crumb);
    // The next hang record carries the breadcrumbs as kept.
    std::this_thread::sleep_for(2500ms);  // the main thread blocked: what is being tested
    ASSERT_TRUE(spinUntil([&] { return receiver_.requests().size() == 1; }));
    const auto body = receiver_.requests()[0].body;
    EXPECT_EQ(body.find("/home/someone/secret"), std::string::npos);
    EXPECT_NE(body.find("scrubbed"), std::string::npos);
    EXPECT_NE(body.find("engine \xef\xbf\xbd"), std::string::npos);  // U+FFFD
}

TEST_F(CrashSendingTest, ATwoSecondBlockOfTheMainThreadIsOneHangEventAndAPausedOneNone) {
    start();
    spinUntil([] { return false; }, 300ms);
    SentrySDK::pauseAppHangTracking();
    std::this_thread::sleep_for(2500ms);  // a modal loop: paused
    SentrySDK::resumeAppHangTracking();
    spinUntil([] { return false; }, 300ms);
    EXPECT_TRUE(receiver_.requests().empty());

    std::this_thread::sleep_for(3500ms);  // the main thread blocked: what is being tested
    ASSERT_TRUE(spinUntil([&] { return receiver_.requests().size() == 1; }));
    spinUntil([] { return false; }, 500ms);
    ASSERT_EQ(receiver_.requests().size(), 1u);
    const auto event = eventOf(receiver_.requests()[0]);
    EXPECT_EQ(event["exception"]["values"][0]["type"], "App Hanging");
    EXPECT_EQ(event["level"], "error");
    // The main thread's own stack, taken where it was blocked: in the sleep, below this test.
    const auto& thread = event["threads"]["values"][0];
    EXPECT_FALSE(thread["crashed"]);
    ASSERT_TRUE(thread.contains("stacktrace"));
    EXPECT_GT(thread["stacktrace"]["frames"].size(), 3u);
}

}  // namespace
}  // namespace quillmark
