/*
 * Keeps crash records on disk under one store directory. The store holds a run-<seconds>-<pid>
 * directory per process, each with its .crash records and their .crash.tmp files, plus a
 * retry-after file. Every operation first opens the store through openRoot, which accepts only a
 * directory that is not a link, is owned by this user and is not writable by group or others. Each
 * name inside is then reached with openat, fstatat or unlinkat relative to that descriptor. Scans
 * sort records by modification time, trim them to maximumPending, and delete the leftovers of runs
 * whose process has ended.
 */
#include "platform/crash/CrashStore.h"

#include "platform/crash/PendingCrash.h"
#include "platform/crash/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillmark {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRunPrefix = "run-";
constexpr std::string_view kRecordExtension = ".crash";
// Does not end in ".crash", so isRecordName never takes a half-written temporary for a record.
constexpr std::string_view kTemporaryExtension = ".crash.tmp";
constexpr const char* kRetryAfter = "retry-after";
// Upper bound on the bytes RegularFile::read takes from the retry-after file.
constexpr std::size_t kRetryAfterSize = 64;

// An open file descriptor, closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    // Leaves the source at -1, so only one owner ever closes the descriptor.
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct Entry {
    std::string name;
    // Filled with AT_SYMLINK_NOFOLLOW, so a link shows as a link and not as what it points to.
    struct stat status;
};

// A record's place in the store: its run directory's name and its own.
struct Place {
    std::string run;
    std::string name;
    timespec modified{};
};

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
// Checks only the prefix; runIsAlive copes with the rest of the name.
bool isRunName(std::string_view name) { return name.substr(0, kRunPrefix.size()) == kRunPrefix; }
bool isRecordName(std::string_view name) { return endsWith(name, kRecordExtension); }
bool isTemporaryName(std::string_view name) { return endsWith(name, kTemporaryExtension); }

// The process a run directory (run-<seconds>-<pid>) belongs to still runs.
bool runIsAlive(const std::string& name) {
    const auto dash = name.rfind('-');
    if (dash == std::string::npos) return false;
    // Parses after the last dash: "run-100-4242" gives 4242, while a name without digits there
    // gives 0 and counts as ended.
    const long pid = std::strtol(name.c_str() + dash + 1, nullptr, 10);
    if (pid <= 0) return false;
    if (pid == ::getpid()) return true;
    // Signal 0 only checks that the process exists; EPERM means it exists but belongs to someone
    // else, so it still counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool isAbsolute(const std::optional<std::string>& path) { return path && !path->empty() && path->front() == '/'; }

// A directory of this user's that no one else may add to, rename in or delete from.
bool isThisUsersAlone(const struct stat& status) {
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The store's directory, opened without following a link and only when it is this user's alone:
// every name in it is then looked up relative to this descriptor, whatever happens to the path.
Descriptor openRoot(const fs::path& root, bool create) {
    if (create) {
        std::error_code error;
        // Errors from both calls are not looked at: the open and the ownership check below decide
        // whether the store is usable.
        fs::create_directories(root.parent_path(), error);
        ::mkdir(root.c_str(), 0700);
    }
    // O_NOFOLLOW makes the open fail when the store path itself is a link.
    Descriptor directory(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!directory || ::fstat(directory.get(), &status) != 0 || !isThisUsersAlone(status)) return {};
    // Records tell of the user's files: no one else reads them either.
    if ((status.st_mode & 077) != 0) ::fchmod(directory.get(), 0700);
    return directory;
}

Descriptor openDirectoryIn(int parent, const std::string& name) {
    return Descriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The entries of a directory as they are: links are not followed.
std::vector<Entry> entriesOf(int directory) {
    std::vector<Entry> entries;
    // fdopendir takes over the descriptor it is given, so a fresh one is opened here and the
    // caller's stays valid.
    const int copy = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // closedir() closes it
    if (copy < 0) return entries;
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        ::close(copy);
        return entries;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        Entry found{std::string(name), {}};
        // An entry removed between readdir and fstatat is skipped.
        if (::fstatat(directory, entry->d_name, &found.status, AT_SYMLINK_NOFOLLOW) == 0)
            entries.push_back(std::move(found));
    }
    ::closedir(stream);
    return entries;
}

// The run directories of the store. An entry with a run's name that is a link was not made by the
// program: it is removed, and what it points to is never looked at.
std::vector<std::string> runsIn(int root) {
    std::vector<std::string> runs;
    for (const auto& entry : entriesOf(root)) {
        if (!isRunName(entry.name)) continue;
        if (S_ISDIR(entry.status.st_mode)) runs.push_back(entry.name);
        else if (S_ISLNK(entry.status.st_mode)) ::unlinkat(root, entry.name.c_str(), 0);
    }
    return runs;
}

bool isReadableRecord(const struct stat& status) {
    // The sign check comes first, so a negative size cannot turn into a huge unsigned one.
    return S_ISREG(status.st_mode) && status.st_size >= 0 &&
           static_cast<std::size_t>(status.st_size) <= PendingCrash::maximumSize;
}

void removeRecord(int root, const Place& record) {
    if (const Descriptor run = openDirectoryIn(root, record.run)) ::unlinkat(run.get(), record.name.c_str(), 0);
    // Only an ended run's directory, and only when nothing is left in it.
    if (!runIsAlive(record.run)) ::unlinkat(root, record.run.c_str(), AT_REMOVEDIR);
}

bool isOlder(const Place& a, const Place& b) {
    // Compares seconds, then nanoseconds within the same second.
    return std::pair(a.modified.tv_sec, a.modified.tv_nsec) < std::pair(b.modified.tv_sec, b.modified.tv_nsec);
}

}  // namespace

std::optional<CrashStore> CrashStore::forUser(const Variable& variable, const AccountHome& accountHome) {
    // "XDG_STATE_HOME=/s" gives /s/quillmark/crashes; a relative value is skipped and the home
    // directory is used instead.
    if (const auto state = variable("XDG_STATE_HOME"); isAbsolute(state))
        return CrashStore(fs::path(*state) / "quillmark" / "crashes");
    auto home = variable("HOME");
    // HOME=/h gives /h/.local/state/quillmark/crashes; an unset or relative HOME falls back to the
    // password database.
    if (!isAbsolute(home)) home = accountHome();
    if (!isAbsolute(home)) return std::nullopt;
    return CrashStore(fs::path(*home) / ".local" / "state" / "quillmark" / "crashes");
}

std::optional<CrashStore> CrashStore::forThisUser() {
    const Variable variable = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const AccountHome accountHome = []() -> std::optional<std::string> {
        std::vector<char> buffer(16384);
        passwd record{};
        passwd* found = nullptr;
        // An account record that does not fit in the 16384-byte buffer also counts as no home.
        if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
            return std::nullopt;
        return std::string(found->pw_dir);
    };
    return forUser(variable, accountHome);
}

std::optional<fs::path> CrashStore::createRun() const {
    const Descriptor root = openRoot(root_, true);
    if (!root) return std::nullopt;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // At second 1000 in process 42, the name is "run-1000-42".
    const std::string name = std::string(kRunPrefix) + std::to_string(seconds) + "-" + std::to_string(::getpid());
    if (::mkdirat(root.get(), name.c_str(), 0700) != 0) {
        // A restart within the same second finds its own run still there.
        struct stat status {};
        // An existing name is accepted only when it is a real directory, not a link or a file.
        if (errno != EEXIST || ::fstatat(root.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(status.st_mode))
            return std::nullopt;
    }
    return root_ / name;
}

bool CrashStore::isOpenToOthers() const {
    struct stat status {};
    // Uses lstat, so a link at the store path is not a directory and counts as open; a missing
    // store counts as not open.
    if (::lstat(root_.c_str(), &status) != 0) return false;
    return !isThisUsersAlone(status);
}

std::vector<fs::path> CrashStore::pendingRecords() const {
    const Descriptor root = openRoot(root_, false);
    if (!root) return {};
    std::vector<Place> records;
    for (const auto& run : runsIn(root.get())) {
        // Temporary files are deleted only for ended runs, because a live process may still be
        // writing one.
        const bool alive = runIsAlive(run);
        if (const Descriptor directory = openDirectoryIn(root.get(), run)) {
            for (const auto& entry : entriesOf(directory.get())) {
                if (isRecordName(entry.name)) {
                    if (isReadableRecord(entry.status)) records.push_back({run, entry.name, entry.status.st_mtim});
                    // A link, a special file or an oversized file under a record's name: never read.
                    else ::unlinkat(directory.get(), entry.name.c_str(), 0);
                } else if (!alive && isTemporaryName(entry.name)) {
                    ::unlinkat(directory.get(), entry.name.c_str(), 0);
                }
            }
        }
        // Succeeds only when the ended run's directory is now empty.
        if (!alive) ::unlinkat(root.get(), run.c_str(), AT_REMOVEDIR);
    }
    std::sort(records.begin(), records.end(), isOlder);
    // With 13 records, the three oldest are deleted and the ten newest are returned.
    while (records.size() > maximumPending) {
        removeRecord(root.get(), records.front());
        records.erase(records.begin());
    }
    std::vector<fs::path> paths;
    for (const auto& record : records) paths.push_back(root_ / record.run / record.name);
    return paths;
}

std::optional<PendingCrash> CrashStore::read(const fs::path& record) const {
    // Only a path of the form root_/run/name, whose grandparent compares equal to root_, is
    // accepted; the file is then opened relative to the checked descriptors.
    if (record.parent_path().parent_path() != root_) return std::nullopt;
    const std::string run = record.parent_path().filename().string();
    const std::string name = record.filename().string();
    if (!isRunName(run) || !isRecordName(name)) return std::nullopt;
    const Descriptor root = openRoot(root_, false);
    if (!root) return std::nullopt;
    const Descriptor directory = openDirectoryIn(root.get(), run);
    if (!directory) return std::nullopt;
    return PendingCrash::readAt(directory.get(), name);
}

void CrashStore::remove(const fs::path& record) const {
    if (record.parent_path().parent_path() != root_) return;
    // The modification time stays zero, since removeRecord does not use it.
    const Place place{record.parent_path().filename().string(), record.filename().string()};
    if (!isRunName(place.run) || !isRecordName(place.name)) return;
    if (const Descriptor root = openRoot(root_, false)) removeRecord(root.get(), place);
}

void CrashStore::discardAll() const {
    const Descriptor root = openRoot(root_, false);
    if (!root) return;
    for (const auto& run : runsIn(root.get())) {
        const bool alive = runIsAlive(run);
        if (const Descriptor directory = openDirectoryIn(root.get(), run)) {
            for (const auto& entry : entriesOf(directory.get())) {
                // Unlike pendingRecords, this also deletes the records of live runs, but a live
                // run's temporary files stay.
                if (isRecordName(entry.name) || (!alive && isTemporaryName(entry.name)))
                    ::unlinkat(directory.get(), entry.name.c_str(), 0);
            }
        }
        if (!alive) ::unlinkat(root.get(), run.c_str(), AT_REMOVEDIR);
    }
    ::unlinkat(root.get(), kRetryAfter, 0);
}

std::optional<std::chrono::system_clock::time_point> CrashStore::retryAfter() const {
    const Descriptor root = openRoot(root_, false);
    if (!root) return std::nullopt;
    const auto text = RegularFile::read(root.get(), kRetryAfter, kRetryAfterSize);
    if (!text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // Takes leading decimal seconds since the epoch, as setRetryAfter writes them; text without a
    // number, or a value out of range for long long, gives nothing.
    const long long seconds = std::strtoll(text->c_str(), &end, 10);
    if (end == text->c_str() || errno != 0) return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

void CrashStore::setRetryAfter(std::chrono::system_clock::time_point until) const {
    const Descriptor root = openRoot(root_, true);
    if (!root) return;
    const std::string text =
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(until.time_since_epoch()).count()) + "\n";
    // A new file in place of whatever had the name: nothing is written through a link.
    ::unlinkat(root.get(), kRetryAfter, 0);
    const Descriptor file(
        ::openat(root.get(), kRetryAfter, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return;
    [[maybe_unused]] const ssize_t written = ::write(file.get(), text.data(), text.size());
}

void CrashStore::clearRetryAfter() const {
    if (const Descriptor root = openRoot(root_, false)) ::unlinkat(root.get(), kRetryAfter, 0);
}

}  // namespace quillmark
