/*
 * Draws and drives the kit's flat button. Colours come from the primary flag and the enabled state
 * through resolved theme tokens, and the size comes from the upper-cased title's advance plus
 * padding. paintEvent fills the background, draws the inside border and centres the elided title
 * on the same baseline that firstBaseline reports. A left press is remembered only while the
 * button is enabled, and the matching release calls action only if the pointer is still inside and
 * the button is still enabled. Each key-down of Space, Return or Enter calls action once.
 */
#include "app/preferences/kit/VellButton.h"

#include "app/look/FlatBorder.h"
#include "app/preferences/kit/KitLook.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quillmark {

namespace {

// One font serves sizeHint, firstBaseline and paintEvent, so the measured width and baseline match
// what is drawn.
QFont titleFont() { return KitLook::displayFont(11, 0.44); }

}  // namespace

VellButton::VellButton(const QString& title, bool isPrimary, QWidget* parent)
    : VellWidget(parent), title_(title), isPrimary_(isPrimary) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void VellButton::setTitle(const QString& title) {
    title_ = title;
    // sizeHint depends on the title's width, so the layout must be told; without this it keeps the
    // old width.
    updateGeometry();
    update();
}

QString VellButton::shownTitle() const { return KitLook::upperCased(title_); }

void VellButton::setPrimary(bool isPrimary) {
    isPrimary_ = isPrimary;
    update();
}

QColor VellButton::textColour() const {
    if (!isEnabled()) return resolved(HUDTokens::fgMuted);
    return resolved(isPrimary_ ? HUDTokens::bg : HUDTokens::fg);
}

QColor VellButton::backgroundColour() const { return resolved(isPrimary_ ? HUDTokens::accent : HUDTokens::bgHeader); }

QColor VellButton::borderColour() const { return resolved(isPrimary_ ? HUDTokens::accent : HUDTokens::border); }

QSize VellButton::sizeHint() const {
    const double text = QFontMetricsF(titleFont()).horizontalAdvance(shownTitle());
    // For example, a title advance of 53.4 gives ceil(53.4 + 20) = 74 points wide by 24 high.
    return QSize(static_cast<int>(std::ceil(text + 2 * horizontalPadding)), static_cast<int>(height));
}

std::optional<double> VellButton::firstBaseline() const {
    const QFontMetricsF metrics(titleFont());
    // For example, with a font height of 14 and an ascent of 11, the baseline is (24 − 14) / 2 +
    // 11 = 16.
    return (height - metrics.height()) / 2 + metrics.ascent();
}

void VellButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    painter.fillRect(bounds, backgroundColour());
    FlatBorder::drawInside(painter, bounds, borderColour());
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const QString text =
        metrics.elidedText(shownTitle(), Qt::ElideRight, std::max(0.0, bounds.width() - 2 * horizontalPadding) + 0.5);
    // Centres the text that is actually drawn, which is narrower than the full title once elided.
    const double x = (bounds.width() - metrics.horizontalAdvance(text)) / 2;
    painter.setFont(font);
    painter.setPen(textColour());
    painter.drawText(QPointF(x, *firstBaseline()), text);
}

void VellButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A press begun before a disable/enable change cannot complete as a click after it.
        pressed_ = false;
        update();
    }
    VellWidget::changeEvent(event);
}

void VellButton::mousePressEvent(QMouseEvent* event) {
    // Ignoring the event passes other buttons' clicks on to the parent.
    if (event->button() != Qt::LeftButton) return event->ignore();
    // A press while disabled records false, so its release never clicks.
    pressed_ = isEnabled();
}

void VellButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    const bool click = pressed_ && isEnabled() && rect().contains(event->position().toPoint());
    // Cleared before action runs, so the next press starts fresh whatever action does.
    pressed_ = false;
    if (click && action) action();
}

void VellButton::keyPressEvent(QKeyEvent* event) {
    // Other keys, Tab among them, go on to the base class.
    if (!isPressKey(*event)) return VellWidget::keyPressEvent(event);
    // Holding the key down presses once.
    if (!event->isAutoRepeat() && isEnabled() && action) action();
}

}  // namespace quillmark
