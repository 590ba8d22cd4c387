#pragma once

#include "app/settings/IniLineReader.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillmark {

// The key lines of an INI file as QSettings reads them, each with the section it stands under: the
// section headers are taken in passing, lines without '=' are passed over.
class IniKeyLines {
public:
    struct KeyLine {
        IniLineReader::Line line;
        QString section;       // as IniText reads the header; empty for the keys before any header
        QByteArrayView key;    // as written, blanks around it trimmed
        QByteArrayView value;  // as written, everything after the '='
    };

    explicit IniKeyLines(QByteArrayView text) : text_(text), reader_(text) {}

    // The next key line, nothing at the end of the text.
    std::optional<KeyLine> next();

private:
    QByteArrayView text_;
    IniLineReader reader_;
    QString section_;
};

}  // namespace quillmark
