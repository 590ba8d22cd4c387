#pragma once

#include "app/look/HUDAppearance.h"
#include "app/look/HUDTokens.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QKeyEvent;

namespace quillmark {

class FocusRing;

// The base of every control of the preferences kit: which half of each colour token it draws, and
// where its first text baseline lies, so that a Row can line it up with its label; and the accent
// outline (a FocusRing) while it holds a focus that came from the keyboard.
class VellWidget : public QWidget {
public:
    explicit VellWidget(QWidget* parent = nullptr);
    ~VellWidget() override;

    // The appearance whose half of every token is drawn; `system` follows the desktop.
    void setAppearance(HUDAppearance appearance);
    HUDAppearance appearance() const { return appearance_; }
    bool drawsDark() const { return HUDTokens::isDark(appearance_); }
    QColor resolved(const HUDTokens::Token& token) const { return HUDTokens::resolve(token, drawsDark()); }

    // Sets the appearance of `root` and of every kit control inside it; what a window does when the
    // appearance setting changes. SectionBox and Row pass theirs on to what is added to them later.
    static void applyAppearance(QWidget& root, HUDAppearance appearance);

    // Points from the top edge down to the first text baseline, or nothing for a control without one.
    virtual std::optional<double> firstBaseline() const { return std::nullopt; }
    // A kit control's own first baseline; any other widget counts as having its baseline on its
    // bottom edge.
    static double firstBaselineOf(const QWidget& widget, double height);

    // What the focus outline goes around, in widget coordinates; the whole control unless it says.
    virtual QRectF focusRect() const { return QRectF(rect()); }
    bool showsFocusRing() const;

    // Space, Return or Enter, with no modifier but the keypad's: the keys that press what has the focus.
    static bool isPressKey(const QKeyEvent& event);

protected:
    // Called after the drawn half of the tokens may have changed; the default repaints.
    virtual void appearanceChanged();
    bool event(QEvent* event) override;
    // The outline shows for a focus that came by Tab or another key, not by a click; one given back with
    // the window's activation shows as it did before.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void setFocusRingShown(bool shown);

private:
    HUDAppearance appearance_ = HUDAppearance::system;
    bool focusCameByKeyboard_ = false;
    QPointer<FocusRing> ring_;  // a child of an ancestor (see FocusRing); deleted with the focus
};

}  // namespace quillmark
