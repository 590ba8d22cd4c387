/*
 * Draws and handles a row of equal-width cells whose selection is a vector of flags, one per
 * title. setCells replaces everything without a fade. setSelectedCells fades only when it runs
 * inside clickCell, which sets animateNextChange_ around the subclass's cellClicked. A single
 * animation runs from 0 to 1 as shared progress, and each cell blends from its value in
 * animatedFrom_ to its target. Clicks need press and release on the same cell. Left and Right step
 * from the first selected cell. Titles shrink to at most 0.8 before they are elided.
 */
#include "app/preferences/kit/VellSegmentedBase.h"

#include "app/look/FlatBorder.h"
#include "app/preferences/kit/KitLook.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// For example, two titles of advance 30 and 50 ask for (30 + 16) + (50 + 16) = 112 points.
constexpr double kNaturalPadding = 8;  // either side of a title, for the width the control asks for

// One font serves sizeHint, firstBaseline, textScale and painting, so the measured widths match
// the drawn text.
QFont titleFont() { return KitLook::displayFont(11, 0.44); }

QColor mixed(const QColor& from, const QColor& to, double amount) {
    auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF())),
                            static_cast<float>(mix(from.greenF(), to.greenF())),
                            static_cast<float>(mix(from.blueF(), to.blueF())));
}

}  // namespace

// Start and end are fixed here; setSelectedCells only restarts the animation and sets the per-cell
// starting points.
VellSegmentedBase::VellSegmentedBase(QWidget* parent) : VellWidget(parent), animation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    animation_->setDuration(animationMilliseconds);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void VellSegmentedBase::setCells(const QStringList& titles, const std::vector<bool>& selected) {
    // Any running fade ends, so the new cells show at once.
    animation_->stop();
    titles_ = titles;
    selected_ = selected;
    // Pads or cuts the flags to the title count. For example, three titles with {true} give {true,
    // false, false}, and five flags are cut to three.
    selected_.resize(titles_.size(), false);
    updateGeometry();
    update();
}

void VellSegmentedBase::setSelectedCells(const std::vector<bool>& selected) {
    std::vector<bool> next = selected;
    // Normalised like setCells so that the comparison with selected_ is like for like.
    next.resize(titles_.size(), false);
    // No change means no repaint and no restarted fade.
    if (next == selected_) return;
    std::vector<double> from;
    // Taken before the change, so a fade interrupted midway continues from what is shown.
    for (int i = 0; i < cellCount(); ++i) from.push_back(shownSelection(i));
    animation_->stop();
    selected_ = std::move(next);
    if (animateNextChange_) {
        // Replaced only when fading; otherwise shownSelection ignores it because the animation is
        // stopped.
        animatedFrom_ = std::move(from);
        animation_->start();
    }
    update();
}

QRectF VellSegmentedBase::cellRect(int index) const {
    const int count = cellCount();
    if (index < 0 || index >= count) return {};
    // Whole points, so that dividers land on pixels; the cells differ by at most one point.
    const double left = std::round(index * width() / static_cast<double>(count));
    const double right = std::round((index + 1) * width() / static_cast<double>(count));
    // Uses the class's fixed 24-point height, not the widget's.
    return QRectF(left, 0, right - left, height);
}

QString VellSegmentedBase::shownTitle(int index) const {
    if (index < 0 || index >= cellCount()) return {};
    return KitLook::upperCased(titles_[index]);
}

bool VellSegmentedBase::isCellSelected(int index) const {
    return index >= 0 && index < cellCount() && selected_[static_cast<std::size_t>(index)];
}

int VellSegmentedBase::cellAt(const QPointF& point) const {
    if (!rect().contains(point.toPoint())) return -1;
    for (int i = 0; i < cellCount(); ++i) {
        const QRectF cell = cellRect(i);
        // Edges are half-open, so a point on a divider belongs to the cell on its right.
        if (point.x() >= cell.left() && point.x() < cell.right()) return i;
    }
    return -1;
}

double VellSegmentedBase::textScale(int index) const {
    const double advance = QFontMetricsF(titleFont()).horizontalAdvance(shownTitle(index));
    const double room = cellRect(index).width();
    // The `advance <= 0` test covers an empty title and avoids a division by zero. For example, an
    // advance of 50 in a room of 45 gives 0.9, while a room of 30 would give 0.6 and is raised to
    // 0.8.
    if (advance <= room || advance <= 0) return 1;
    return std::max(minimumTextScale, room / advance);
}

bool VellSegmentedBase::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

QSize VellSegmentedBase::sizeHint() const {
    const QFontMetricsF metrics(titleFont());
    double width = 0;
    for (int i = 0; i < cellCount(); ++i) width += metrics.horizontalAdvance(shownTitle(i)) + 2 * kNaturalPadding;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(height));
}

// One point per cell, so that each cellRect stays at least a point wide.
QSize VellSegmentedBase::minimumSizeHint() const { return QSize(cellCount(), static_cast<int>(height)); }

std::optional<double> VellSegmentedBase::firstBaseline() const {
    const QFontMetricsF metrics(titleFont());
    return (height - metrics.height()) / 2 + metrics.ascent();
}

double VellSegmentedBase::shownSelection(int index) const {
    const double target = isCellSelected(index) ? 1 : 0;
    // Cells beyond the recorded starting points show their target at once.
    if (!isAnimating() || static_cast<std::size_t>(index) >= animatedFrom_.size()) return target;
    const double from = animatedFrom_[static_cast<std::size_t>(index)];
    // For example, from 0 toward 1 at eased progress 0.25, the cell shows 0.25.
    return from + (target - from) * animation_->currentValue().toDouble();
}

void VellSegmentedBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int i = 0; i < cellCount(); ++i) paintCell(painter, i);
    // Drawn after the cells so that their fills do not cover it.
    FlatBorder::drawInside(painter, QRectF(0, 0, width(), height), resolved(HUDTokens::border));
}

void VellSegmentedBase::paintCell(QPainter& painter, int index) const {
    const QRectF cell = cellRect(index);
    const double selection = shownSelection(index);
    if (selection > 0) {
        QColor fill = resolved(HUDTokens::accent);
        fill.setAlphaF(static_cast<float>(selection));
        painter.fillRect(cell, fill);
    }
    // A 1-point divider on the left edge of every cell but the first.
    if (index > 0) painter.fillRect(QRectF(cell.left(), 0, 1, height), resolved(HUDTokens::border));

    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const double scale = textScale(index);
    // Text is drawn scaled, so the unscaled room is wider. For example, a 40-point cell at 0.8
    // allows 50 points.
    const QString text = metrics.elidedText(shownTitle(index), Qt::ElideRight, cell.width() / scale);
    painter.save();
    // Scaling about the cell's centre keeps a shrunk title centred.
    painter.translate(cell.center().x(), height / 2);
    painter.scale(scale, scale);
    painter.setFont(font);
    // Text moves from mid grey to the background colour as the accent fill comes in.
    painter.setPen(mixed(resolved(HUDTokens::fgMid), resolved(HUDTokens::bg), selection));
    // Centres the line box vertically and the drawn text horizontally, in scaled coordinates.
    painter.drawText(QPointF(-metrics.horizontalAdvance(text) / 2, -metrics.height() / 2 + metrics.ascent()), text);
    painter.restore();
}

void VellSegmentedBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // A press outside every cell stores -1, which no release can match.
    pressedCell_ = cellAt(event->position());
}

void VellSegmentedBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    const int cell = cellAt(event->position());
    // Press and release must fall on the same cell; dragging off to another cancels the click.
    const bool click = cell >= 0 && cell == pressedCell_;
    pressedCell_ = -1;
    if (click) clickCell(cell);
}

void VellSegmentedBase::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    // Only Left and Right, with no modifier other than the keypad's; everything else, Tab among
    // it, goes to the base class.
    if (step == 0 || (event->modifiers() & ~Qt::KeypadModifier)) return VellWidget::keyPressEvent(event);
    const int cell = cellBeside(step);
    if (cell >= 0) clickCell(cell);
}

int VellSegmentedBase::cellBeside(int step) const {
    if (cellCount() == 0) return -1;
    const auto first = std::find(selected_.begin(), selected_.end(), true);
    // With nothing selected, Right goes to the first cell and Left to the last.
    if (first == selected_.end()) return step > 0 ? 0 : cellCount() - 1;
    const int next = static_cast<int>(first - selected_.begin()) + step;
    // Moving past either end gives -1, so the key does nothing.
    return next >= 0 && next < cellCount() ? next : -1;
}

void VellSegmentedBase::clickCell(int index) {
    // Any setSelectedCells the subclass makes from within cellClicked fades; calls at any other
    // time do not.
    animateNextChange_ = true;
    cellClicked(index);
    animateNextChange_ = false;
}

}  // namespace quillmark
