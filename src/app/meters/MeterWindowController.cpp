/*
 * Builds an always-on-top window holding a MeterView whose channels follow the MeterStore, and
 * keeps its place across runs. The first show restores the frame saved in the defaults if it fits
 * the current screens, else puts the window at the top-left of the primary screen's available
 * area. Each show from hidden re-applies the saved frame four times, because the window manager
 * may still move the window. Moves and resizes are saved through the event filter. Frames are
 * converted to and from the stored form relative to the primary screen's geometry.
 */
#include "app/meters/MeterWindowController.h"

#include "app/shell/WindowPresenter.h"
#include "app/look/HUDTokens.h"
#include "app/meters/MeterWindowFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <array>
#include <chrono>

namespace quillmark {

namespace {

using namespace std::chrono_literals;

// Window managers may place a newly mapped window themselves; the saved frame is put back a few
// times, and moves in this first stretch are not stored.
constexpr std::array<MainQueue::Clock::duration, 4> kReapplyDelays{0ms, 100ms, 300ms, 500ms};
// Past the last reapply at 500 ms, so the frames set during the reapply pass are not written back.
constexpr MainQueue::Clock::duration kSettleTime = 600ms;

// An empty rectangle when there is no primary screen; every conversion then measures from that
// empty origin.
QRectF primaryScreenGeometry() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

// Each screen in the stored form of a saved frame, so a saved frame can be checked against the
// screens present now.
std::vector<QRectF> screenFrames() {
    std::vector<QRectF> frames;
    const QRectF primary = primaryScreenGeometry();
    for (const QScreen* screen : QGuiApplication::screens()) {
        frames.push_back(MeterWindowFrame::fromDesktop(screen->geometry(), primary));
    }
    return frames;
}

}  // namespace

MeterWindowController::MeterWindowController(MeterStore& store, UserDefaults& defaults, MainQueue& queue)
    : store_(store), defaults_(defaults), queue_(queue), window_(std::make_unique<QWidget>()) {
    window_->setWindowTitle(QStringLiteral("Monitor Meters"));
    window_->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    window_->setAttribute(Qt::WA_QuitOnClose, false);  // closing only orders it out
    window_->setMinimumSize(static_cast<int>(MeterWindowFrame::minimumWidth),
                            static_cast<int>(MeterWindowFrame::minimumHeight));
    // A placeholder size; the first show replaces it with the saved frame or the available-area
    // placement.
    window_->setGeometry(0, 0, 220, 320);

    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new MeterView(window_.get());
    layout->addWidget(view_);
    applyAppearance();
    window_->installEventFilter(this);
    // Forces the native window, so windowHandle() is non-null here and in placeInAvailableArea().
    window_->winId();  // the native window, so that it carries its states before it is first mapped
    windowStates_ = WindowStateHints::keep(*window_->windowHandle(), {.onAllWorkspaces = true});

    // Every change in the store replaces the whole channel list in the view.
    observerID_ = store_.observe(
        guard_.wrap([this](const std::vector<MeterChannel>& channels) { view_->setChannels(channels); }));
}

MeterWindowController::~MeterWindowController() {
    if (observerID_) store_.removeObserver(*observerID_);
    window_->removeEventFilter(this);
}

void MeterWindowController::show() {
    // Read before present(), so the reapply pass and onShow run only when the window comes up from
    // hidden; a show on a visible window just presents it again.
    const bool wasVisible = window_->isVisible();
    if (!didShowYet_) {
        didShowYet_ = true;
        firstShowTime_ = queue_.now();
        if (auto frame = readSavedFrame()) setFrame(*frame);
        else placeInAvailableArea();
    }
    WindowPresenter::present(*window_);
    if (wasVisible) return;

    // Each reapply does nothing once the window already stands on the saved frame.
    for (auto delay : kReapplyDelays) queue_.postAfter(delay, guard_.wrap([this] { reapplySavedFrame(); }));
    // Saving in eventFilter() depends on this flag, so the setFrame() of the first show is never
    // stored.
    if (!didInstallObservers_) {
        didInstallObservers_ = true;
        installFrameObservers();
    }
    if (onShow) onShow();
}

void MeterWindowController::hide() { window_->hide(); }

bool MeterWindowController::isVisible() const { return window_->isVisible(); }

bool MeterWindowController::isOnScreen() const { return window_->isVisible() && !window_->isMinimized(); }

void MeterWindowController::setSurroundMode(const std::optional<std::string>& mode) {
    const QString text = mode ? QString::fromStdString(*mode) : QString();
    // An absent mode becomes an empty string, so an absent mode and an empty one look the same to
    // the view.
    if (text == view_->surroundModeText()) return;
    view_->setSurroundModeText(text);
}

void MeterWindowController::setAppearance(HUDAppearance appearance) {
    appearance_ = appearance;
    applyAppearance();
}

void MeterWindowController::applyAppearance() {
    const bool dark = HUDTokens::isDark(appearance_);
    view_->setDarkAppearance(dark);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, HUDTokens::resolve(HUDTokens::bg, dark));
    window_->setPalette(palette);
}

void MeterWindowController::installFrameObservers() {
    // The move and resize events reach eventFilter() from now on.
}

bool MeterWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.get()) return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (didInstallObservers_) saveFrame();
        break;
    case QEvent::ApplicationPaletteChange:
    case QEvent::ThemeChange:
        // An explicit light or dark appearance ignores theme changes.
        if (appearance_ == HUDAppearance::system) applyAppearance();
        break;
    default: break;
    }
    // Never consumes the event, so the window still handles its own moves, resizes and theme
    // changes.
    return false;
}

void MeterWindowController::saveFrame() {
    // firstShowTime_ is set once and never reset, so only the first 600 ms after the first show
    // are skipped; moves after later shows are stored at once.
    if (firstShowTime_ && queue_.now() - *firstShowTime_ < kSettleTime) return;
    defaults_.setString(MeterWindowFrame::settingsKey, MeterWindowFrame::format(currentFrame()).toStdString());
}

std::optional<QRectF> MeterWindowController::readSavedFrame() const {
    auto text = defaults_.string(MeterWindowFrame::settingsKey);
    if (!text) return std::nullopt;
    return MeterWindowFrame::validated(QString::fromStdString(*text), screenFrames());
}

void MeterWindowController::reapplySavedFrame() {
    auto frame = readSavedFrame();
    // Skips setting a frame the window already has, along with the move and resize events that
    // would follow.
    if (frame && *frame != currentFrame()) setFrame(*frame);
}

QRectF MeterWindowController::currentFrame() const {
    // The widget's geometry, without the frame the window manager draws.
    return MeterWindowFrame::fromDesktop(window_->geometry(), primaryScreenGeometry());
}

void MeterWindowController::placeInAvailableArea() {
    // The frame the window manager draws is placed, not the window inside it: its title bar starts on
    // the screen, below a top panel.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        window_->windowHandle()->setFramePosition(primary->availableGeometry().topLeft());
}

void MeterWindowController::setFrame(const QRectF& frame) {
    // toRect() rounds the stored frame to whole pixels.
    window_->setGeometry(MeterWindowFrame::toDesktop(frame, primaryScreenGeometry()).toRect());
}

}  // namespace quillmark
