/*
 * Draws the checkbox's box and tick, fading them through a QVariantAnimation from the look last
 * shown (0 off, 1 on) to the new value. shownOnness reads the animation while it runs and the
 * stored value otherwise. Clicks and Space never change the value themselves: toggle hands the
 * opposite to onWrite with animateNextChange_ set. If the caller calls setOn from within onWrite,
 * the change fades. A setOn at any other time stops any fade and shows the new value at once.
 */
#include "app/preferences/kit/VellCheckbox.h"

#include "app/look/FlatBorder.h"
#include "app/preferences/kit/KitLook.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace quillmark {

namespace {

// Blends each colour channel linearly: amount 0 gives `from`, 1 gives `to`, and 0.5 between black
// and white gives mid grey. The result is opaque.
QColor mixed(const QColor& from, const QColor& to, double amount) {
    auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF())),
                            static_cast<float>(mix(from.greenF(), to.greenF())),
                            static_cast<float>(mix(from.blueF(), to.blueF())));
}

// Takes a copy, so the caller's colour keeps its alpha.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

}  // namespace

VellCheckbox::VellCheckbox(bool isOn, QWidget* parent)
    : VellWidget(parent), isOn_(isOn), animation_(new QVariantAnimation(this)) {
    // The whole 24-point square takes clicks, not just the box.
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    setFocusPolicy(Qt::StrongFocus);
    animation_->setDuration(animationMilliseconds);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // Repaints on every animation frame.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void VellCheckbox::setOn(bool isOn) {
    // An unchanged value returns early, so a running fade is not restarted.
    if (isOn == isOn_) return;
    // Read before isOn_ changes, so a reversal mid-fade starts from what is shown. For example,
    // switching off at 0.6 fades from 0.6 to 0.
    const double from = shownOnness();
    isOn_ = isOn;
    // Stopping first means an outside set during a fade ends it and shows the new value at once.
    animation_->stop();
    if (animateNextChange_) {
        animation_->setStartValue(from);
        animation_->setEndValue(isOn ? 1.0 : 0.0);
        animation_->start();
    }
    update();
}

QRectF VellCheckbox::boxRect() {
    // (24 − 14) / 2 = 5, so the box is (5, 5, 14, 14).
    const double inset = (side - boxSide) / 2;
    return QRectF(inset, inset, boxSide, boxSide);
}

bool VellCheckbox::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

QSize VellCheckbox::sizeHint() const { return QSize(static_cast<int>(side), static_cast<int>(side)); }

double VellCheckbox::shownOnness() const {
    if (isAnimating()) return animation_->currentValue().toDouble();
    return isOn_ ? 1.0 : 0.0;
}

void VellCheckbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = boxRect();
    const double onness = shownOnness();
    const QColor accent = resolved(HUDTokens::accent);
    // Fill alpha follows the on-ness; at 0 nothing is filled.
    if (onness > 0) painter.fillRect(box, withAlpha(accent, onness));
    // The border moves from the border colour to the accent as the on-ness grows.
    FlatBorder::drawInside(painter, box, mixed(resolved(HUDTokens::border), accent, onness));
    if (onness <= 0) return;

    QPainterPath check;
    // Tick points are offsets within the 14-point box.
    check.moveTo(box.topLeft() + QPointF(3.2, 7.2));
    check.lineTo(box.topLeft() + QPointF(5.9, 9.9));
    check.lineTo(box.topLeft() + QPointF(10.6, 4.1));
    painter.setRenderHint(QPainter::Antialiasing);
    // A 2-point round-capped stroke in the background colour, faded with the box.
    painter.setPen(QPen(withAlpha(resolved(HUDTokens::bg), onness), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

void VellCheckbox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    pressed_ = true;
}

void VellCheckbox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // Releasing outside the widget cancels the click.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) toggle();
}

void VellCheckbox::keyPressEvent(QKeyEvent* event) {
    // Only a bare Space toggles; Return, Enter and modified keys go on to the base class.
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) return VellWidget::keyPressEvent(event);
    // Holding the key down toggles once.
    if (!event->isAutoRepeat()) toggle();
}

void VellCheckbox::toggle() {
    // Without onWrite a click does nothing, and the value stays.
    if (!onWrite) return;
    // The flag is true only while onWrite runs, so only a setOn made synchronously inside it
    // animates.
    animateNextChange_ = true;
    onWrite(!isOn_);
    animateNextChange_ = false;
}

}  // namespace quillmark
