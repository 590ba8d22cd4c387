#include "app/settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillmark {

namespace {

std::string errorText(int error) { return std::strerror(error); }

// Opened without blocking (a FIFO would wait for a writer) and without taking a terminal.
struct OpenFile {
    explicit OpenFile(const QString& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
          openError(fd < 0 ? errno : 0) {}
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd;
    int openError;
};

SettingsFile::Stamp stampFrom(const struct stat& status) {
    return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

// Why the file open as `fd` is no file to read, nothing when it is a regular file of bounded size.
std::optional<std::string> unusable(int fd, struct stat& status) {
    if (::fstat(fd, &status) != 0) return "cannot be examined (" + errorText(errno) + ")";
    if (S_ISFIFO(status.st_mode)) return "is a FIFO, not a regular file";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "is a device, not a regular file";
    if (!S_ISREG(status.st_mode)) return "is not a regular file";
    if (status.st_size > SettingsFile::maxFileSize) return "is larger than 16 MiB";
    return std::nullopt;
}

// Replaces the file at `path` with `bytes` only once they are all written. Unbuffered: QSaveFile commits
// a file whose buffered bytes could not be written (a full disk) as if they had been.
std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    file.setPermissions(permissions);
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

bool SettingsFile::Stamp::operator==(const Stamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

SettingsFile::Stamp SettingsFile::stampOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
    return stampFrom(status);
}

SettingsFile::Contents SettingsFile::read(const QString& path) {
    const OpenFile file(path);
    if (file.fd < 0) {
        if (file.openError == ENOENT) return {};
        return {std::nullopt, "cannot be opened (" + errorText(file.openError) + ")", {}};
    }
    struct stat status {};
    if (auto reason = unusable(file.fd, status)) return {std::nullopt, std::move(reason), {}};
    // It may grow while it is read.
    QByteArray text;
    char buffer[65536];
    for (ssize_t got; (got = ::read(file.fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {std::nullopt, "cannot be read (" + errorText(errno) + ")", {}};
        if (text.size() + got > maxFileSize) return {std::nullopt, "is larger than 16 MiB", {}};
        text.append(buffer, got);
    }
    return {std::move(text), std::nullopt, stampFrom(status)};
}

std::optional<QString> SettingsFile::write(const QString& path, const QByteArray& bytes,
                                           std::optional<QFileDevice::Permissions> permissions) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) return QStringLiteral("its directory could not be made");
    // The settings are the user's own: QSaveFile would make a new file readable by all.
    if (!permissions)
        permissions = info.exists() ? info.permissions() : QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return writeWhole(path, bytes, *permissions);
}

}  // namespace quillmark
