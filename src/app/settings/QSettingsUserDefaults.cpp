#include "app/settings/QSettingsUserDefaults.h"

#include "app/settings/ScreenedIniFormat.h"
#include "app/settings/SettingsFileScreen.h"
#include "app/settings/UserDefaultsText.h"
#include "log/SystemLog.h"
#include "platform/processes/ProcRunningCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <optional>

#include <unistd.h>

namespace quillmark {

namespace {

QString keyOf(const std::string& key) { return QString::fromStdString(key); }


// QSettings reads the whole file as it is made: the file is screened first, and every read, then or
// after another program changed the file, goes through the screen again.
std::unique_ptr<QSettings> screenedSettings(const QString& path) {
    // A file QSettings creates itself is readable by all; the settings are the user's own.
    if (!QFileInfo::exists(path) && QDir().mkpath(QFileInfo(path).absolutePath())) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    SettingsFileScreen::screenFile(path);
    return std::make_unique<QSettings>(path, ScreenedIniFormat::format());
}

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

QSettingsUserDefaults::QSettingsUserDefaults(const QString& filePath) {
    // QSettings would block on a FIFO before any window shows; the screen would read /dev/zero forever.
    if (const auto reason = SettingsFileScreen::unusable(filePath)) {
        runOnly_ = std::make_unique<QTemporaryDir>();
        SystemLog::write("Settings: " + filePath.toStdString() + " " + *reason +
                         "; it is neither read nor written, and settings changed now last until Quillmark quits");
        settings_ = std::make_unique<QSettings>(runOnly_->filePath(QStringLiteral("Quillmark.ini")),
                                                ScreenedIniFormat::format());
        return;
    }
    settings_ = screenedSettings(filePath);
}

QSettingsUserDefaults::~QSettingsUserDefaults() = default;

QString QSettingsUserDefaults::fileName() const { return settings_->fileName(); }

QVariant QSettingsUserDefaults::read(const std::string& key) const { return settings_->value(keyOf(key)); }

bool QSettingsUserDefaults::contains(const std::string& key) const { return settings_->contains(keyOf(key)); }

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

void QSettingsUserDefaults::write(const std::string& key, const QVariant& value) {
    settings_->setValue(keyOf(key), value);
    settings_->sync();
}

// Numbers and Booleans go in as the text the file keeps them as, so that what this run reads back is
// what a later run reads from the file.
void QSettingsUserDefaults::setNumber(const std::string& key, double value) {
    write(key, QString::fromStdString(UserDefaultsText::ofNumber(value)));
}
void QSettingsUserDefaults::setBool(const std::string& key, bool value) {
    write(key, QString::fromStdString(UserDefaultsText::ofBoolean(value)));
}
void QSettingsUserDefaults::setString(const std::string& key, const std::string& value) {
    write(key, QString::fromStdString(value));
}
void QSettingsUserDefaults::setData(const std::string& key, const std::string& bytes) {
    write(key, QByteArray::fromStdString(bytes));
}

void QSettingsUserDefaults::remove(const std::string& key) {
    settings_->remove(keyOf(key));
    settings_->sync();
}

}  // namespace quillmark
