/*
 * Holds the text rules of the preferences fields. parse() trims, maps the locale's decimal
 * separator to ".", and reads the whole rest with strtod_l in the C locale. refusal() runs parse
 * and an acceptance test, then phrases why a text fails. The formatters write with std::to_chars,
 * so the output never depends on the locale. cutLabel shortens labels by grapheme clusters.
 */
#include "app/preferences/PreferencesRules.h"

#include <QByteArray>
#include <QTextBoundaryFinder>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

namespace quillmark {

namespace {

bool isHorizontalSpace(QChar c) {
    // Besides space and tab, any Unicode space separator counts, such as a no-break space. Line
    // breaks fall in other categories and stay.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Qt switches LC_NUMERIC to the user's locale; the fields read "." whatever it is.
locale_t cLocale() {
    // The C locale is created once, on first use, and kept for the life of the program.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

QString fixed(double value, int decimals) {
    // A fixed-format double can run to over 300 digits before the point, so the buffer is large
    // enough for any finite value.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

}  // namespace

std::optional<QString> PreferencesRules::refusal(const QString& text, bool (*accepted)(double),
                                                 const QString& whatIsAccepted) {
    const QString shown = trimmed(text);
    const auto value = parse(text);
    // Acceptance is tested first, so a valid value with spaces around it gets no word at all.
    if (value && accepted(*value)) return std::nullopt;
    if (shown.isEmpty()) return QStringLiteral("Nothing entered: ") + whatIsAccepted;
    const QString quoted = QStringLiteral("“") + shown + QStringLiteral("”");
    // strtod reads "nan", so a NaN is called not a number rather than out of range.
    if (!value || std::isnan(*value)) return quoted + QStringLiteral(" is not a number: ") + whatIsAccepted;
    return quoted + QStringLiteral(" is out of range: ") + whatIsAccepted;
}

QString PreferencesRules::trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin])) ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

QString PreferencesRules::localeDecimalPoint() { return QString::fromLocal8Bit(nl_langinfo(RADIXCHAR)); }

bool PreferencesRules::usesLocaleDecimalPoint(const QString& text) {
    const QString point = localeDecimalPoint();
    return !point.isEmpty() && point != QLatin1String(".") && text.contains(point);
}

std::optional<double> PreferencesRules::parse(const QString& text) {
    QString rest = trimmed(text);
    if (usesLocaleDecimalPoint(rest)) rest.replace(localeDecimalPoint(), QStringLiteral("."));
    // After trimming, a leading line break may remain. strtod would skip it silently, so it is
    // refused here.
    if (rest.isEmpty() || rest[0].isSpace()) return std::nullopt;
    // Anything outside ASCII cannot be part of a number; it would only be left over.
    for (QChar c : rest)
        if (c.unicode() > 0x7f || c.unicode() == 0) return std::nullopt;
    const QByteArray bytes = rest.toLatin1();
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    // end equal to the start means nothing was read. Otherwise, anything left over is refused, so
    // "2.5x" gives nothing.
    if (end == bytes.constData() || end != bytes.constData() + bytes.size()) return std::nullopt;
    return value;
}

// A whole value gets no decimals and any other value gets two: 2 gives "2", 2.5 gives "2.50".
QString PreferencesRules::fieldText(double value) { return fixed(value, std::fmod(value, 1.0) == 0 ? 0 : 2); }

QString PreferencesRules::wholeText(double value) { return fixed(value, 0); }

QString PreferencesRules::oneDecimalText(double value) { return fixed(value, 1); }

bool PreferencesRules::isAcceptedDuration(double seconds) {
    return seconds >= minimumDurationSeconds && seconds <= maximumDurationSeconds;
}

bool PreferencesRules::isAcceptedStep(double stepDB) {
    return std::isfinite(stepDB) && stepDB > 0 && stepDB <= maximumStepDB;
}

std::optional<QString> PreferencesRules::durationRefusal(const QString& text) {
    return refusal(text, isAcceptedDuration,
                   QStringLiteral("enter %1 to %2 seconds.")
                       .arg(fieldText(minimumDurationSeconds), fieldText(maximumDurationSeconds)));
}

std::optional<QString> PreferencesRules::stepRefusal(const QString& text) {
    return refusal(text, isAcceptedStep,
                   QStringLiteral("enter a step above 0, up to %1.").arg(fieldText(maximumStepDB)));
}

QString PreferencesRules::cutLabel(const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() != -1) {
        // Each boundary ends one grapheme. At the 20th, position() is where that grapheme ends, so
        // left() keeps exactly 20 whole graphemes.
        if (++count == maximumLabelLength) return text.left(graphemes.position());
    }
    return text;
}

}  // namespace quillmark
