#pragma once

#include <QIODevice>
#include <QSettings>

#include <string>

namespace quillmark {

// The settings file's format: Qt's own INI syntax, read through the screen. Each read drops the values
// SettingsFileScreen would take out, so that a damaged typed value never reaches Qt's decoder, whether
// or not the file could be rewritten. Everything else reads and writes as with QSettings::IniFormat.
// QSettingsUserDefaults reads and writes the file's text with it; format() offers the same to QSettings.
class ScreenedIniFormat {
public:
    // The format to open the settings file with; registered with QSettings at the first call.
    static QSettings::Format format();

    // The keys and values of the file's text, screened; a log line names what was left out.
    static bool read(QIODevice& device, QSettings::SettingsMap& map);
    // The same for the text of the file named `fileName`, already read.
    static QSettings::SettingsMap read(const QByteArray& text, const std::string& fileName);
    // The file's text for `map`, as QSettings::IniFormat writes it.
    static bool write(QIODevice& device, const QSettings::SettingsMap& map);
    static QByteArray text(const QSettings::SettingsMap& map);

    ScreenedIniFormat() = delete;
};

}  // namespace quillmark
