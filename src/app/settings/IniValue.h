#pragma once

#include "app/settings/IniText.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace quillmark {

// A settings value as QSettings keeps it in an INI file: the QVariant it reads from a value's text, and
// the text, quoted and escaped, it writes for a QVariant. Both as QSettings does, so that the file stays
// Qt's own INI file.
class IniValue {
public:
    // What QSettings makes of a value read from the file: text, bytes (@ByteArray), a typed value
    // (@Variant, @DateTime), a rectangle, size or point, nothing (@Invalid()), or a list of these. Only for
    // a screened value (SettingsFileScreen): a typed value is decoded from its stream as it stands.
    static QVariant read(const IniText::Value& value);
    // The text after a key's '=' that QSettings writes for `value`.
    static QByteArray written(const QVariant& value);
    // A key or section name as QSettings writes it: '/' as '\', letters, digits, '_', '-' and '.' as they
    // are, any other character as %XX or %UXXXX.
    static QByteArray escapedKey(const QString& key);

    IniValue() = delete;
};

}  // namespace quillmark
