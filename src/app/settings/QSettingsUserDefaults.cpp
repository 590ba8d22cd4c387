#include "app/settings/QSettingsUserDefaults.h"

#include "app/settings/ScreenedIniFormat.h"
#include "app/settings/SettingsFileScreen.h"
#include "app/settings/UserDefaultsText.h"
#include "log/SystemLog.h"
#include "platform/processes/ProcRunningCopies.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QVariant>

#include <chrono>
#include <optional>

#include <unistd.h>

namespace quillmark {

namespace {

QString keyOf(const std::string& key) { return QString::fromStdString(key); }

// Another copy that writes the file now finishes first; one that holds its lock for long does not stop
// this run, whose changes wait for the next write.
constexpr std::chrono::milliseconds kLockWait{500};

// The text a value read from the file stands for. A number or Boolean the file holds as a typed value
// (@Variant) reads as the text it would be kept as; a list, bytes or any other form is no text.
std::optional<std::string> textOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().toStdString();
    case QMetaType::Bool: return UserDefaultsText::ofBoolean(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float: return UserDefaultsText::ofNumber(value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return value.toString().toStdString();
    default: return std::nullopt;
    }
}

}  // namespace

// Qt 6.4 would take a relative $XDG_CONFIG_HOME from the working directory; the guard, as XDG says,
// ignores it. Both take the location from one rule.
QSettingsUserDefaults::QSettingsUserDefaults()
    : QSettingsUserDefaults(
          filePathIn(ProcRunningCopies::settingsLocationOf(ProgramIdentity::processEnvironment(), ::getuid()))) {}

QString QSettingsUserDefaults::filePathIn(const std::string& settingsLocation) {
    return QString::fromStdString(settingsLocation) + QStringLiteral("/Quillmark/Quillmark.ini");
}

QSettingsUserDefaults::QSettingsUserDefaults(const QString& filePath) : path_(filePath) {
    // A FIFO would block the start before any window shows; the screen would read /dev/zero forever.
    if (const auto reason = SettingsFile::read(path_).unusable) {
        stopUsingFile(*reason, "");
        return;
    }
    SettingsFileScreen::screenFile(path_);
    const SettingsFile::Contents contents = SettingsFile::read(path_);
    if (contents.unusable) {
        stopUsingFile(*contents.unusable, "");
        return;
    }
    if (contents.text) values_ = ScreenedIniFormat::read(*contents.text, path_.toStdString());
    saved_ = contents.stamp;
}

QSettingsUserDefaults::~QSettingsUserDefaults() {
    if (!unsaved_.empty()) save();
}

QString QSettingsUserDefaults::fileName() const { return path_; }

QVariant QSettingsUserDefaults::read(const std::string& key) const { return values_.value(keyOf(key)); }

bool QSettingsUserDefaults::contains(const std::string& key) const { return values_.contains(keyOf(key)); }

// Every read goes through the value's text, as a value read back from the file would.
double QSettingsUserDefaults::number(const std::string& key) const {
    const auto text = textOf(read(key));
    return text ? UserDefaultsText::numberValue(*text) : 0;
}

bool QSettingsUserDefaults::boolean(const std::string& key) const {
    const auto text = textOf(read(key));
    return text && UserDefaultsText::boolean(*text);
}

std::optional<std::string> QSettingsUserDefaults::string(const std::string& key) const { return textOf(read(key)); }

std::optional<std::string> QSettingsUserDefaults::data(const std::string& key) const {
    const QVariant value = read(key);
    if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
    return value.toByteArray().toStdString();
}

void QSettingsUserDefaults::change(const std::string& key, const std::optional<QVariant>& value) {
    const QString name = keyOf(key);
    if (value) values_.insert(name, *value);
    else values_.remove(name);
    unsaved_[name] = value;
    save();
}

void QSettingsUserDefaults::save() {
    if (!usingFile_) return;
    // The lock file lies beside the settings file, whose directory may have been deleted with it.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QLockFile lock(path_ + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWait) || !takeInChanges()) return;
    if (SettingsFile::write(path_, ScreenedIniFormat::text(values_))) return;  // kept unsaved for the next write
    unsaved_.clear();
    saved_ = SettingsFile::stampOf(path_);
}

bool QSettingsUserDefaults::takeInChanges() {
    const SettingsFile::Stamp now = SettingsFile::stampOf(path_);
    // A file deleted under the run is made again from all the run holds, not from its last change alone.
    if (!now.exists || now == saved_) return true;
    const SettingsFile::Contents contents = SettingsFile::read(path_);
    if (contents.unusable) {
        stopUsingFile(*contents.unusable, " after it was changed while Quillmark ran");
        return false;
    }
    if (!contents.text) return true;
    values_ = ScreenedIniFormat::read(*contents.text, path_.toStdString());
    for (const auto& [key, value] : unsaved_) {
        if (value) values_.insert(key, *value);
        else values_.remove(key);
    }
    saved_ = contents.stamp;
    return true;
}

// Whatever stands at the path is left as it is: a part of the settings written over another program's
// file would lose the rest of them at the next start.
void QSettingsUserDefaults::stopUsingFile(const std::string& reason, const char* when) {
    usingFile_ = false;
    unsaved_.clear();
    SystemLog::write("Settings: " + path_.toStdString() + " " + reason + when +
                     "; it is neither read nor written, and settings changed now last until Quillmark quits");
}

// Numbers and Booleans go in as the text the file keeps them as, so that what this run reads back is
// what a later run reads from the file.
void QSettingsUserDefaults::setNumber(const std::string& key, double value) {
    change(key, QString::fromStdString(UserDefaultsText::ofNumber(value)));
}
void QSettingsUserDefaults::setBool(const std::string& key, bool value) {
    change(key, QString::fromStdString(UserDefaultsText::ofBoolean(value)));
}
void QSettingsUserDefaults::setString(const std::string& key, const std::string& value) {
    change(key, QString::fromStdString(value));
}
void QSettingsUserDefaults::setData(const std::string& key, const std::string& bytes) {
    change(key, QByteArray::fromStdString(bytes));
}

void QSettingsUserDefaults::remove(const std::string& key) { change(key, std::nullopt); }

}  // namespace quillmark
