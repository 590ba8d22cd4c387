/*
 * Converts between the text of an INI value and the QVariant QSettings makes of it, in both
 * directions. Reading takes IniText's parsed elements through fromText, which recognises the '@'
 * forms (bytes, strings, streamed variants and date-times, rectangles, sizes, points, @Invalid())
 * and undoes a doubled '@'. Writing builds the same '@' forms in textOf, then escapes and quotes
 * them in appendEscaped, which also picks Latin-1 or UTF-8. Keys are escaped on their own by
 * escapedKey.
 */
#include "app/settings/IniValue.h"

#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringEncoder>
#include <QStringList>
#include <QVariantList>

namespace quillmark {

namespace {

constexpr QLatin1StringView kByteArray("@ByteArray(");
constexpr QLatin1StringView kString("@String(");
constexpr QLatin1StringView kVariant("@Variant(");
constexpr QLatin1StringView kDateTime("@DateTime(");
constexpr QLatin1StringView kInvalid("@Invalid()");

// The arguments of "@Rect(…)" and the like, split at blanks from the '(' at `open` on, as QSettings
// splits them (a ')' before the last one ends an argument without starting a new one).
QStringList argumentsOf(const QString& text, qsizetype open) {
    // Example, "@Size(10 20)" with open 5: "10" is appended at the blank and cleared, then "20" at
    // the ')', giving ["10", "20"].
    QStringList arguments;
    QString argument;
    for (qsizetype at = open + 1; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c == u')') {
            arguments.append(argument);
        } else if (c == u' ') {
            arguments.append(argument);
            argument.clear();
        } else {
            argument.append(c);
        }
    }
    return arguments;
}

QVariant streamed(const QString& text) {
    const bool dateTime = text.startsWith(kDateTime);
    // Only the prefix is cut: the closing ')' stays in the bytes, after the streamed value.
    QByteArray bytes = QStringView(text).sliced(dateTime ? kDateTime.size() : kVariant.size()).toLatin1();
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    // The versions match the ones textOf writes with, so a value round-trips.
    stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
    QVariant value;
    stream >> value;
    return value;
}

// One element's text as the value QSettings reads from it.
QVariant fromText(const QString& text) {
    // Text without a leading '@' is plain text, whatever else it holds.
    if (!text.startsWith(u'@')) return text;
    // A typed form is only tried when the text ends in ')'; any '@' text that matches no form
    // falls through below.
    if (text.endsWith(u')')) {
        if (text.startsWith(kByteArray)) return QStringView(text).sliced(kByteArray.size()).chopped(1).toLatin1();
        if (text.startsWith(kString)) return QStringView(text).sliced(kString.size()).chopped(1).toString();
        if (text.startsWith(kVariant) || text.startsWith(kDateTime)) return streamed(text);
        if (text.startsWith(QLatin1StringView("@Rect("))) {
            // 5 and 6 are the positions of '(' in "@Rect(" / "@Size(" and "@Point(". A wrong
            // argument count, such as "@Rect(1 2 3)", falls through and is returned whole as text.
            const QStringList a = argumentsOf(text, 5);
            if (a.size() == 4) return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        } else if (text.startsWith(QLatin1StringView("@Size("))) {
            const QStringList a = argumentsOf(text, 5);
            if (a.size() == 2) return QSize(a[0].toInt(), a[1].toInt());
        } else if (text.startsWith(QLatin1StringView("@Point("))) {
            const QStringList a = argumentsOf(text, 6);
            if (a.size() == 2) return QPoint(a[0].toInt(), a[1].toInt());
        } else if (text == kInvalid) {
            return {};
        }
    }
    // "@@x" is an escaped '@' and reads as "@x".
    if (text.startsWith(QLatin1StringView("@@"))) return text.sliced(1);
    return text;
}

// A list stays texts unless one element is a typed value ('@' not doubled): then every element is read
// as a value.
QVariant fromTexts(const std::vector<IniText::Element>& elements) {
    QStringList texts;
    for (const IniText::Element& element : elements) {
        // The texts gathered so far are dropped, and every element, earlier ones included, is read
        // again with fromText. Example: ["a", "@Size(1 2)"] gives the list ["a", QSize(1, 2)].
        if (element.text.startsWith(u'@') && !element.text.startsWith(QLatin1StringView("@@"))) {
            QVariantList values;
            for (const IniText::Element& each : elements) values.append(fromText(each.text));
            return values;
        }
        // An '@' here can only start "@@", so one is dropped: "@@b" gives "@b".
        texts.append(element.text.startsWith(u'@') ? element.text.sliced(1) : element.text);
    }
    return texts;
}

QString textOf(const QVariant& value) {
    switch (value.typeId()) {
    // The case order and forms mirror fromText, so what is written here reads back as the same
    // type.
    case QMetaType::UnknownType: return kInvalid;
    case QMetaType::QByteArray: return kByteArray + QLatin1StringView(value.toByteArray()) + u')';
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        const QString text = value.toString();
        // A text holding a NUL character is wrapped as @String(…), whose content fromText keeps as
        // it stands.
        if (text.contains(QChar::Null)) return kString + text + u')';
        // A leading '@' is doubled so that reading does not take it for a typed form. Numbers and
        // Booleans go out as their toString() text.
        return text.startsWith(u'@') ? u'@' + text : text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: return QString::asprintf("@Size(%d %d)", value.toSize().width(), value.toSize().height());
    case QMetaType::QPoint: return QString::asprintf("@Point(%d %d)", value.toPoint().x(), value.toPoint().y());
    // Everything else, including a QVariantList, is streamed whole. QDateTime uses the Qt_5_6
    // stream and the other types Qt_4_0, as in streamed().
    default: {
        const bool dateTime = value.typeId() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return (dateTime ? kDateTime : kVariant) + QLatin1StringView(bytes) + u')';
    }
    }
}

// Tells whether a character written after a numeric escape would be read as more digits of that
// escape.
bool isHexDigit(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A text escaped as QSettings escapes it: controls and quotes as escapes, a digit right after a numeric
// escape as one too (it would extend it), quoted when it holds ';', ',' or '=' or starts or ends blank.
// The text of bytes and typed values stays Latin-1, the rest goes out as UTF-8.
void appendEscaped(const QString& text, QByteArray& out) {
    // Latin-1 is chosen from the produced text's prefix, since those forms carry raw stream or
    // byte values.
    const bool latin1 = text.startsWith(kByteArray) || text.startsWith(kVariant) || text.startsWith(kDateTime);
    // out may already hold earlier list elements, so quoting is inserted at this element's own
    // start.
    const qsizetype start = out.size();
    QStringEncoder utf8(QStringEncoder::Utf8);
    bool quoted = false;
    bool digitWouldExtend = false;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == ';' || c == ',' || c == '=') quoted = true;
        // The flag is not reset here, so a whole run of hex digits is escaped. Example: NUL
        // followed by "12" becomes "\0\x31\x32".
        if (digitWouldExtend && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        digitWouldExtend = false;
        switch (c) {
        case u'\0': out += "\\0"; digitWouldExtend = true; break;
        case u'\a': out += "\\a"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\v': out += "\\v"; break;
        case u'"':
        case u'\\':
            out += '\\';
            out += static_cast<char>(c);
            break;
        default:
            // Controls with no letter escape, and in Latin-1 text every character from 0x7f up,
            // are written in hex. In other text, characters from 0x7f up go out as UTF-8 below.
            if (c <= 0x1f || (c >= 0x7f && latin1)) {
                out += "\\x" + QByteArray::number(c, 16);
                digitWouldExtend = true;
            } else if (latin1) {
                out += static_cast<char>(c);
            } else {
                out += QByteArray(utf8(qc));
            }
        }
    }
    // The check is made on the escaped output. An empty text adds nothing, so it gets no quotes; "
    // a" becomes "\" a\"".
    if (quoted || (start < out.size() && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

}  // namespace

QVariant IniValue::read(const IniText::Value& value) {
    if (value.isList) return fromTexts(value.elements);
    // A single value with no elements reads as an empty string.
    return value.elements.empty() ? QVariant(QString()) : fromText(value.elements.front().text);
}

QByteArray IniValue::written(const QVariant& value) {
    QByteArray out;
    // A QVariantList of exactly one element is not a list here; textOf streams it whole as
    // @Variant.
    const bool list = value.typeId() == QMetaType::QStringList ||
                      (value.typeId() == QMetaType::QVariantList && value.toList().size() != 1);
    if (!list) {
        appendEscaped(textOf(value), out);
        return out;
    }
    const QVariantList elements = value.toList();
    // As QSettings does: an empty list has no text of its own.
    if (elements.isEmpty()) return kInvalid.toString().toLatin1();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i != 0) out += ", ";
        // Each element is escaped and quoted on its own, then joined with ", ".
        appendEscaped(textOf(elements[i]), out);
    }
    return out;
}

QByteArray IniValue::escapedKey(const QString& key) {
    QByteArray out;
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else if (c <= 0xff) {
            // Characters up to 0xff get two upper-case hex digits, padded: a tab gives "%09" and
            // 'é' gives "%E9". Wider ones get four, so '€' gives "%U20AC". Example key: "a b/c"
            // becomes "a%20b\c".
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        } else {
            out += "%U" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
        }
    }
    return out;
}

}  // namespace quillmark
