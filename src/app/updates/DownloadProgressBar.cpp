/*
 * Paints a fixed-height progress track. setProgress stores non-negative counts and schedules a
 * repaint. paintEvent then fills the share of the inner rectangle that fraction() gives and draws
 * the border over it.
 */
#include "app/updates/DownloadProgressBar.h"

#include "app/dialogs/WindowAppearance.h"
#include "app/look/HUDTokens.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmark {

DownloadProgressBar::DownloadProgressBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(barHeight);
}

void DownloadProgressBar::setProgress(std::int64_t received, std::int64_t total) {
    // Negative inputs are clamped to 0, so a negative total reads as unknown and leaves the track
    // empty.
    received_ = std::max<std::int64_t>(received, 0);
    total_ = std::max<std::int64_t>(total, 0);
    update();
}

double DownloadProgressBar::fraction() const {
    if (total_ == 0) return 0;
    // The clamp keeps an overrun inside the track: 12 received of 10 gives 1.0.
    return std::clamp(static_cast<double>(received_) / static_cast<double>(total_), 0.0, 1.0);
}

void DownloadProgressBar::paintEvent(QPaintEvent*) {
    const bool dark = WindowAppearance::isDark(*this);
    QPainter painter(this);
    painter.fillRect(rect(), HUDTokens::resolve(HUDTokens::bgRecessed, dark));
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    // The fill is rounded to whole pixels: in a 200-pixel bar the inside is 198 wide, and 0.5
    // fills 99 of them.
    const int filled = static_cast<int>(std::lround(fraction() * inside.width()));
    if (filled > 0)
        painter.fillRect(QRect(inside.topLeft(), QSize(filled, inside.height())),
                         HUDTokens::resolve(HUDTokens::accent, dark));
    // The border sits inside the bounds, over the fill's edge.
    painter.setPen(QPen(HUDTokens::resolve(HUDTokens::border, dark), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset lands the 1-pixel pen on the outermost pixels instead of straddling the
    // edge.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace quillmark
