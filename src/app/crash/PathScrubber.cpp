/*
 * Builds replacement rules for one user and applies them to crash events and breadcrumbs. Free
 * text goes through scrubText: the program's own paths are cut to their file name, home-directory
 * texts become "<home>", and any remaining path under a known user place is replaced whole by
 * "<path-scrubbed>". Fields that hold one path (stack frame files and packages, loaded image
 * files) go through scrubFilePath instead, which keeps the file name of a matching path. rules()
 * builds this process's rules once, and the one-argument scrubPaths overloads use them.
 */
#include "app/crash/PathScrubber.h"

#include "platform/processes/ProgramIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdlib>

namespace quillmark {

namespace {

constexpr const char* kHomeMarker = "<home>";
constexpr const char* kPathMarker = "<path-scrubbed>";

// The original places (/Users, /Volumes, the temporary folders) and this platform's: home directories,
// removable media, per-user runtime directories and the long-lived temporary directory.
const QRegularExpression& pathPattern() {
    // Built and checked once, on first use, then shared; optimize() compiles it up front rather
    // than on the first match.
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(QStringLiteral(R"((/Users/[^\s"']+|/Volumes/[^\s"']+|/private/var/folders/[^\s"']+)"
                                                   R"(|/tmp/[^\s"']+|/home/[^\s"']+|/run/media/[^\s"']+)"
                                                   R"(|/media/[^\s"']+|/run/user/[^\s"']+|/var/tmp/[^\s"']+))"));
        if (!compiled.isValid()) std::abort();  // a fixed pattern: failing here is a programming error
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

// The file-path check is a plain start-of-string comparison, so each "/private" form is listed as
// a prefix of its own.
const std::vector<std::string> kFilePathPrefixes{
    "/Users/", "/Volumes/", "/private/var/folders/", "/tmp/",      "/private/Users/", "/private/tmp/",
    "/home/",  "/media/",   "/run/media/",           "/run/user/", "/var/tmp/"};

// A home of "" or "/" would turn every "/" into "<home>": such a home is no prefix.
bool usableHome(const std::string& home) { return !home.empty() && home != "/"; }

void addUnique(std::vector<std::string>& list, const std::string& text) {
    for (const auto& present : list)
        if (present == text) return;
    list.push_back(text);
}

// Searching resumes after the inserted text, so a replacement that contains `from` is not replaced
// again and the loop ends. For example, replacing "/a" by "<home>" in "/a/b /a" gives "<home>/b
// <home>".
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// "<path-scrubbed>/" and the last component, a trailing "/" ignored.
std::string reducedToFileName(std::string path) {
    // "/tmp/x/report/" gives "<path-scrubbed>/report". A lone "/" keeps its slash and yields
    // "<path-scrubbed>/". A text with no "/" is kept whole, since rfind's npos plus one wraps to
    // zero.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return std::string(kPathMarker) + "/" + path.substr(path.rfind('/') + 1);
}

// The program's path, or the kernel's name for it once the file was replaced while it ran.
bool isProgramPath(const std::string& path, const PathScrubber::Rules& rules) {
    for (const auto& program : rules.programPaths)
        if (path == program || path == program + " (deleted)") return true;
    return false;
}

std::vector<std::string> programPathsOfThisProcess() {
    const auto program = ProgramIdentity::thisProcess();
    std::vector<std::string> paths;
    if (!program.executable().empty()) paths.push_back(program.executable());
    if (program.appImage()) paths.push_back(program.appImage()->image);
    return paths;
}

void scrubDictionary(std::optional<std::map<std::string, nlohmann::json>>& dictionary,
                     const PathScrubber::Rules& rules) {
    if (!dictionary) return;
    std::map<std::string, nlohmann::json> scrubbed;
    // Only top-level string values are scrubbed; numbers, objects and arrays are copied unchanged.
    for (const auto& [key, value] : *dictionary)
        scrubbed[key] =
            value.is_string() ? nlohmann::json(PathScrubber::scrubText(value.get<std::string>(), rules)) : value;
    dictionary = std::move(scrubbed);
}

void scrubOptionalText(std::optional<std::string>& text, const PathScrubber::Rules& rules) {
    if (text) text = PathScrubber::scrubText(*text, rules);
}

void scrubOptionalPath(std::optional<std::string>& path, const PathScrubber::Rules& rules) {
    if (path) path = PathScrubber::scrubFilePath(*path, rules);
}

void scrubStacktrace(std::optional<SentryEvent::Stacktrace>& stacktrace, const PathScrubber::Rules& rules) {
    if (!stacktrace) return;
    for (auto& frame : stacktrace->frames) {
        scrubOptionalPath(frame.package, rules);
        scrubOptionalPath(frame.fileName, rules);
    }
}

}  // namespace

// For home "/home/ann" the home prefixes are "/private/home/ann" and "/home/ann", and "/home/ann/"
// joins the file-path prefixes. If the canonical form differs, for example through a symbolic
// link, it is added as well. Empty program paths are dropped and duplicates kept once.
PathScrubber::Rules PathScrubber::rulesFor(const std::string& home, const std::vector<std::string>& programPaths) {
    Rules rules;
    rules.filePathPrefixes = kFilePathPrefixes;
    for (const auto& program : programPaths)
        if (!program.empty()) addUnique(rules.programPaths, program);
    std::string canonical;
    if (usableHome(home)) {
        rules.homePrefixes = {"/private" + home, home};
        // canonicalFilePath() is empty when the directory does not exist, and usableHome() then
        // skips the canonical entries.
        canonical = QFileInfo(QString::fromStdString(home)).canonicalFilePath().toStdString();
        addUnique(rules.filePathPrefixes, home + "/");
    }
    if (usableHome(canonical)) {
        addUnique(rules.homePrefixes, canonical);
        addUnique(rules.filePathPrefixes, canonical + "/");
    }
    return rules;
}

const PathScrubber::Rules& PathScrubber::rules() {
    static const Rules thisUser = rulesFor(QDir::homePath().toStdString(), programPathsOfThisProcess());
    return thisUser;
}

std::string PathScrubber::scrubText(const std::string& text, const Rules& rules) {
    // Program paths are replaced first: after the home step, a program inside the home would keep
    // its directory as "<home>/…" instead of losing it.
    std::string result = text;
    for (const auto& program : rules.programPaths)
        result = replaceAll(std::move(result), program, reducedToFileName(program));
    // "/private" + home comes before home, so "/private/home/ann" becomes "<home>" rather than
    // "/private<home>".
    for (const auto& prefix : rules.homePrefixes) result = replaceAll(std::move(result), prefix, kHomeMarker);
    // Whatever path is still left under a listed place is replaced up to the next whitespace or
    // quote, file name included.
    return QString::fromStdString(result).replace(pathPattern(), QString::fromLatin1(kPathMarker)).toStdString();
}

std::string PathScrubber::scrubFilePath(const std::string& path, const Rules& rules) {
    if (path.empty()) return path;
    bool matches = isProgramPath(path, rules);
    for (const auto& prefix : rules.filePathPrefixes) matches = matches || path.rfind(prefix, 0) == 0;
    if (!matches) return path;
    return reducedToFileName(path);
}

void PathScrubber::scrubPaths(SentryBreadcrumb& breadcrumb, const Rules& rules) {
    scrubOptionalText(breadcrumb.message, rules);
    scrubDictionary(breadcrumb.data, rules);
}

void PathScrubber::scrubPaths(SentryEvent& event, const Rules& rules) {
    if (event.message) scrubOptionalText(event.message->message, rules);
    scrubDictionary(event.extra, rules);
    if (event.exceptions)
        for (auto& exception : *event.exceptions) scrubOptionalText(exception.value, rules);
    scrubOptionalText(event.transaction, rules);
    if (event.exceptions)
        for (auto& exception : *event.exceptions) scrubStacktrace(exception.stacktrace, rules);
    if (event.threads)
        for (auto& thread : *event.threads) scrubStacktrace(thread.stacktrace, rules);
    if (event.debugMeta)
        for (auto& image : *event.debugMeta) scrubOptionalPath(image.codeFile, rules);
    if (event.breadcrumbs)
        for (auto& breadcrumb : *event.breadcrumbs) scrubPaths(breadcrumb, rules);
}

}  // namespace quillmark
