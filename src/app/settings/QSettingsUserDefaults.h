#pragma once

#include "app/settings/SettingsFile.h"
#include "app/settings/UserDefaults.h"

#include <QSettings>
#include <QString>

#include <map>
#include <optional>

namespace quillmark {

// User defaults in an INI file in QSettings' own format, by default <settings location>/Quillmark/Quillmark.ini,
// the location placed as the single-instance guard places it (ProcRunningCopies::settingsLocationOf).
// Every write is saved at once: when another program changed the file since, it is read again first and
// this run's changes go over what it now holds. INI keeps no kinds: numbers and Booleans are written as
// their text and read as UserDefaults describes, the same before and after the file is read again; bytes
// keep their kind. A malformed file loads what parses and never fails; a typed number or Boolean in it
// (@Variant) reads as its text would (one that is not finite as 0), and a typed value of any other kind
// is taken out of the file before it is read (SettingsFileScreen) and left out whenever it is read
// (ScreenedIniFormat). A path that is no regular file of bounded size (a FIFO, a symlink to a device, a
// file over 16 MiB), at the start or whenever the file is read again, is neither read nor written from
// then on: the log says so once, and the settings last only until the program quits.
class QSettingsUserDefaults final : public UserDefaults {
public:
    // This process's settings file.
    QSettingsUserDefaults();
    explicit QSettingsUserDefaults(const QString& filePath);
    // Saves what a held lock kept out of the file.
    ~QSettingsUserDefaults() override;
    QSettingsUserDefaults(const QSettingsUserDefaults&) = delete;
    QSettingsUserDefaults& operator=(const QSettingsUserDefaults&) = delete;

    // The settings file in the settings location `settingsLocation` (e.g. ~/.config).
    static QString filePathIn(const std::string& settingsLocation);

    QString fileName() const;

    bool contains(const std::string& key) const override;
    double number(const std::string& key) const override;
    bool boolean(const std::string& key) const override;
    std::optional<std::string> string(const std::string& key) const override;
    std::optional<std::string> data(const std::string& key) const override;

    void setNumber(const std::string& key, double value) override;
    void setBool(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;
    void setData(const std::string& key, const std::string& bytes) override;
    void remove(const std::string& key) override;

private:
    QVariant read(const std::string& key) const;
    // Sets `key` to `value`, or removes it when there is none, and saves.
    void change(const std::string& key, const std::optional<QVariant>& value);
    void save();
    // Takes in the file as another program left it; false when it is no longer to be used.
    bool takeInChanges();
    void stopUsingFile(const std::string& reason, const char* when);

    QString path_;
    bool usingFile_ = true;
    QSettings::SettingsMap values_;
    // The changes not yet in the file, a removal as nothing: they go over the file when it is read again.
    std::map<QString, std::optional<QVariant>> unsaved_;
    SettingsFile::Stamp saved_;  // the file as last read or written
};

}  // namespace quillmark
