/*
 * Shared base of the kit's controls. It keeps the chosen appearance and passes changes to
 * appearanceChanged and the ring. It owns a FocusRing that exists while focus arrived other than
 * by the mouse. It also offers static helpers for press keys, pushing an appearance through a
 * widget tree and reading baselines. ring_ is null whenever no ring is shown.
 */
#include "app/preferences/kit/VellWidget.h"

#include "app/preferences/kit/FocusRing.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>

namespace quillmark {

VellWidget::VellWidget(QWidget* parent) : QWidget(parent) {}

// The control deletes its ring itself; otherwise the ring would outlive the control it outlines.
VellWidget::~VellWidget() { delete ring_; }

bool VellWidget::showsFocusRing() const { return !ring_.isNull(); }

bool VellWidget::isPressKey(const QKeyEvent& event) {
    const int key = event.key();
    const bool pressing = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    // The keypad modifier is allowed, so keypad Enter counts, while Shift+Space, for example, does
    // not.
    return pressing && !(event.modifiers() & ~Qt::KeypadModifier);
}

void VellWidget::setAppearance(HUDAppearance appearance) {
    if (appearance == appearance_) return;
    appearance_ = appearance;
    appearanceChanged();
    if (ring_) ring_->update();
}

// Reaches the root and every descendant that is a kit control, at any depth.
void VellWidget::applyAppearance(QWidget& root, HUDAppearance appearance) {
    if (auto* control = dynamic_cast<VellWidget*>(&root)) control->setAppearance(appearance);
    for (QWidget* child : root.findChildren<QWidget*>()) {
        if (auto* control = dynamic_cast<VellWidget*>(child)) control->setAppearance(appearance);
    }
}

double VellWidget::firstBaselineOf(const QWidget& widget, double height) {
    if (const auto* control = dynamic_cast<const VellWidget*>(&widget)) {
        if (auto baseline = control->firstBaseline()) return *baseline;
    }
    // Falls back to the given height when the widget is not a kit control or has no baseline.
    return height;
}

void VellWidget::appearanceChanged() { update(); }

void VellWidget::focusInEvent(QFocusEvent* event) {
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    // Window activation and popup closing keep the earlier reason. For example, a control focused
    // by Tab shows its ring again when its window comes back.
    case Qt::PopupFocusReason: break;
    // A mouse focus hides the ring; Tab, shortcuts and other reasons show it.
    default: focusCameByKeyboard_ = event->reason() != Qt::MouseFocusReason;
    }
    setFocusRingShown(focusCameByKeyboard_);
    QWidget::focusInEvent(event);
}

void VellWidget::focusOutEvent(QFocusEvent* event) {
    setFocusRingShown(false);
    QWidget::focusOutEvent(event);
}

void VellWidget::setFocusRingShown(bool shown) {
    // Repeated calls neither create a second ring nor delete a missing one.
    if (shown == showsFocusRing()) return;
    if (shown) ring_ = new FocusRing(*this);
    else delete ring_;
}

bool VellWidget::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::ThemeChange:
        // The desktop may have switched between light and dark.
        if (appearance_ == HUDAppearance::system) appearanceChanged();
        if (ring_) ring_->update();
        break;
    default: break;
    }
    return QWidget::event(event);
}

}  // namespace quillmark
