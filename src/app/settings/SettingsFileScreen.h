#pragma once

#include "app/settings/SettingsFile.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// Takes out of a settings file, before it is read, every key whose value QSettings would decode
// from a byte stream (@Variant(…), @DateTime(…)) into anything but a plain number or Boolean: it trusts
// the lengths and nesting in the stream, and a damaged one ends the program at every start. The file is
// read as QSettings reads it (lines, quotes, escapes, comma-separated lists); nothing else is touched.
class SettingsFileScreen {
public:
    // The file without the unsafe keys' lines, and those keys as QSettings names them ("group/key").
    struct Screened {
        QByteArray text;
        std::vector<std::string> droppedKeys;
    };
    static Screened screen(const QByteArray& text);

    // Screens the file at `path` in place, holding the lock the file is written under ("<path>.lock"):
    // the original is first kept beside it as "<path>.unreadable", then the file is rewritten, and a log
    // line names the keys. When the copy cannot be written nothing is taken out of the file; its reader
    // (ScreenedIniFormat) leaves them out all the same. A missing file is left alone.
    static void screenFile(const QString& path);

    // The dropped keys as a log line names them: all of a few, else their count and the first few.
    static std::string describe(const std::vector<std::string>& keys);

    // The largest settings file read; a larger one is no settings file of ours.
    static constexpr qint64 maxFileSize = SettingsFile::maxFileSize;
    // Why the file at `path` is not to be read at all, by the screen or as the settings: it cannot be
    // opened, is no regular file (a FIFO would block the start, /dev/zero never ends) or is larger than
    // maxFileSize. Nothing when it is a regular file of bounded size, or missing. Never blocks.
    static std::optional<std::string> unusable(const QString& path);
};

}  // namespace quillmark
