#pragma once

#include "app/hotkeys/HotkeySuspension.h"
#include "app/look/HUDAppearance.h"
#include "base/ObservationToken.h"
#include "base/WeakGuard.h"

#include <QMargins>
#include <QRect>

#include <memory>
#include <optional>

class QScreen;
class QWidget;

namespace quillmark {

class LoginItemController;
class MainQueue;
class MonitorStateStore;
class PreferencesStore;
class PreferencesView;
class VellScrollArea;

// Owns the preferences window "Quillmark Preferences": as wide as its content (880 points on any
// screen, whatever its scale), as high as its content (at least 400) but never past the available area
// of the screen it is on, frame included; taller content scrolls inside it. Not resizable by the user.
// When the content grows (the SPL rows, a hotkey notice) the top edge stays unless the bottom would
// leave the screen, and then it moves up, never above the top of the available area; when it shrinks
// the top edge stays. On another screen (moved there, or the screens changed) it is fitted to that one
// alone. Closing only hides it. Created once, on first use, and kept. Main thread only.
class PreferencesWindowController {
public:
    static constexpr int minimumContentHeight = 400;
    // What the window manager's frame is taken to be until it tells: a tall title bar.
    static constexpr QMargins estimatedFrame{4, 40, 4, 4};

    // The global hotkeys are suspended through `suspension` while a shortcut field records.
    PreferencesWindowController(PreferencesStore& store, MonitorStateStore& monitorStore,
                                LoginItemController& loginItem, MainQueue& queue, HotkeySuspension suspension = {});
    ~PreferencesWindowController();
    PreferencesWindowController(const PreferencesWindowController&) = delete;
    PreferencesWindowController& operator=(const PreferencesWindowController&) = delete;

    // Brings the window to the front; one shown from hidden has no field focused.
    void show();
    // What the appearance setting does to the open window.
    void applyAppearance(HUDAppearance appearance);

    QWidget& window() const { return *window_; }
    PreferencesView& view() const { return *view_; }
    VellScrollArea& scrollArea() const { return *scrollArea_; }
    // The frame as the window manager drew it, in points of the window's screen now, or the estimate
    // while it has not.
    QMargins frameMargins() const;

private:
    // The height the content needs.
    int contentHeight();
    // The screen the window is on (the primary one before it has one) and that screen's scale: the
    // widget's own ratio may still be the last screen's while Qt moves it.
    const QScreen* screen() const;
    qreal scale() const;
    QRect availableArea() const;
    // Sizes the window to the content within the screen it is on and keeps it on that screen. Reads
    // nothing of another screen, so what it sets keeps the window where it is: one call settles it.
    // After a move to another screen the window is sized and placed in one request.
    enum class Placing { bySizeThenPlace, atOnce };
    void resizeToFit(Placing placing = Placing::bySizeThenPlace);
    // Gives the window a fixed size (without the frame) and the frame's top left.
    void place(QPoint frameTopLeft, QSize size, Placing placing);
    // Once the window manager has framed the window, fits it to the frame it drew.
    void frameMayHaveChanged();

    std::unique_ptr<QWidget> window_;
    VellScrollArea* scrollArea_;  // a child of the window
    PreferencesView* view_;       // the scroll area's content
    MainQueue& queue_;
    // In device pixels: the window manager draws the same frame on screens of every scale.
    std::optional<QMargins> devicePixelFrame_;
    // Fitted to a screen it has just come to; the next move shows where the window manager put it.
    bool checkPlacement_ = false;
    ObservationToken splResize_;
    WeakGuard guard_;  // last: posted work stops first
};

}  // namespace quillmark
