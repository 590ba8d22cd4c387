#pragma once

#include "app/settings/UserDefaults.h"

#include <QString>

#include <memory>

class QSettings;
class QTemporaryDir;
class QVariant;

namespace quillmark {

// User defaults in an INI file through QSettings, by default <settings location>/Quillmark/Quillmark.ini,
// the location placed as the single-instance guard places it (ProcRunningCopies::settingsLocationOf).
// Every write is synced at once. INI keeps no kinds: numbers and Booleans are written as their text and
// read as UserDefaults describes, the same before and after the file is read again; bytes keep their
// kind. A malformed file loads what parses and never fails; a typed number or Boolean in it (@Variant)
// reads as its text would (one that is not finite as 0), and a typed value of any other kind is taken
// out of the file before it is read (SettingsFileScreen) and left out whenever it is read
// (ScreenedIniFormat). A path that is no regular file of bounded size (a FIFO, a symlink to a device) is
// neither read nor written: the log says so once, and the settings last only until the program quits.
class QSettingsUserDefaults final : public UserDefaults {
public:
    // This process's settings file.
    QSettingsUserDefaults();
    explicit QSettingsUserDefaults(const QString& filePath);

    // The settings file in the settings location `settingsLocation` (e.g. ~/.config).
    static QString filePathIn(const std::string& settingsLocation);
    ~QSettingsUserDefaults() override;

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
    void write(const std::string& key, const QVariant& value);

    std::unique_ptr<QTemporaryDir> runOnly_;  // where the settings are kept when the file cannot be used
    std::unique_ptr<QSettings> settings_;
};

}  // namespace quillmark
