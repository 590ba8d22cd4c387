/*
 * A word-wrapping text widget built from coloured runs in one style, optionally selectable, with
 * mouse selection and copying. Every measurement, paint and hit test lays the text out afresh with
 * layOut(), which joins the runs, upper-cases them if the style asks, colours each run's range and
 * stacks the lines with the style's extra spacing. The selection is a pair of character positions,
 * anchor_ and cursor_, into that shown text. select() is what changes them, besides setRuns(), and
 * it repaints and feeds the selection clipboard.
 */
#include "app/dialogs/TextBlock.h"

#include "app/dialogs/WindowAppearance.h"
#include "app/look/HUDFonts.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quillmark {

namespace {

// Wider than any text of ours: the width at which nothing wraps.
constexpr double kUnwrapped = 100000;

}  // namespace

// Height-for-width is turned on so layouts ask heightForWidth() and give wrapped text the height
// it needs.
TextBlock::TextBlock(Style style, std::vector<Run> runs, QWidget* parent)
    : QWidget(parent), style_(std::move(style)), runs_(std::move(runs)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TextBlock::TextBlock(Style style, const QString& text, HUDTokens::Token colour, QWidget* parent)
    : TextBlock(std::move(style), std::vector<Run>{{text, colour}}, parent) {}

void TextBlock::setRuns(std::vector<Run> runs) {
    runs_ = std::move(runs);
    // Positions in the old text may lie past the end of the new one, so the selection is cleared.
    anchor_ = cursor_ = 0;
    updateGeometry();
    update();
}

// The final point size is scaled by 72 over the logical DPI. At 96 DPI, 13 points becomes 9.75,
// which draws text 13 logical pixels high, the unit the window's sizes use.
QFont TextBlock::resolveFont(const QString& name, double points, const QPaintDevice& device) {
    QFont font;
    if (auto named = HUDFonts::named(name, points)) font = *named;
    else if (name.startsWith(QStringLiteral("JetBrainsMono"))) font = HUDFonts::mono(points, name.endsWith("Medium"));
    else font = HUDFonts::display(points);
    // Sizes are in points of the window's geometry, which are logical pixels here.
    font.setPointSizeF(points * 72.0 / device.logicalDpiY());
    return font;
}

QFont TextBlock::font() const {
    QFont font = resolveFont(style_.fontName, style_.points, *this);
    if (style_.tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style_.tracking);
    return font;
}

QString TextBlock::shownText() const {
    QString text;
    for (const Run& run : runs_) text += run.text;
    return style_.upperCase ? text.toUpper() : text;
}

double TextBlock::layOut(QTextLayout& layout, double width) const {
    const bool dark = WindowAppearance::isDark(*this);
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const Run& run : runs_) {
        // Each run is measured after upper-casing, since toUpper() can change a text's length (one
        // "ß" becomes "SS"), and the ranges must fit the shown text.
        const int length = static_cast<int>((style_.upperCase ? run.text.toUpper() : run.text).size());
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = length;
        range.format.setForeground(HUDTokens::resolve(run.colour, dark));
        formats.append(range);
        start += length;
    }
    // Qt's text layout breaks lines only at line separators, not at newlines.
    layout.setText(shownText().replace(QLatin1Char('\n'), QChar::LineSeparator));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(formats);

    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Spacing goes between lines only: three lines of height 14 with spacing 4 give 14 + 4 +
        // 14 + 4 + 14 = 50.
        if (line.lineNumber() > 0) y += style_.lineSpacing;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

double TextBlock::idealWidth() const {
    QTextLayout layout;
    // At this width only explicit newlines break lines, so the widest line's natural width is the
    // width at which nothing wraps.
    layOut(layout, kUnwrapped);
    double width = 0;
    for (int i = 0; i < layout.lineCount(); ++i) width = std::max(width, layout.lineAt(i).naturalTextWidth());
    return width;
}

double TextBlock::firstBaseline(int width) const {
    QTextLayout layout;
    layOut(layout, width);
    return layout.lineCount() > 0 ? layout.lineAt(0).y() + layout.lineAt(0).ascent() : 0;
}

int TextBlock::heightForWidth(int width) const {
    QTextLayout layout;
    // A width below 1 is raised to 1, and the height is rounded up so no line is clipped.
    return static_cast<int>(std::ceil(layOut(layout, std::max(width, 1))));
}

QSize TextBlock::sizeHint() const {
    const int width = static_cast<int>(std::ceil(idealWidth()));
    return {width, heightForWidth(width)};
}

// A zero minimum lets layouts narrow the block, which then wraps and grows taller through
// heightForWidth().
QSize TextBlock::minimumSizeHint() const { return {0, 0}; }

void TextBlock::paintEvent(QPaintEvent*) {
    QTextLayout layout;
    layOut(layout, width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QList<QTextLayout::FormatRange> selections;
    if (anchor_ != cursor_) {
        const bool dark = WindowAppearance::isDark(*this);
        QTextLayout::FormatRange selection;
        selection.start = std::min(anchor_, cursor_);
        // The selection is drawn with the accent colour behind it and the background colour as its
        // text, over the runs' own colours.
        selection.length = std::abs(cursor_ - anchor_);
        selection.format.setBackground(HUDTokens::resolve(HUDTokens::accent, dark));
        selection.format.setForeground(HUDTokens::resolve(HUDTokens::bg, dark));
        selections.append(selection);
    }
    layout.draw(&painter, QPointF(0, 0), selections);
}

void TextBlock::setSelectable(bool selectable) {
    selectable_ = selectable;
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    // Focus by click only: the window keeps Return and Escape, which this block passes on.
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    // A block made unselectable drops its selection, so no highlight is left that could no longer
    // be changed.
    if (!selectable) select(0, 0);
}

QString TextBlock::selectedText() const {
    const int start = std::min(anchor_, cursor_);
    return shownText().mid(start, std::abs(cursor_ - anchor_));
}

void TextBlock::selectAll() { select(0, static_cast<int>(shownText().size())); }

int TextBlock::positionAt(QPointF point) const {
    QTextLayout layout;
    layOut(layout, width());
    if (layout.lineCount() == 0) return 0;
    // The last line is the fallback, so a point below the text maps into the last line; a point
    // above the first line maps into the first.
    QTextLine line = layout.lineAt(layout.lineCount() - 1);
    for (int i = 0; i < layout.lineCount(); ++i) {
        if (point.y() < layout.lineAt(i).rect().bottom()) {
            line = layout.lineAt(i);
            break;
        }
    }
    return line.xToCursor(point.x());
}

void TextBlock::select(int anchor, int cursor) {
    // An unchanged selection returns early. This spares a repaint and another selection-clipboard
    // write on each mouse move over the same character.
    if (anchor == anchor_ && cursor == cursor_) return;
    anchor_ = anchor;
    cursor_ = cursor;
    update();
    // Linux's other clipboard: what is selected can be pasted with the middle button.
    QClipboard* clipboard = QApplication::clipboard();
    if (anchor_ != cursor_ && clipboard && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void TextBlock::copy() const {
    if (anchor_ == cursor_) return;
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(selectedText());
}

void TextBlock::mousePressEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int position = positionAt(event->position());
    // With Shift held the selection is extended from its existing anchor. A plain press sets an
    // empty selection at the pointer, where a drag then starts.
    if (event->modifiers() & Qt::ShiftModifier) select(anchor_, position);
    else select(position, position);
}

void TextBlock::mouseMoveEvent(QMouseEvent* event) {
    if (!selectable_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    select(anchor_, positionAt(event->position()));
}

void TextBlock::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The word under the pointer; a path without spaces is one word, which is what one wants to copy.
    const QString text = shownText();
    const int position = positionAt(event->position());
    // Words end at whitespace only, so punctuation and slashes stay part of the word.
    int start = position;
    int end = position;
    while (start > 0 && !text.at(start - 1).isSpace()) --start;
    while (end < text.size() && !text.at(end).isSpace()) ++end;
    select(start, end);
}

void TextBlock::keyPressEvent(QKeyEvent* event) {
    // Keys other than Copy and Select All are ignored, so they reach the dialog window, which
    // handles Return and Escape.
    if (selectable_ && event->matches(QKeySequence::Copy)) copy();
    else if (selectable_ && event->matches(QKeySequence::SelectAll)) selectAll();
    else event->ignore();
}

void TextBlock::contextMenuEvent(QContextMenuEvent* event) {
    if (!selectable_) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Copy"), [this] { copy(); });
    copyAction->setEnabled(anchor_ != cursor_);
    menu.addAction(QStringLiteral("Select All"), [this] { selectAll(); });
    menu.exec(event->globalPos());
}

}  // namespace quillmark
