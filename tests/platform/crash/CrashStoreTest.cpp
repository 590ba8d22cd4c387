// Where crash records are kept: under the user's own state directory, never in a shared fallback; and
// what the store does with what it did not write itself: it follows no link, deletes only its own
// names, reads only regular files of a record's size, and uses no directory someone else can change.
#include "platform/crash/CrashStore.h"

#include "ScopedEnvironment.h"
#include "log/SystemLog.h"
#include "platform/crash/BreadcrumbRing.h"
#include "platform/crash/CrashFileWriter.h"
#include "platform/crash/LoadedImages.h"
#include "platform/crash/PendingCrash.h"
#include "platform/crash/SentryHub.h"
#include "platform/crash/SentrySDK.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;

CrashStore::Variable environmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

std::string homeOfThisAccount() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

TEST(CrashStore, TheStoreIsInTheUsersStateDirectoryAndThereIsNoneWithoutAHome) {
    const CrashStore::AccountHome account = [] { return std::optional<std::string>("/home/from-passwd"); };
    const CrashStore::AccountHome none = [] { return std::optional<std::string>(); };
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
        const CrashStore::AccountHome& accountHome;
        std::optional<std::string> root;
    } cases[] = {
        {"XDG_STATE_HOME", {{"XDG_STATE_HOME", "/state"}, {"HOME", "/home/h"}}, account, "/state/quillmark/crashes"},
        {"a relative XDG_STATE_HOME",
         {{"XDG_STATE_HOME", "state"}, {"HOME", "/home/h"}},
         account,
         "/home/h/.local/state/quillmark/crashes"},
        {"HOME", {{"HOME", "/home/h"}}, none, "/home/h/.local/state/quillmark/crashes"},
        {"HOME unset", {}, account, "/home/from-passwd/.local/state/quillmark/crashes"},
        {"HOME empty", {{"HOME", ""}}, account, "/home/from-passwd/.local/state/quillmark/crashes"},
        {"HOME relative", {{"HOME", "home"}}, account, "/home/from-passwd/.local/state/quillmark/crashes"},
        {"no home at all", {}, none, std::nullopt},
        {"a relative home in the password database",
         {},
         [] { return std::optional<std::string>("home"); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto store = CrashStore::forUser(environmentOf(c.environment), c.accountHome);
        EXPECT_EQ(store ? std::optional<std::string>(store->root().string()) : std::nullopt, c.root) << c.name;
    }
}

TEST(CrashStore, WithHOMEUnsetTheAccountsHomeIsUsedNotTmp) {
    const std::string home = homeOfThisAccount();
    ASSERT_FALSE(home.empty()) << "the test's account has a home in the password database";
    ScopedEnvironment state("XDG_STATE_HOME", nullptr);
    ScopedEnvironment unset("HOME", nullptr);
    const auto store = CrashStore::forThisUser();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->root(), fs::path(home) / ".local" / "state" / "quillmark" / "crashes");
}

TEST(CrashStore, WithoutAStoreTheSDKRecordsNothingAndLogsOneLine) {
    std::vector<std::string> lines;
    SystemLog::Capture capture{[&](std::string_view line) { lines.emplace_back(line); }};
    SentryOptions options;
    options.dsn = "https://key@o1.ingest.example/5";
    EXPECT_EQ(SentryHub::start(options, std::nullopt, [] { return false; }), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no home directory"), std::string::npos) << lines[0];
}

// An account the password database does not know, with HOME unset: nothing lands in /tmp.
TEST(CrashStore, AnAccountWithoutAHomeStartsNoCrashReporting) {
    if (::geteuid() != 0) GTEST_SKIP() << "running as an account without a password entry needs root";
    uid_t stranger = 61'000;
    while (::getpwuid(stranger)) ++stranger;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(stranger) != 0 || ::setuid(stranger) != 0) ::_exit(10);
        ::unsetenv("HOME");
        ::unsetenv("XDG_STATE_HOME");
        int lines = 0;
        SystemLog::Capture capture{[&](std::string_view) { ++lines; }};
        SentrySDK::start([](SentryOptions& options) { options.dsn = "https://key@o1.ingest.example/5"; });
        if (SentrySDK::isEnabled()) ::_exit(11);
        SentrySDK::discardPendingReports();
        SentrySDK::close();
        ::_exit(lines == 1 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11: reporting started; 12: not exactly one line logged";
    // Nothing of that account's in the shared directory the old fallback used.
    struct stat info {};
    if (::stat("/tmp/.local/state/quillmark", &info) == 0) {
        EXPECT_NE(info.st_uid, stranger);
    }
}

// A store of this user's with one ended run, and beside it a directory of documents that must survive
// whatever the store holds.
class CrashStoreFiles : public ::testing::Test {
protected:
    static constexpr const char* kWholeRecord = "quillmark-crash 1\nkind crash\nsignal 11\nend\n";
    static constexpr const char* kDeadRun = "run-1-999999999";  // a pid no process can have

    void SetUp() override {
        ASSERT_TRUE(base_.isValid());
        fs::create_directories(documents_);
        fs::create_directories(root_ / kDeadRun);
        for (const char* name : {"letter.txt", "old.crash", "draft.crash.tmp"}) write(documents_ / name, kWholeRecord);
    }

    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string contentsOf(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Every document still there, unchanged.
    void expectDocumentsIntact(const std::string& after) const {
        for (const char* name : {"letter.txt", "old.crash", "draft.crash.tmp"})
            EXPECT_EQ(contentsOf(documents_ / name), kWholeRecord) << name << ", after " << after;
    }

    QTemporaryDir base_;
    const fs::path documents_ = fs::path(base_.path().toStdString()) / "Documents";
    const fs::path root_ = fs::path(base_.path().toStdString()) / "state" / "quillmark" / "crashes";
    CrashStore store_{root_};
};

TEST_F(CrashStoreFiles, ALinkInTheStoreIsNeverFollowedNorWhatItPointsToDeleted) {
    const struct {
        const char* name;
        std::function<void(const CrashStore&)> operation;
    } operations[] = {
        {"listing the pending records",
         [](const CrashStore& store) { EXPECT_TRUE(store.pendingRecords().empty()); }},
        {"discarding them without consent", [](const CrashStore& store) { store.discardAll(); }},
        {"removing a record through a linked run",
         [](const CrashStore& store) { store.remove(store.root() / "run-2-999999999" / "old.crash"); }},
        {"noting a Retry-After",
         [](const CrashStore& store) { store.setRetryAfter(std::chrono::system_clock::now()); }},
    };
    for (const auto& operation : operations) {
        // A run that is a link to the documents, records and temporary files that are links to them,
        // and the Retry-After file a link to a document.
        fs::create_directories(root_ / kDeadRun);
        fs::create_directory_symlink(documents_, root_ / "run-2-999999999");
        fs::create_symlink(documents_ / "old.crash", root_ / kDeadRun / "linked.crash");
        fs::create_symlink(documents_ / "draft.crash.tmp", root_ / kDeadRun / "linked.crash.tmp");
        fs::create_symlink(documents_ / "letter.txt", root_ / "retry-after");
        operation.operation(store_);
        expectDocumentsIntact(operation.name);
        EXPECT_FALSE(store_.read(root_ / kDeadRun / "linked.crash")) << operation.name;
        EXPECT_FALSE(store_.read(root_ / "run-2-999999999" / "old.crash")) << operation.name;
        for (const auto& link : {root_ / "run-2-999999999", root_ / kDeadRun / "linked.crash",
                                 root_ / kDeadRun / "linked.crash.tmp", root_ / "retry-after"})
            fs::remove(link);
    }
}

TEST_F(CrashStoreFiles, ARecordIsWrittenAsANewFileNotThroughALinkAtItsTemporaryName) {
    const fs::path run = root_ / kDeadRun;
    fs::create_symlink(documents_ / "letter.txt", run / "pending.crash.tmp");
    LoadedImages images;
    BreadcrumbRing breadcrumbs;
    CrashFileWriter::Record record;
    record.signal = 11;
    EXPECT_TRUE(CrashFileWriter::write((run / "pending.crash").c_str(), (run / "pending.crash.tmp").c_str(), record,
                                       images, breadcrumbs));
    expectDocumentsIntact("writing a record");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run / "pending.crash")));
    EXPECT_TRUE(store_.read(run / "pending.crash"));
}

// Under a record's name: a link (to an endless device, to a whole record elsewhere), a FIFO, a file
// larger than any record. None is read; each is removed; the whole record beside them is kept.
TEST_F(CrashStoreFiles, OnlyRegularFilesOfARecordsSizeAreReadAndTheRestIsRemoved) {
    const fs::path run = root_ / kDeadRun;
    const std::string oversized =
        "quillmark-crash 1\nkind crash\nbreadcrumb " + std::string(PendingCrash::maximumSize, 'x') + "\nend\n";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"zero.crash", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
        {"elsewhere.crash", [this](const fs::path& path) { fs::create_symlink(documents_ / "old.crash", path); }},
        {"fifo.crash", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"big.crash", [&](const fs::path& path) { write(path, oversized); }},
    };
    write(run / "whole.crash", kWholeRecord);
    for (const auto& c : cases) {
        const fs::path path = run / c.name;
        c.make(path);
        // Each read in time. Should one wait on a FIFO, each waiting open is given a writer that ends
        // at once, so that the failing test still returns.
        auto reads = std::async(std::launch::async, [&] {
            return !PendingCrash::read(path.string()) && !store_.read(path);
        });
        if (reads.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": reading it did not return";
            while (reads.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
        }
        EXPECT_TRUE(reads.get()) << c.name << " was read as a record";
    }
    EXPECT_EQ(store_.pendingRecords(), std::vector<fs::path>{run / "whole.crash"});
    for (const auto& c : cases) EXPECT_FALSE(fs::exists(fs::symlink_status(run / c.name))) << c.name;
    expectDocumentsIntact("listing the records");
    EXPECT_TRUE(PendingCrash::read((run / "whole.crash").string()));
}

// Only the names the program writes are deleted, and a run's directory only once it is empty.
TEST_F(CrashStoreFiles, AnEndedRunKeepsWhatTheProgramDidNotWrite) {
    const fs::path run = root_ / kDeadRun;
    write(run / "notes.txt", "mine");
    write(run / "pending.crash", kWholeRecord);
    write(run / "pending.crash.tmp", "quillmark-crash 1\n");
    EXPECT_EQ(store_.pendingRecords(), std::vector<fs::path>{run / "pending.crash"});
    EXPECT_FALSE(fs::exists(run / "pending.crash.tmp"));
    store_.discardAll();
    EXPECT_FALSE(fs::exists(run / "pending.crash"));
    EXPECT_EQ(contentsOf(run / "notes.txt"), "mine");
}

// A store that is a link, or that group or others may write to, may hold what another user planted:
// nothing of it is read, sent, deleted or written, and starting says so in one line.
TEST_F(CrashStoreFiles, AStoreOpenToOthersOrALinkIsNotUsed) {
    const fs::path elsewhere = fs::path(base_.path().toStdString()) / "elsewhere";
    const struct {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"writable by group", [&] { fs::permissions(root_, static_cast<fs::perms>(0770)); }},
        {"writable by others", [&] { fs::permissions(root_, static_cast<fs::perms>(0703)); }},
        {"a link to a directory of this user's",
         [&] {
             fs::rename(root_, elsewhere);
             fs::create_directory_symlink(elsewhere, root_);
         }},
    };
    for (const auto& c : cases) {
        write(root_ / kDeadRun / "planted.crash", kWholeRecord);
        c.prepare();
        EXPECT_TRUE(store_.isOpenToOthers()) << c.name;
        EXPECT_FALSE(store_.createRun()) << c.name;
        EXPECT_TRUE(store_.pendingRecords().empty()) << c.name;
        EXPECT_FALSE(store_.read(root_ / kDeadRun / "planted.crash")) << c.name;
        store_.discardAll();
        store_.setRetryAfter(std::chrono::system_clock::now() + std::chrono::hours(1));
        EXPECT_FALSE(store_.retryAfter()) << c.name;
        EXPECT_TRUE(fs::exists(root_ / kDeadRun / "planted.crash")) << c.name;

        std::vector<std::string> lines;
        SystemLog::Capture capture{[&](std::string_view line) { lines.emplace_back(line); }};
        SentryOptions options;
        options.dsn = "https://key@o1.ingest.example/5";
        EXPECT_EQ(SentryHub::start(options, store_, [] { return false; }), nullptr) << c.name;
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find("not this user's alone"), std::string::npos) << lines[0];

        if (fs::is_symlink(root_)) {
            fs::remove(root_);
            fs::rename(elsewhere, root_);
        }
        fs::permissions(root_, fs::perms::owner_all);
    }
    EXPECT_FALSE(store_.isOpenToOthers());
    EXPECT_TRUE(store_.createRun());
}

// Another user prepared XDG_STATE_HOME, open to everyone, with a store holding a record of theirs and
// a run that links to this user's documents. Run as nobody, neither the start without consent nor
// the one with it deletes a document or takes the planted record.
TEST_F(CrashStoreFiles, AStorePreparedByAnotherUserIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root";
    constexpr uid_t nobody = 65534;
    fs::permissions(base_.path().toStdString(), static_cast<fs::perms>(0755));
    for (fs::path at = root_; at != fs::path(base_.path().toStdString()); at = at.parent_path())
        fs::permissions(at, fs::perms::all);
    write(root_ / kDeadRun / "planted.crash", kWholeRecord);
    fs::create_directory_symlink(documents_, root_ / "run-2-999999999");
    ASSERT_EQ(::chown(documents_.c_str(), nobody, nobody), 0);
    for (const auto& entry : fs::directory_iterator(documents_))
        ASSERT_EQ(::chown(entry.path().c_str(), nobody, nobody), 0);

    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(10);
        ::setenv("XDG_STATE_HOME", root_.parent_path().parent_path().c_str(), 1);
        int lines = 0;
        SystemLog::Capture capture{[&](std::string_view) { ++lines; }};
        SentrySDK::discardPendingReports();  // a start without consent
        SentrySDK::start([](SentryOptions& options) { options.dsn = "https://key@o1.ingest.example/5"; });
        if (SentrySDK::isEnabled()) ::_exit(11);
        if (lines != 1) ::_exit(12);
        const auto store = CrashStore::forThisUser();
        if (!store || store->root() != root_ || !store->pendingRecords().empty()) ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "11: reporting started; 12: not exactly one line logged; 13: the planted record was listed";
    expectDocumentsIntact("starting as nobody");
    EXPECT_TRUE(fs::exists(root_ / kDeadRun / "planted.crash"));
}

}  // namespace
}  // namespace quillmark
