/*
 * Draws an accent ring around a widget's focus rectangle as a separate widget that takes no mouse
 * events and no focus. The ring is parented to a higher ancestor found by hostFor, so it can reach
 * past the target's own edges. Event filters on the target and on each ancestor below that host
 * rerun follow on a move, resize or layout request. follow then maps the focus rectangle into the
 * host and grows it outward.
 */
#include "app/preferences/kit/FocusRing.h"

#include "app/preferences/kit/VellWidget.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

namespace quillmark {

FocusRing::FocusRing(VellWidget& target) : QWidget(&hostFor(target)), target_(target) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The target and every ancestor below the ring's parent; a filter goes with the ring.
    for (QWidget* widget = &target; widget && widget != parentWidget(); widget = widget->parentWidget())
        widget->installEventFilter(this);
    follow();
    raise();
    show();
}

QWidget& FocusRing::hostFor(QWidget& target) {
    QWidget* host = target.parentWidget() ? target.parentWidget() : &target;
    // The climb stops at a window, or before stepping onto a scroll area's viewport, so the ring
    // stays inside the scrolled content.
    while (!host->isWindow() && host->parentWidget()) {
        QWidget* above = host->parentWidget();
        const auto* area = qobject_cast<QAbstractScrollArea*>(above->parentWidget());
        if (area && area->viewport() == above) break;
        host = above;
    }
    return *host;
}

void FocusRing::follow() {
    const QRectF focus = target_.focusRect();
    const QPointF topLeft = target_.mapTo(parentWidget(), focus.topLeft());
    const int outset = gap + thickness;
    // The rectangle grows by gap plus thickness on every side. With a focus rectangle at (10, 10)
    // sized 100×20 and an outset of 3, the ring's geometry becomes (7, 7) sized 106×26.
    setGeometry(QRectF(topLeft, focus.size()).toAlignedRect().adjusted(-outset, -outset, outset, outset));
    update();
}

bool FocusRing::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest: follow(); break;
    default: break;
    }
    return false;
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor accent = target_.resolved(HUDTokens::accent);
    const QRect outer = rect();
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), thickness), accent);
    // QRect's bottom and right are one less than top + height and left + width, hence the +1 on
    // the bottom and right strips.
    painter.fillRect(QRect(outer.left(), outer.bottom() - thickness + 1, outer.width(), thickness), accent);
    painter.fillRect(QRect(outer.left(), outer.top(), thickness, outer.height()), accent);
    painter.fillRect(QRect(outer.right() - thickness + 1, outer.top(), thickness, outer.height()), accent);
}

}  // namespace quillmark
