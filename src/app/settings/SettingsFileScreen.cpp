#include "app/settings/SettingsFileScreen.h"

#include "app/settings/IniKeyLines.h"
#include "app/settings/IniText.h"
#include "log/SystemLog.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace quillmark {

namespace {

// QDataStream's type ids whose data has a fixed size: Bool, Int, UInt, LongLong, ULongLong, Double, Float.
constexpr std::array<std::uint32_t, 7> kFixedSizeTypes = {1, 2, 3, 4, 5, 6, 38};
constexpr qsizetype kTypeIdSize = 4;

// Where the stream data starts in an element QSettings decodes with QDataStream: after "@Variant(" or
// "@DateTime(" (the same reader, another stream version), in a text that ends in ')'.
std::optional<qsizetype> streamDataStart(const QString& text) {
    if (!text.endsWith(u')')) return std::nullopt;
    for (const QLatin1StringView prefix : {QLatin1StringView("@Variant("), QLatin1StringView("@DateTime(")})
        if (text.startsWith(prefix)) return prefix.size();
    return std::nullopt;
}

// Whether QSettings would decode the element from a stream into anything but a number or a Boolean. A
// prefix or type id spelled with escapes Qt never writes is not trusted either.
bool isUnsafe(const IniText::Element& element) {
    const auto start = streamDataStart(element.text);
    if (!start) return false;
    if (std::any_of(element.strayEscapes.begin(), element.strayEscapes.end(),
                    [&](qsizetype at) { return at < *start + kTypeIdSize; }))
        return true;
    // QSettings hands QDataStream the text as Latin-1.
    const QByteArray data = QStringView(element.text).sliced(*start).toLatin1();
    if (data.size() < kTypeIdSize) return true;
    const auto type = qFromBigEndian<std::uint32_t>(data.constData());
    return std::find(kFixedSizeTypes.begin(), kFixedSizeTypes.end(), type) == kFixedSizeTypes.end();
}

// Every element of a list is decoded on its own, and one unsafe element makes the whole value unsafe.
bool holdsUnsafeValue(QByteArrayView value) {
    const IniText::Value decoded = IniText::value(value);
    return std::any_of(decoded.elements.begin(), decoded.elements.end(), isUnsafe);
}

bool isInlineBlank(char c) { return c == ' ' || c == '\t'; }

// The bytes a dropped line takes with it: the blanks before it on its line and the line break after it.
// A comment after it stays, and reads as a comment line.
std::pair<qsizetype, qsizetype> cutOf(QByteArrayView text, const IniLineReader::Line& line, qsizetype keptFrom) {
    qsizetype from = line.start;
    while (from > keptFrom && isInlineBlank(text[from - 1])) --from;
    qsizetype to = line.end;
    if (text.sliced(to).startsWith("\r\n")) {
        to += 2;
    } else if (to < text.size() && (text[to] == '\n' || text[to] == '\r')) {
        ++to;
    }
    return {from, to};
}

// A key from a damaged file may hold line breaks and other controls, which would break the log line.
std::string printable(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    return text;
}

// Where the file keeps a value, QSettings still never decodes it (ScreenedIniFormat).
constexpr const char* kLeftOut = "; they are left out whenever it is read";

std::string lockError(QLockFile::LockError error) {
    switch (error) {
    case QLockFile::PermissionError: return "its directory is not writable";
    case QLockFile::LockFailedError: return "another process holds it";
    default: return "it could not be created";
    }
}

// Opened without blocking (a FIFO would wait for a writer) and without taking a terminal.
struct OpenFile {
    explicit OpenFile(const QString& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Why it is no file to read, nothing when it is a regular file of bounded size.
    std::optional<std::string> unusable() const {
        struct stat status {};
        if (::fstat(fd, &status) != 0) return "cannot be examined (" + std::string(std::strerror(errno)) + ")";
        if (S_ISFIFO(status.st_mode)) return "is a FIFO, not a regular file";
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "is a device, not a regular file";
        if (!S_ISREG(status.st_mode)) return "is not a regular file";
        if (status.st_size > SettingsFileScreen::maxFileSize)
            return "is larger than " + std::to_string(SettingsFileScreen::maxFileSize / (1024 * 1024)) + " MiB";
        return std::nullopt;
    }

    int fd;
};

// The whole file, when it is a regular file of bounded size; it may grow while it is read.
std::optional<QByteArray> contentsOf(const QString& path) {
    const OpenFile file(path);
    if (file.fd < 0 || file.unusable()) return std::nullopt;
    QByteArray contents;
    char buffer[65536];
    for (ssize_t got; (got = ::read(file.fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || contents.size() + got > SettingsFileScreen::maxFileSize) return std::nullopt;
        contents.append(buffer, got);
    }
    return contents;
}

// Replaces the file at `path` with `bytes` only once they are all written; the error otherwise. Unbuffered:
// QSaveFile commits a file whose buffered bytes could not be written (a full disk) as if they had been.
std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes,
                                  std::optional<QFileDevice::Permissions> permissions = std::nullopt) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    if (permissions) file.setPermissions(*permissions);
    if (const qint64 written = file.write(bytes); written != bytes.size()) {
        const QString error =
            written < 0 ? file.errorString()
                        : QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(bytes.size());
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

}  // namespace

SettingsFileScreen::Screened SettingsFileScreen::screen(const QByteArray& file) {
    const QByteArrayView text(file);
    Screened screened;
    IniKeyLines lines(text);
    qsizetype keptFrom = 0;
    while (const auto line = lines.next()) {
        if (!holdsUnsafeValue(line->value)) continue;
        screened.droppedKeys.push_back((line->section + IniText::key(line->key)).toStdString());
        const auto [cutFrom, cutTo] = cutOf(text, line->line, keptFrom);
        screened.text.append(text.sliced(keptFrom, cutFrom - keptFrom));
        keptFrom = cutTo;
    }
    screened.text.append(text.sliced(keptFrom));
    return screened;
}

std::string SettingsFileScreen::describe(const std::vector<std::string>& keys) {
    // A damaged file may hold a million keys, or one of megabytes.
    constexpr std::size_t kNamed = 5;
    constexpr std::size_t kKeyLength = 80;
    std::string text = keys.size() > kNamed ? std::to_string(keys.size()) + " keys, the first " +
                                                  std::to_string(kNamed) + ": "
                                            : "";
    for (std::size_t i = 0; i < keys.size() && i < kNamed; ++i) {
        const std::string& key = keys[i];
        text += (i == 0 ? "" : ", ") + printable(key.substr(0, kKeyLength)) + (key.size() > kKeyLength ? "…" : "");
    }
    return text;
}

std::optional<std::string> SettingsFileScreen::unusable(const QString& path) {
    const OpenFile file(path);
    return file.fd < 0 ? std::nullopt : file.unusable();
}

void SettingsFileScreen::screenFile(const QString& path) {
    const auto first = contentsOf(path);
    if (!first || screen(*first).droppedKeys.empty()) return;

    // QSettings writes the file holding this lock: a copy of the program writing now finishes first,
    // and what it wrote is what gets screened.
    QLockFile lock(path + QStringLiteral(".lock"));
    const bool locked = lock.lock();
    const auto original = contentsOf(path);
    if (!original) return;
    const Screened screened = screen(*original);
    if (screened.droppedKeys.empty()) return;

    const std::string keys = describe(screened.droppedKeys);
    const QString keptCopy = path + QStringLiteral(".unreadable");
    const auto log = [&](const std::string& outcome) {
        SystemLog::write("Settings: " + path.toStdString() + " holds values that cannot be read safely (" + keys +
                         "); " + outcome);
    };
    if (!locked) {
        log("its lock file " + lock.fileName().toStdString() + " could not be taken (" + lockError(lock.error()) +
            "), so nothing was taken out of the file" + kLeftOut);
        return;
    }
    // The copy replaces an earlier one only once it is whole, and the file is rewritten only then.
    if (const auto error = writeWhole(keptCopy, *original, QFile::permissions(path))) {
        log("the original could not be kept as " + keptCopy.toStdString() + " (" + error->toStdString() +
            "), so nothing was taken out of the file" + kLeftOut);
        return;
    }
    if (const auto error = writeWhole(path, screened.text)) {
        log("taking them out of the file failed (" + error->toStdString() + ")" + kLeftOut + "; the original is " +
            keptCopy.toStdString());
        return;
    }
    log("they were taken out, the original is " + keptCopy.toStdString());
}

}  // namespace quillmark
