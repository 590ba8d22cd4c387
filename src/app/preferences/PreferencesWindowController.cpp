#include "app/preferences/PreferencesWindowController.h"

#include "app/look/HUDTokens.h"
#include "app/preferences/PreferencesView.h"
#include "app/preferences/kit/VellScrollArea.h"
#include "app/settings/PreferencesStore.h"
#include "app/shell/WindowPresenter.h"
#include "app/shell/WindowShortcuts.h"
#include "base/ChangedValues.h"
#include "base/MainQueue.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace quillmark {

PreferencesWindowController::PreferencesWindowController(PreferencesStore& store, MonitorStateStore& monitorStore,
                                                         LoginItemController& loginItem, MainQueue& queue,
                                                         HotkeySuspension suspension)
    : window_(std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                     Qt::WindowMinimizeButtonHint)),
      scrollArea_(new VellScrollArea(window_.get())),
      view_(new PreferencesView(store, loginItem, monitorStore, queue, std::move(suspension))), queue_(queue) {
    view_->onContentHeightChanged = [this] { queue_.post(guard_.wrap([this] { resizeToFit(); })); };
    window_->setWindowTitle(QStringLiteral("Quillmark Preferences"));
    window_->setObjectName(QStringLiteral("preferencesWindow"));
    window_->setFocusPolicy(Qt::ClickFocus);
    WindowShortcuts::install(*window_);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);
    scrollArea_->setWidget(view_);

    const int width = static_cast<int>(PreferencesView::contentWidth);
    const int content = contentHeight();
    const QRect available = availableArea();
    const QMargins frame = frameMargins();
    const int height = std::min(content, available.height() - frame.top() - frame.bottom());
    view_->resize(width, content);
    window_->setFixedSize(width, height);
    // Centred, frame and all; the top of a window taller than the screen stays on it.
    const QSize outer = window_->size().grownBy(frame);
    QPoint topLeft = available.center() - QPoint(outer.width() / 2, outer.height() / 2);
    topLeft.ry() = std::max(topLeft.y(), available.top());
    window_->move(topLeft);
    applyAppearance(store.hudAppearance.value());
    splResize_ = ChangedValues::observe<bool>(
        store.splReadoutEnabled, [this](const bool&) { queue_.post(guard_.wrap([this] { resizeToFit(); })); },
        Published<bool>::Initial::skip);
    // The window manager frames the window after it is mapped and moves it by the title bar's height.
    window_->winId();
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged})
        QObject::connect(window_->windowHandle(), changed, window_.get(), [this] { frameMayHaveChanged(); });
    // On a screen of another scale Qt keeps the size in device pixels, so the window comes with half or
    // twice its width in points; it fits the new screen once Qt has moved it there.
    QObject::connect(window_->windowHandle(), &QWindow::screenChanged, window_.get(), [this] {
        queue_.post(guard_.wrap([this] {
            resizeToFit(Placing::atOnce);
            checkPlacement_ = true;
        }));
    });
}

PreferencesWindowController::~PreferencesWindowController() {
    // The window goes after the guard: a field it takes the focus from commits, and may say so.
    view_->onContentHeightChanged = nullptr;
}

void PreferencesWindowController::applyAppearance(HUDAppearance appearance) {
    VellWidget::applyAppearance(*window_, appearance);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, HUDTokens::resolve(HUDTokens::bg, HUDTokens::isDark(appearance)));
    window_->setPalette(palette);
}

void PreferencesWindowController::show() {
    const bool wasVisible = window_->isVisible();
    WindowPresenter::present(*window_);
    frameMayHaveChanged();
    if (wasVisible) return;  // the focused control keeps its focus
    // No field focused. Clearing the focus is not enough: on activation Qt focuses the first field of a
    // window that has no focus, so the scroll area takes it (the arrow keys then scroll), now and once
    // more after activation.
    auto focusArea = [this] { scrollArea_->setFocus(Qt::OtherFocusReason); };
    focusArea();
    queue_.post(guard_.wrap(focusArea));
}

QMargins PreferencesWindowController::frameMargins() const {
    if (!devicePixelFrame_) return estimatedFrame;
    // Rounded up: a frame that takes half a point takes room for a whole one.
    const qreal ratio = scale();
    auto points = [ratio](int pixels) { return static_cast<int>(std::ceil(pixels / ratio)); };
    const QMargins& frame = *devicePixelFrame_;
    return {points(frame.left()), points(frame.top()), points(frame.right()), points(frame.bottom())};
}

int PreferencesWindowController::contentHeight() { return std::max(minimumContentHeight, view_->fittingHeight()); }

const QScreen* PreferencesWindowController::screen() const {
    const QScreen* screen = window_->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

qreal PreferencesWindowController::scale() const {
    const QScreen* on = screen();
    return on ? on->devicePixelRatio() : 1;
}

QRect PreferencesWindowController::availableArea() const {
    const QScreen* on = screen();
    return on ? on->availableGeometry() : QRect(QPoint(0, 0), window_->size());
}

void PreferencesWindowController::frameMayHaveChanged() {
    if (!window_->isVisible()) return;
    const QRect outer = window_->frameGeometry();
    const QRect inner = window_->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    // None yet: not framed so far, or no window manager; the estimate stands.
    if (frame.isNull()) return;
    const qreal ratio = scale();
    auto pixels = [ratio](int points) { return static_cast<int>(std::lround(points * ratio)); };
    const QMargins devicePixels(pixels(frame.left()), pixels(frame.top()), pixels(frame.right()),
                                pixels(frame.bottom()));
    // A move, or the same frame seen from a screen of another scale (rounded there to whole points), is no
    // reason to fit again.
    auto same = [ratio](int a, int b) { return std::abs(a - b) < ratio; };
    if (devicePixelFrame_ && same(devicePixels.left(), devicePixelFrame_->left()) &&
        same(devicePixels.top(), devicePixelFrame_->top()) && same(devicePixels.right(), devicePixelFrame_->right()) &&
        same(devicePixels.bottom(), devicePixelFrame_->bottom())) {
        // Placed on a screen it has just come to: the window manager may have put it elsewhere than
        // asked, once, while the frame Qt knew still had the last screen's scale.
        if (std::exchange(checkPlacement_, false) && !availableArea().contains(outer)) resizeToFit(Placing::atOnce);
        return;
    }
    devicePixelFrame_ = devicePixels;
    resizeToFit();
}

void PreferencesWindowController::resizeToFit(Placing placing) {
    const int content = contentHeight();
    // The content's width, never the window's: that is halved on a screen of twice the scale.
    const int width = static_cast<int>(PreferencesView::contentWidth);
    if (view_->height() != content) view_->resize(width, content);
    const QRect available = availableArea();
    const QMargins frame = frameMargins();
    const int height = std::min(content, available.height() - frame.top() - frame.bottom());
    // Where the frame's top left is now; before the window manager has framed the window, where it
    // was asked to put it.
    const QPoint topLeft = window_->frameGeometry().topLeft();
    const QSize outer = QSize(width, height).grownBy(frame);
    int top = topLeft.y();
    if (top + outer.height() > available.bottom() + 1) top = available.bottom() + 1 - outer.height();
    top = std::max(top, available.top());
    int left = topLeft.x();
    if (left + outer.width() > available.right() + 1) left = available.right() + 1 - outer.width();
    left = std::max(left, available.left());
    place(QPoint(left, top), QSize(width, height), placing);
}

void PreferencesWindowController::place(QPoint frameTopLeft, QSize size, Placing placing) {
    if (placing == Placing::atOnce) {
        // One request for size and place, by the inside of the frame: Qt's own idea of the frame still
        // has the last screen's scale, and a resize where the window stands could carry it back there.
        window_->setMinimumSize(window_->minimumSize().boundedTo(size));
        window_->setMaximumSize(window_->maximumSize().expandedTo(size));
        const QMargins frame = frameMargins();
        window_->setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), size));
    }
    // The window's size may differ from its bounds: on a screen of another scale Qt scales the size.
    if (window_->size() != size || window_->minimumSize() != size || window_->maximumSize() != size)
        window_->setFixedSize(size);
    if (window_->frameGeometry().topLeft() != frameTopLeft) window_->move(frameTopLeft);
}

}  // namespace quillmark
