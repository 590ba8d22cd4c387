/*
 * Finds the other running copies of this program by walking /proc, and signals them. others()
 * keeps each numeric /proc entry owned by this user whose stat shows a live process, whose
 * executable and environment pass ProgramIdentity::isRunBy, and whose settings location matches
 * this process's. Each copy is recorded with its pid and the start time read from its stat file.
 * hasEnded and sendSignal compare that start time with a fresh reading, so a pid that now belongs
 * to another process counts as ended and is not signalled. The Identity given to the constructor
 * is kept in self_ and read by every query.
 */
#include "platform/processes/ProcRunningCopies.h"

#include "platform/processes/ProgramIdentity.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillmark {

namespace {

namespace fs = std::filesystem;

// The two fields of /proc/<pid>/stat used here: the state letter, '?' until read, and the start
// time in clock ticks since boot.
struct StatFields {
    char state = '?';
    std::uint64_t startTime = 0;
};

std::string procDir(std::int32_t pid) { return "/proc/" + std::to_string(pid); }

// Gives nothing when the file cannot be read (the process has gone) or the line ends before the
// start time.
std::optional<StatFields> readStat(std::int32_t pid) {
    std::ifstream in(procDir(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;
    // The command name may hold spaces and parentheses: the fields that follow start after the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    StatFields stat;
    std::string skipped;
    fields >> stat.state;
    // The state read just before is field 3; fields 4 to 21 are skipped, so the next read is field
    // 22, the start time.
    for (int field = 4; field < 22; ++field) fields >> skipped;
    if (!(fields >> stat.startTime)) return std::nullopt;
    return stat;
}

// Zombie (Z) or dead (X): the process has exited, though its /proc entry may still be there.
bool isGone(char state) { return state == 'Z' || state == 'X'; }

// Gives nothing when environ cannot be opened or fails mid-read. Entries without '=' are dropped,
// and a repeated name keeps its first value, since emplace does not overwrite.
std::optional<std::map<std::string, std::string>> readEnvironment(std::int32_t pid) {
    std::ifstream in(procDir(pid) + "/environ", std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    std::map<std::string, std::string> environment;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        // A last entry with no terminating NUL runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        if (const auto equals = entry.find('='); equals != std::string::npos)
            environment.emplace(entry.substr(0, equals), entry.substr(equals + 1));
        start = end + 1;
    }
    return environment;
}

// Example: "/home/ann/./.config/" becomes "/home/ann/.config", so both spellings compare equal;
// "/" is kept as it is.
std::string normalised(const std::string& path) {
    std::string text = fs::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool isAbsolute(const std::optional<std::string>& path) { return path && !path->empty() && path->front() == '/'; }

std::optional<std::int32_t> pidOf(const std::string& name) {
    // Only all-digit names are processes; "self" and the other /proc entries are skipped.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return static_cast<std::int32_t>(std::stol(name));
}

}  // namespace

// Example: with XDG_CONFIG_HOME unset and HOME=/home/ann this gives "/home/ann/.config"; with no
// password entry for the user either, the home is "/" and the result "/.config".
std::string ProcRunningCopies::settingsLocationOf(const ProgramIdentity::Environment& variable, uid_t user) {
    const auto configHome = variable("XDG_CONFIG_HOME");
    if (isAbsolute(configHome)) return normalised(*configHome);
    auto home = variable("HOME");
    if (!isAbsolute(home)) {
        const passwd* entry = ::getpwuid(user);
        home = entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string("/");
    }
    return normalised(*home + "/.config");
}

ProcRunningCopies::Identity ProcRunningCopies::thisProcess() {
    Identity identity;
    identity.user = ::getuid();
    identity.self = ::getpid();
    identity.program = ProgramIdentity::thisProcess();
    // Read from this process's own environment in the same way others() reads each candidate's, so
    // the two locations compare like for like.
    identity.settingsLocation = settingsLocationOf(ProgramIdentity::processEnvironment(), identity.user);
    return identity;
}

ProcRunningCopies::ProcRunningCopies(Identity self) : self_(std::move(self)) {}

std::vector<ProgramCopy> ProcRunningCopies::others() const {
    std::vector<ProgramCopy> copies;
    // With no known program no process can match, so the list stays empty.
    if (self_.program.program().empty()) return copies;
    std::error_code error;
    // A /proc that cannot be listed sets error and yields no copies; an entry that vanishes
    // mid-walk fails one of the reads below and is skipped.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const auto pid = pidOf(entry.path().filename().string());
        if (!pid || *pid == self_.self) continue;
        const std::string dir = procDir(*pid);
        struct stat owner {};
        // The owner of the /proc directory is the process's user; processes of other users are
        // never copies.
        if (::stat(dir.c_str(), &owner) != 0 || owner.st_uid != self_.user) continue;
        // The start time first: should the pid change hands while the rest is read, the copy names
        // the earlier process and every later signal is refused.
        const auto stat = readStat(*pid);
        if (!stat || isGone(stat->state)) continue;
        const auto environment = readEnvironment(*pid);
        if (!environment) continue;
        // Answers lookups from the candidate's environment, so its APPIMAGE, APPDIR,
        // XDG_CONFIG_HOME and HOME are judged, not ours.
        const ProgramIdentity::Environment variable = [&](const std::string& name) -> std::optional<std::string> {
            const auto found = environment->find(name);
            return found == environment->end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        const auto executable = ProgramIdentity::executableOf(dir);
        if (!executable || !self_.program.isRunBy(*executable, variable) ||
            settingsLocationOf(variable, self_.user) != self_.settingsLocation)
            continue;
        copies.push_back({*pid, stat->startTime, self_.program.program()});
    }
    return copies;
}

ProgramCopy ProcRunningCopies::thisCopy() const {
    const auto stat = readStat(self_.self);
    // The start time is 0 when this process's stat cannot be read.
    return {self_.self, stat ? stat->startTime : 0, self_.program.program()};
}

bool ProcRunningCopies::requestQuit(const ProgramCopy& copy) { return sendSignal(copy, SIGTERM); }

bool ProcRunningCopies::forceQuit(const ProgramCopy& copy) { return sendSignal(copy, SIGKILL); }

bool ProcRunningCopies::hasEnded(const ProgramCopy& copy) const {
    const auto stat = readStat(copy.pid);
    // A different start time means the pid now names another process, so the copy counts as ended.
    return !stat || stat->startTime != copy.startTime || isGone(stat->state);
}

bool ProcRunningCopies::sendSignal(const ProgramCopy& copy, int signalNumber) const {
    // The pidfd holds on to whichever process has the pid now; once that is shown to be the copy,
    // the signal cannot reach a process that takes the pid over afterwards.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, copy.pid, 0));
    // ENOSYS alone falls through to kill() below; every other error returns false at once.
    if (pidfd < 0 && errno != ENOSYS) return false;  // no such process
    bool sent = false;
    if (!hasEnded(copy)) {
        // Kernels before 5.3 have no pidfd: the check just made is all the guard there is.
        sent = pidfd >= 0 ? ::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0) == 0
                          : ::kill(copy.pid, signalNumber) == 0;
    }
    // The pidfd is closed whether or not a signal was sent.
    if (pidfd >= 0) ::close(pidfd);
    return sent;
}

}  // namespace quillmark
