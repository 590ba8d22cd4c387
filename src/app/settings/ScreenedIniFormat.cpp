/*
 * Reads and writes the settings file's INI text for QSettings, passing every read through
 * SettingsFileScreen so that unsafe typed values are dropped before any value is decoded. The
 * device read checks the size, then the text overload screens the text, groups key lines by
 * section and decodes each value. text() rebuilds the file section by section from QSettings' flat
 * map, and format() registers read and write with QSettings once.
 */
#include "app/settings/ScreenedIniFormat.h"

#include "app/settings/IniKeyLines.h"
#include "app/settings/IniText.h"
#include "app/settings/IniValue.h"
#include "app/settings/SettingsFileScreen.h"
#include "log/SystemLog.h"

#include <QFile>
#include <QMap>

#include <map>
#include <vector>

namespace quillmark {

namespace {

// The views point into the screened text, which read keeps alive for as long as its loop uses
// them.
struct Entry {
    QByteArrayView key;
    QByteArrayView value;
};

// The file's key lines by the section that prefixes their keys. QSettings reads the sections in the
// order of their names, each with its lines in file order, the last of a key winning.
std::map<QString, std::vector<Entry>> entriesBySection(QByteArrayView text) {
    std::map<QString, std::vector<Entry>> sections;
    IniKeyLines lines(text);
    while (const auto line = lines.next()) sections[line->section].push_back({line->key, line->value});
    return sections;
}

QString fileNameOf(const QIODevice& device) {
    const auto* file = qobject_cast<const QFile*>(&device);
    return file ? file->fileName() : QStringLiteral("the settings file");
}

}  // namespace

QSettings::Format ScreenedIniFormat::format() {
    // The function-local static registers the format only at the first call; later calls return
    // the same handle.
    static const QSettings::Format registered = QSettings::registerFormat(QStringLiteral("ini"), &read, &write);
    return registered;
}

bool ScreenedIniFormat::read(QIODevice& device, QSettings::SettingsMap& map) {
    // Reading one byte past the limit tells a file of exactly maxFileSize bytes, which is
    // accepted, from a larger one without pulling all of it into memory.
    const QByteArray text = device.read(SettingsFileScreen::maxFileSize + 1);
    const std::string name = fileNameOf(device).toStdString();
    if (text.size() > SettingsFileScreen::maxFileSize) {
        SystemLog::write("Settings: " + name + " has grown larger than a settings file can be; it was not read");
        return false;
    }
    // A key already in `map` takes the file's value.
    map.insert(read(text, name));
    return true;
}

QSettings::SettingsMap ScreenedIniFormat::read(const QByteArray& text, const std::string& fileName) {
    const SettingsFileScreen::Screened screened = SettingsFileScreen::screen(text);
    if (!screened.droppedKeys.empty())
        SystemLog::write("Settings: " + fileName + " holds values that cannot be read safely (" +
                         SettingsFileScreen::describe(screened.droppedKeys) + "); they were left out as it was read");
    QSettings::SettingsMap map;
    // Sections come in name order and lines in file order, so for a repeated key the last line's
    // value wins.
    for (const auto& [section, entries] : entriesBySection(screened.text))
        for (const Entry& entry : entries)
            map.insert(section + IniText::key(entry.key), IniValue::read(IniText::value(entry.value)));
    return map;
}

bool ScreenedIniFormat::write(QIODevice& device, const QSettings::SettingsMap& map) {
    const QByteArray written = text(map);
    // A short write or an error reports failure to QSettings.
    return device.write(written) == written.size();
}

QByteArray ScreenedIniFormat::text(const QSettings::SettingsMap& map) {
    // The part of a key before its first '/' names its section; General holds the keys without one.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        const qsizetype slash = entry.key().indexOf(u'/');
        // For example, "a/b/c" goes into section "a" as key "b/c". Keys with no slash go under the
        // empty name, which sorts first and is written as [General].
        if (slash < 0) sections[QString()][entry.key()] = entry.value();
        else sections[entry.key().first(slash)][entry.key().sliced(slash + 1)] = entry.value();
    }
    QByteArray file;
    for (auto section = sections.begin(); section != sections.end(); ++section) {
        const QByteArray name = IniValue::escapedKey(section.key());
        // A blank line goes between sections, but none goes before the first.
        if (section != sections.begin()) file += '\n';
        // A real section named "general" in any case is written as [%General], so that it does not
        // read back as the section of keys without a slash.
        if (name.isEmpty()) file += "[General]\n";
        else if (name.compare("general", Qt::CaseInsensitive) == 0) file += "[%General]\n";
        else file += '[' + name + "]\n";
        for (auto entry = section->begin(); entry != section->end(); ++entry)
            file += IniValue::escapedKey(entry.key()) + '=' + IniValue::written(entry.value()) + '\n';
    }
    return file;
}

}  // namespace quillmark
