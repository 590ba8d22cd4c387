/*
 * Derives everything the HUD shows from one monitor snapshot, all in the constructor: the title,
 * the main readout (SPL with a compact dB beside it when a positive SPL reference is set,
 * otherwise dB), the level bar's fraction, colour and glow, and the state chips. Mute and dim
 * colour the readout and bar alike through stateColour. Text cut for display is cut on grapheme
 * boundaries.
 */
#include "app/hud/HUDContent.h"

#include "app/look/LevelFormatter.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

QString emDash() { return QStringLiteral("\u2014"); }
QString minusSign() { return QStringLiteral("\u2212"); }
QString minusInfinity() { return QStringLiteral("\u2212\u221E"); }
constexpr double kSilenceDB = -96;
constexpr int kTitleLimit = 20;

bool isTrue(const std::optional<bool>& value) { return value.value_or(false); }

// The first `limit` user-perceived characters, never splitting a surrogate pair or a combined mark.
QString firstCharacters(const QString& text, int limit) {
    // Each toNextBoundary steps one grapheme: with limit 2, "ABC" stops at position 2 and gives
    // "AB", while "A" runs out at count 1 and is returned whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (count < limit && finder.toNextBoundary() != -1) ++count;
    return count < limit ? text : text.left(finder.position());
}

// The start of `text` a chip shows: no more than the chip's limit of characters, nor four times as many
// code units (one character may combine any number of marks), never splitting a surrogate pair.
QString chipText(const QString& text) {
    // Capping code units first bounds the boundary finder's work on a long string; a cut just
    // after a high surrogate drops that unit so the pair stays whole.
    qsizetype units = std::min<qsizetype>(text.size(), qsizetype{HUDContent::chipTextLimit} * 4);
    if (units < text.size() && text.at(units - 1).isHighSurrogate()) --units;
    return firstCharacters(text.first(units), HUDContent::chipTextLimit);
}

QString titleFor(const std::optional<QString>& referenceLabel) {
    // The label is upper-cased before cutting, so the 20-character limit counts the upper-case
    // form.
    if (referenceLabel && !referenceLabel->isEmpty()) return firstCharacters(referenceLabel->toUpper(), kTitleLimit);
    return QStringLiteral("MONITOR");
}

// Red when muted, else amber when dimmed, else `otherwise`.
const HUDTokens::Token& stateColour(const MonitorSnapshot& snapshot, const HUDTokens::Token& otherwise) {
    if (isTrue(snapshot.mute)) return HUDTokens::red;
    if (isTrue(snapshot.dim)) return HUDTokens::amber;
    return otherwise;
}

bool isSPLCase(const MonitorSnapshot& snapshot, double splReferenceAt0dBFS) {
    // Muted without a dB level still takes the SPL path, where splText returns "MUTE" before
    // reading the level.
    return splReferenceAt0dBFS > 0 && (isTrue(snapshot.mute) || snapshot.levelDB.has_value());
}

QString splText(const MonitorSnapshot& snapshot, double splReferenceAt0dBFS) {
    if (isTrue(snapshot.mute)) return QStringLiteral("MUTE");
    const double level = *snapshot.levelDB;
    if (level <= kSilenceDB) return minusInfinity() + QStringLiteral(" SPL");
    // Reference plus dBFS level, rounded: 85 and −20.4 give "65 SPL".
    return QString::asprintf("%.0f SPL", splReferenceAt0dBFS + level);
}

QString compactDBText(const MonitorSnapshot& snapshot) {
    if (!snapshot.levelDB) return emDash();
    const double level = *snapshot.levelDB;
    if (level <= kSilenceDB) return minusInfinity();
    // The sign is written apart so negatives use the true minus and 0 has none; −3.14 reads
    // "−3.1", and 0.04 reads "+0.0" since the sign is taken before rounding.
    const QString sign = level < 0 ? minusSign() : (level > 0 ? QStringLiteral("+") : QString());
    return sign + QString::asprintf("%.1f", std::fabs(level));
}

QString dBText(const MonitorSnapshot& snapshot) {
    if (isTrue(snapshot.mute)) return QStringLiteral("MUTE");
    if (snapshot.levelDB) return QString::fromStdString(LevelFormatter::signedDB(*snapshot.levelDB));
    if (snapshot.levelTapered) {
        // A taper below 0 (or not a number) counts as 0, one of 1 or more as 0 dB.
        const double taper = *snapshot.levelTapered > 0 ? std::min(*snapshot.levelTapered, 1.0) : 0.0;
        // Linear onto −60…0 dB: a taper of 0.5 gives −30.
        return QString::fromStdString(LevelFormatter::signedDB(taper * 60 - 60));
    }
    return emDash();
}

std::optional<double> barFractionOf(const MonitorSnapshot& snapshot) {
    double fraction = 0;
    // A tapered level wins over a dB one; dB maps −60…0 onto 0…1, so −15 dB fills 0.75.
    if (snapshot.levelTapered) fraction = *snapshot.levelTapered;
    else if (snapshot.levelDB) fraction = (*snapshot.levelDB + 60) / 60;
    else return std::nullopt;
    if (fraction >= 1) fraction = 1;
    // Zero, negative or not a number means no bar at all.
    if (!(fraction > 0)) return std::nullopt;
    return fraction;
}

// The first chip's text: mono, a surround mode folded down to stereo, or the mode as reported.
QString modeText(const MonitorSnapshot& snapshot, bool foldsSurround) {
    if (isTrue(snapshot.mono)) return QStringLiteral("MONO");
    if (foldsSurround || !snapshot.surroundMode) return QStringLiteral("STEREO");
    return chipText(QString::fromStdString(*snapshot.surroundMode));
}

}  // namespace

HUDContent::HUDContent(const MonitorSnapshot& snapshot, double splReferenceAt0dBFS,
                       const std::optional<QString>& referenceLabel, const std::optional<QString>& message,
                       HUDAppearance appearance)
    : dark_(HUDTokens::isDark(appearance)), title_(titleFor(referenceLabel)), barFraction_(barFractionOf(snapshot)) {
    if (message && !message->isEmpty()) message_ = message->toUpper();

    readout_.mainColour = resolved(stateColour(snapshot, HUDTokens::fg));
    if (isSPLCase(snapshot, splReferenceAt0dBFS)) {
        readout_.main = splText(snapshot, splReferenceAt0dBFS);
        readout_.secondary = compactDBText(snapshot);
    } else {
        readout_.main = dBText(snapshot);
    }

    barColour_ = resolved(stateColour(snapshot, HUDTokens::green));
    // A muted bar keeps its red colour and fraction but does not glow.
    barGlows_ = barFraction_.has_value() && !isTrue(snapshot.mute);

    // Fold-down counts only for a named mode other than "STEREO".
    const bool foldsSurround = isTrue(snapshot.surroundStereoFoldDown) && snapshot.surroundMode &&
                               !snapshot.surroundMode->empty() && *snapshot.surroundMode != "STEREO";
    // A selection of 0 or below reads plain "ALT"; 2 reads "ALT 2".
    const bool altActive = snapshot.altMonSelection && *snapshot.altMonSelection >= 1;
    const QString altText =
        altActive ? QStringLiteral("ALT ") + QString::number(*snapshot.altMonSelection) : QStringLiteral("ALT");
    chips_ = {
        {modeText(snapshot, foldsSurround), isTrue(snapshot.mono) || foldsSurround, resolved(HUDTokens::accent)},
        {QStringLiteral("DIM"), isTrue(snapshot.dim), resolved(HUDTokens::amber)},
        {QStringLiteral("MUTE"), isTrue(snapshot.mute), resolved(HUDTokens::red)},
        {altText, altActive, resolved(HUDTokens::accent)},
    };
    // TALK is appended as a fifth chip only while talkback is on; the four above always appear, in
    // that order.
    if (isTrue(snapshot.talkback)) chips_.push_back({QStringLiteral("TALK"), true, resolved(HUDTokens::accent)});
}

}  // namespace quillmark
