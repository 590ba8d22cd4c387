/*
 * Paints the heads-up display from a HUDContent that is rebuilt from the view's stored state on
 * every query, so painting and the public accessors always agree. The setters only store state and
 * schedule a repaint; paintEvent fills the background and border, then draws either the message or
 * the title, readouts, bar and chip row. The chip row is fitted in stages: it first narrows the
 * gaps, then shrinks every chip down to chipScaleFloor, and only then shortens texts with an
 * ellipsis. The fitted row is cached in the mutable fittedFor_/fitted_ pair. The message font
 * shrinks step by step in the same measure-and-retry way.
 */
#include "app/hud/HUDView.h"

#include "app/look/HUDFonts.h"
#include "app/look/HUDTokens.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <iterator>
#include <numeric>

namespace quillmark {

namespace {

// The widest gap between chips, in points before scaling by s; fitChipRow never spaces chips
// further apart than 8 × s.
constexpr double kChipSpacing = 8;
// Each fitting step lowers the chip scale by this much; the last step is clamped to chipScaleFloor
// by std::max, so the loop always ends.
constexpr double kChipScaleStep = 0.05;

// A 1-point outline just inside `rect`, with square corners: four bands filled without overlapping,
// which the raster engine draws far faster than a stroked path.
void strokeInside(QPainter& painter, const QRectF& rect, const QColor& colour) {
    // The left and right bands run between the top and bottom rows; a 10-point rect gives 8. The
    // max keeps rects under 2 high from getting a negative height.
    const qreal side = std::max<qreal>(0, rect.height() - 2);
    // QRectF::bottom() is top + height, so bottom() - 1 is the last row inside the rect.
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1), colour);
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), colour);
    painter.fillRect(QRectF(rect.left(), rect.top() + 1, 1, side), colour);
    painter.fillRect(QRectF(rect.right() - 1, rect.top() + 1, 1, side), colour);
}

// Font sizes here are in points of the view's geometry, which are logical pixels on this platform.
QFont sizedFor(QFont font, double pixels, const QPaintDevice& device) {
    // At 96 logical dpi, 16 pixels become 12 points, so the font's pixel size on `device` equals
    // `pixels`.
    font.setPointSizeF(pixels * 72.0 / device.logicalDpiY());
    return font;
}

QFont withKerning(QFont font, double kerning) {
    // Absolute spacing adds `kerning` to every character's advance, so callers scale it together
    // with the size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

// Text drawn with the top-left of its line box at `topLeft`.
void drawTextAt(QPainter& painter, const QFont& font, const QColor& colour, const QPointF& topLeft,
                const QString& text) {
    painter.setFont(font);
    painter.setPen(colour);
    // Metrics are taken for the painter's device so the ascent matches the resolution the text is
    // drawn at.
    const QFontMetricsF metrics(font, painter.device());
    // drawText takes a baseline; adding the ascent turns the requested top-left into that
    // baseline.
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

std::vector<double> advancesOf(const std::vector<QString>& texts, const QFontMetricsF& metrics) {
    std::vector<double> advances;
    for (const QString& text : texts) advances.push_back(metrics.horizontalAdvance(text));
    return advances;
}

double sum(const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); }

// The longest start of `text` that fits `room` with an ellipsis after it, never splitting a character.
// A longer start is no narrower (kerning aside), so halving finds it in a few measurements; any start it
// returns was measured to fit.
QString shortened(const QString& text, const QFontMetricsF& metrics, double room) {
    const QString ellipsis = QStringLiteral("\u2026");
    std::vector<qsizetype> cuts;  // between characters, the text's two ends left out
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1 && finder.position() < text.size()) cuts.push_back(finder.position());
    const auto fits = [&](qsizetype cut) { return metrics.horizontalAdvance(text.left(cut) + ellipsis) <= room; };
    // partition_point bisects the cuts, relying on every fitting cut coming before every cut that
    // is too wide.
    const auto firstTooWide = std::partition_point(cuts.begin(), cuts.end(), fits);
    // If not even the first character plus an ellipsis fits, only the ellipsis is returned;
    // otherwise the last fitting cut is kept.
    return firstTooWide == cuts.begin() ? ellipsis : text.left(*std::prev(firstTooWide)) + ellipsis;
}

// Shortens the widest of `texts` (cut from its whole text in `originals`) with an ellipsis, again and
// again, until all of them together are no wider than `room` or nothing gets shorter. `advances`
// follow the texts.
void shortenToFit(std::vector<QString>& texts, std::vector<double>& advances, const std::vector<QString>& originals,
                  const QFontMetricsF& metrics, double room) {
    for (;;) {
        // For example, with room 100 and advances 60 and 50, the excess is 10, so the 60-wide text
        // is given a target of 50.
        const double excess = sum(advances) - room;
        if (excess <= 0 || advances.empty()) return;
        const auto index =
            static_cast<std::size_t>(std::max_element(advances.begin(), advances.end()) - advances.begin());
        // Cutting from the original text, not the shortened one, keeps the ellipses from piling up
        // over repeated passes.
        const QString shorter = shortened(originals[index], metrics, advances[index] - excess);
        const double advance = metrics.horizontalAdvance(shorter);
        // If the widest text stops getting narrower, for instance when it is already just an
        // ellipsis, the loop gives up rather than spinning.
        if (advance >= advances[index]) return;
        texts[index] = shorter;
        advances[index] = advance;
    }
}

}  // namespace

HUDView::HUDView(QWidget* parent) : QWidget(parent), lastEvent_(MonitorEvent::level) {
    // paintEvent fills the whole rect itself, so Qt can skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(baseSize);
}

void HUDView::update(const MonitorSnapshot& snapshot, const MonitorEvent& event, double splReferenceAt0dBFS,
                     const std::optional<QString>& referenceLabel) {
    snapshot_ = snapshot;
    lastEvent_ = event;
    splReferenceAt0dBFS_ = splReferenceAt0dBFS;
    referenceLabel_ = referenceLabel;
    // A new state ends any message; setMessage(std::nullopt) is the other way to clear one.
    message_.reset();
    QWidget::update();
}

void HUDView::setMessage(const std::optional<QString>& message) {
    message_ = message;
    QWidget::update();
}

void HUDView::setSize(HUDSize size) {
    size_ = size;
    QWidget::update();
}

void HUDView::setAppearance(HUDAppearance appearance) {
    appearance_ = appearance;
    QWidget::update();
}

double HUDView::scaleFor(HUDSize size) {
    static constexpr std::array<double, 3> scales{1.0, 1.2, 1.4};
    // Indexed by the size's numeric value; at() throws std::out_of_range for any value past the
    // third.
    return scales.at(static_cast<std::size_t>(size));
}

// MARK: decisions

HUDContent HUDView::content() const {
    // Nothing here is cached: every accessor below and every paint builds the content anew from
    // the current state.
    return HUDContent(snapshot_, splReferenceAt0dBFS_, referenceLabel_, message_, appearance_);
}

bool HUDView::showsMessage() const { return content().showsMessage(); }

QString HUDView::titleText() const { return content().titleText(); }

HUDView::Readout HUDView::readout() const { return content().readout(); }

std::optional<double> HUDView::barFraction() const { return content().barFraction(); }

QColor HUDView::barColour() const { return content().barColour(); }

bool HUDView::hasGlowTip() const {
    const HUDContent shown = content();
    if (!shown.barGlows()) return false;
    // This mirrors paintBar's inner bar width. At s = 1, a width of 240 and a fraction of 0.01,
    // (240 − 24 − 2) × 0.01 = 2.14 > 2, so the tip shows.
    const double barWidth = std::max(0.0, (width() - 24 * scale() - 2) * *shown.barFraction());
    return barWidth > 2;
}

std::vector<HUDView::Chip> HUDView::chips() const { return content().chips(); }

QString HUDView::messageText() const { return content().messageText(); }

double HUDView::messageFontSize() const { return messageFontSizeFor(messageText()); }

// Shrinks in steps of 0.5 × s from 15 × s while too wide, never below 8 × s.
double HUDView::messageFontSizeFor(const QString& text) const {
    const double s = scale();
    const double available = width() - 24 * s;
    double size = 15 * s;
    const auto measure = [&](double points) {
        // Measured with the same display font and 0.6 × s kerning that paintMessage draws with, so
        // the chosen size fits when drawn.
        return QFontMetricsF(sizedFor(displayFont(points, 0.6 * s), points, *this), this).horizontalAdvance(text);
    };
    while (measure(size) > available && size > 8 * s) size = std::max(size - 0.5 * s, 8 * s);
    return size;
}

// MARK: fonts

QFont HUDView::displayFont(double size, double kerning) const { return withKerning(HUDFonts::display(size), kerning); }

QFont HUDView::mainReadoutFont() const { return HUDFonts::mono(16 * scale(), true); }

QFont HUDView::secondaryReadoutFont() const { return HUDFonts::mono(11 * scale(), false); }

QFont HUDView::chipFont(double chipScale) const {
    // Kerning scales with the chip scale, so shrunken chips keep their letter spacing in
    // proportion.
    return displayFont(10 * scale() * chipScale, 0.8 * scale() * chipScale);
}

// MARK: chip row

QRectF HUDView::chipRowRect() const {
    const double s = scale();
    // A 12 × s margin on each side; at s = 1 and a width of 240 the row is 216 wide.
    return QRectF(12 * s, 52 * s, width() - 24 * s, 14 * s);
}

HUDView::ChipRow HUDView::chipRow() const { return chipRowFor(chips(), *this); }

// Fitting measures the texts at several sizes; most repaints change only the level, so the last fit
// is kept while the texts, the size, the width, the face and the device's resolution stay the same.
HUDView::ChipRow HUDView::chipRowFor(const std::vector<Chip>& all, const QPaintDevice& device) const {
    // The font key changes when the display face changes, which forces a refit.
    ChipRowFit fit{{}, scale(), width(), device.logicalDpiY(), chipFont(1).key()};
    for (const Chip& chip : all) fit.texts.push_back(chip.text);
    if (fittedFor_ != fit) {
        fitted_ = fitChipRow(all, fit.texts, device);
        fittedFor_ = fit;
    }
    ChipRow row = fitted_;
    // Active state and colours can change on every repaint without changing the layout, so they
    // are copied fresh into the cached row; equal texts mean the cached row has one entry per
    // chip.
    for (std::size_t i = 0; i < all.size(); ++i) row.chips[i].chip = all[i];
    return row;
}

// The display face is not always the one the row was designed for; a wider stand-in would push the
// last chip past the panel's edge.
HUDView::ChipRow HUDView::fitChipRow(const std::vector<Chip>& all, std::vector<QString> texts,
                                     const QPaintDevice& device) const {
    const double s = scale();
    const auto count = static_cast<double>(texts.size());
    const double gaps = std::max(0.0, count - 1);
    const double tightest = minimumChipSpacing * s;

    ChipRow result;
    result.row = chipRowRect();
    // The width left for the texts at a chip scale, with the chips closed up.
    const auto textRoom = [&](double chipScale) {
        // Each chip has 10 × s × chipScale of padding around its text. At s = 1 with 216 points
        // and 4 chips: 216 − 40 − 3 × 4 = 164.
        return result.row.width() - count * 10 * s * chipScale - gaps * tightest;
    };
    QFontMetricsF metrics = chipMetrics(1, device);
    std::vector<double> advances = advancesOf(texts, metrics);
    while (sum(advances) > textRoom(result.chipScale) && result.chipScale > chipScaleFloor) {
        result.chipScale = std::max(result.chipScale - kChipScaleStep, chipScaleFloor);
        metrics = chipMetrics(result.chipScale, device);
        advances = advancesOf(texts, metrics);
    }
    // The unshortened texts are kept so shortenToFit always cuts from the whole text.
    const std::vector<QString> whole = texts;
    shortenToFit(texts, advances, whole, metrics, textRoom(result.chipScale));

    // Full-size chips close up only as far as they must.
    const double spare = textRoom(1) - sum(advances);
    if (result.chipScale < 1) result.spacing = tightest;
    else result.spacing = gaps > 0 ? std::min(tightest + spare / gaps, kChipSpacing * s) : kChipSpacing * s;
    placeChips(result, all, texts, advances);
    return result;
}

// Left to right from the row's left edge, each chip centred on the row's height.
void HUDView::placeChips(ChipRow& row, const std::vector<Chip>& chips, const std::vector<QString>& texts,
                         const std::vector<double>& advances) const {
    const double s = scale();
    const double height = 14 * s * row.chipScale;
    // The chip is centred on the row's height: at chipScale 0.7 and s = 1 it is 9.8 high, starting
    // 2.1 below the row's top.
    const double top = row.row.top() + (row.row.height() - height) / 2;
    double x = row.row.left();
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const double chipWidth = 10 * s * row.chipScale + advances[i];
        row.chips.push_back({chips[i], texts[i], QRectF(x, top, chipWidth, height)});
        x += chipWidth + row.spacing;
    }
}

QFontMetricsF HUDView::chipMetrics(double chipScale, const QPaintDevice& device) const {
    // This uses the same sizing as paintChip, so the measured advances match the drawn widths.
    return QFontMetricsF(sizedFor(chipFont(chipScale), 10 * scale() * chipScale, device), &device);
}

// MARK: painting

void HUDView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds = rect();
    const HUDContent shown = content();
    // The border is stroked over the filled background, inside the widget's bounds.
    painter.fillRect(bounds, shown.resolved(HUDTokens::bg));
    strokeInside(painter, bounds, shown.resolved(HUDTokens::border));
    if (shown.showsMessage()) paintMessage(painter, shown);
    else paintState(painter, shown);
}

void HUDView::paintTitle(QPainter& painter, const QString& text) const {
    const double s = scale();
    drawTextAt(painter, sizedFor(displayFont(11 * s, 0.88 * s), 11 * s, *painter.device()), resolved(HUDTokens::fgMid),
               QPointF(12 * s, 10 * s), text);
}

void HUDView::paintState(QPainter& painter, const HUDContent& content) const {
    const double s = scale();
    const double w = width();
    paintTitle(painter, content.titleText());
    paintReadouts(painter, content.readout());
    // The same width formula as hasGlowTip, which has to agree with it.
    paintBar(painter, QRectF(12 * s, 32 * s, w - 24 * s, 10 * s), content);
    paintChips(painter, content.chips());
}

void HUDView::paintReadouts(QPainter& painter, const Readout& values) const {
    const double s = scale();
    const double right = width() - 12 * s;
    const QFont main = sizedFor(mainReadoutFont(), 16 * s, *painter.device());
    const double mainWidth = QFontMetricsF(main, painter.device()).horizontalAdvance(values.main);
    // The main readout is right-aligned 12 × s from the right edge.
    drawTextAt(painter, main, values.mainColour, QPointF(right - mainWidth, 8 * s), values.main);
    if (!values.secondary) return;
    const QFont secondary = sizedFor(secondaryReadoutFont(), 11 * s, *painter.device());
    // The secondary text ends 8 × s left of the main readout.
    const double secondaryRight = right - mainWidth - 8 * s;
    const double secondaryWidth = QFontMetricsF(secondary, painter.device()).horizontalAdvance(*values.secondary);
    drawTextAt(painter, secondary, resolved(HUDTokens::fgMid), QPointF(secondaryRight - secondaryWidth, 10 * s),
               *values.secondary);
}

void HUDView::paintBar(QPainter& painter, const QRectF& rect, const HUDContent& content) const {
    painter.fillRect(rect, resolved(HUDTokens::bgRaised));
    strokeInside(painter, rect, resolved(HUDTokens::border));
    const auto fraction = content.barFraction();
    if (!fraction) return;
    // The filled bar sits 1 point inside the border; at s = 1, width 240 and fraction 0.5, it is
    // (216 − 2) × 0.5 = 107 wide.
    const QRectF bar(rect.left() + 1, rect.top() + 1, std::max(0.0, (rect.width() - 2) * *fraction), rect.height() - 2);
    painter.fillRect(bar, content.barColour());
    if (!content.barGlows() || bar.width() <= 2) return;
    const QColor green = resolved(HUDTokens::green);
    QColor glow = green;
    glow.setAlphaF(0.4f);
    // The tip is the bar's last 1-point column, drawn solid green on top of a 40 % alpha glow.
    const QRectF tip(bar.right() - 1, bar.top(), 1, bar.height());
    // save/restore keeps any painter state changed by glow_.paint from carrying over to the chips.
    painter.save();
    glow_.paint(painter, tip, 6 * scale(), glow);
    painter.fillRect(tip, green);
    painter.restore();
}

void HUDView::paintChips(QPainter& painter, const std::vector<Chip>& chips) const {
    const ChipRow row = chipRowFor(chips, *painter.device());
    for (const PlacedChip& placed : row.chips) paintChip(painter, placed, row.chipScale);
}

void HUDView::paintChip(QPainter& painter, const PlacedChip& placed, double chipScale) const {
    const double s = scale();
    const QFont font = sizedFor(chipFont(chipScale), 10 * s * chipScale, *painter.device());
    const QFontMetricsF metrics(font, painter.device());
    // Recovers the text advance that placeChips added to the padding, so the text is centred in
    // its box.
    const double textWidth = placed.box.width() - 10 * s * chipScale;
    const Chip& chip = placed.chip;
    const QRectF& box = placed.box;
    QColor fill = chip.active ? chip.colour : resolved(HUDTokens::bgRaised);
    // An active chip is filled with its own colour at 12 % alpha and outlined and lettered in full
    // colour; an inactive one uses the raised, border and muted tokens.
    if (chip.active) fill.setAlphaF(0.12f);
    const QColor line = chip.active ? chip.colour : resolved(HUDTokens::border);
    const QColor text = chip.active ? chip.colour : resolved(HUDTokens::fgMuted);
    painter.fillRect(box, fill);
    strokeInside(painter, box, line);
    // The text is centred on the box; the 0.5 nudges it down half a point.
    const QPointF textTopLeft(box.center().x() - textWidth / 2, box.center().y() - metrics.height() / 2 + 0.5);
    drawTextAt(painter, font, text, textTopLeft, placed.text);
}

void HUDView::paintMessage(QPainter& painter, const HUDContent& content) const {
    const double s = scale();
    // A message replaces the state's title with this fixed one.
    paintTitle(painter, QStringLiteral("MONITOR"));
    const QString text = content.messageText();
    const double size = messageFontSizeFor(text);
    const QFont font = sizedFor(displayFont(size, 0.6 * s), size, *painter.device());
    const QFontMetricsF metrics(font, painter.device());
    const double textWidth = metrics.horizontalAdvance(text);
    // The message is centred horizontally, with its line box centred 50 × s from the top.
    drawTextAt(painter, font, resolved(HUDTokens::amber),
               QPointF(width() / 2.0 - textWidth / 2, 50 * s - metrics.height() / 2), text);
}

}  // namespace quillmark
