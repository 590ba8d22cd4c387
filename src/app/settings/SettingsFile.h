#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

namespace quillmark {

// The settings file on disk, read only while it is a regular file of a settings file's size and
// replaced only whole. Another program of the user may change it at any time: nothing here blocks on
// what it finds (a FIFO, a device) or reads past the size a settings file can have.
class SettingsFile {
public:
    // The largest settings file read; a larger one is no settings file of ours.
    static constexpr qint64 maxFileSize = 16 * 1024 * 1024;

    // Which file stands at a path, as far as telling that another program changed it goes.
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::timespec modified{};
        bool operator==(const Stamp& other) const;
    };
    static Stamp stampOf(const QString& path);

    // What a read found: the file's text, or why it is not to be read, or neither when it is missing.
    struct Contents {
        std::optional<QByteArray> text;
        std::optional<std::string> unusable;
        Stamp stamp;  // of the file read
    };
    // Opens without blocking and without taking a terminal, and reads only a regular file of at most
    // maxFileSize bytes.
    static Contents read(const QString& path);

    // Replaces the file at `path` with `bytes` once they are all written, making its directory when it
    // is missing; the error otherwise. It gets `permissions` when given, else an existing file keeps its
    // own and a file it makes is readable and writable by its owner alone.
    static std::optional<QString> write(const QString& path, const QByteArray& bytes,
                                        std::optional<QFileDevice::Permissions> permissions = std::nullopt);

    SettingsFile() = delete;
};

}  // namespace quillmark
