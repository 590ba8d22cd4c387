/*
 * Draws one hotkey cell with its clear button and runs a recording. A click, or a key the field
 * takes as a press while focused, starts it; an application-wide event filter and a keyboard grab
 * then catch the next non-modifier key, and recordKey turns that key into a store change before
 * ending the recording. The binding shown comes only from what the store publishes, so a
 * setBinding call appears once the store announces it. Each install of the filter and grab is
 * undone by stopRecording, which hiding and the destructor also reach.
 */
#include "app/preferences/HotkeyRecorderField.h"

#include "app/look/FlatBorder.h"
#include "app/preferences/kit/KitLook.h"
#include "app/settings/PreferencesStore.h"
#include "platform/keys/CarbonKeyTable.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// Carbon key codes, compared with the carbonCode that CarbonKeyTable::fromQtKey gives for the
// pressed key.
constexpr std::uint32_t kEscape = 53;
constexpr std::uint32_t kDelete = 51;  // the backspace key

// Keys that only modify: while recording they pass through the filter untouched, so pressing Shift
// first does not end the recording before the real key arrives.
bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch: return true;
    default: return false;
    }
}

// Only the four modifiers a binding stores count: Caps Lock and Num Lock never turn Escape or
// Backspace into a global hotkey.
bool hasNoModifier(const QKeyEvent& event) { return CarbonKeyTable::carbonModifiers(event.modifiers()) == 0; }

// Shared by cellWidth, firstBaseline and paintEvent, so the measured width and baseline match the
// drawn text.
QFont cellFont() { return KitLook::monoFont(12); }

}  // namespace

HotkeyRecorderField::HotkeyRecorderField(HotkeyAction action, PreferencesStore& store, QWidget* parent)
    : VellWidget(parent), action_(action), store_(store) {
    setFocusPolicy(Qt::StrongFocus);
    // The observation below skips its initial call, so the current binding is shown here first.
    showBindingOf(store_.bindings.value());
    // Observers hear of a change before the store holds it: show the map they are given.
    observation_ = store_.bindings.observe([this](const HotkeyBindings& bindings) { showBindingOf(bindings); },
                                           Published<HotkeyBindings>::Initial::skip);
}

HotkeyRecorderField::~HotkeyRecorderField() {
    // Whoever listens may be gone already; only the filter and the grab must go.
    if (!recording_) return;
    qApp->removeEventFilter(this);
    releaseKeyboard();
}

// An action missing from the map means no binding: the cell shows a dash and no clear button.
// updateGeometry is needed because the text, and with it the width, may change.
void HotkeyRecorderField::showBindingOf(const HotkeyBindings& bindings) {
    const auto found = bindings.find(action_);
    binding_ = found == bindings.end() ? std::nullopt : std::optional<HotkeyBinding>(found->second);
    updateGeometry();
    update();
}

// Recording wins over the binding, so the prompt shows even while a binding exists.
QString HotkeyRecorderField::shownText() const {
    if (recording_) return QStringLiteral("Press key…");
    if (binding_) return QString::fromStdString(binding_->displayString());
    return QStringLiteral("—");
}

// Recording is accent, unbound is muted, a refused binding red, any other binding amber.
QColor HotkeyRecorderField::textColour() const {
    if (recording_) return resolved(HUDTokens::accent);
    if (!binding_) return resolved(HUDTokens::fgMuted);
    return resolved(heldElsewhere_ ? HUDTokens::red : HUDTokens::amber);
}

void HotkeyRecorderField::setHeldElsewhere(bool held) {
    if (held == heldElsewhere_) return;
    heldElsewhere_ = held;
    update();
}

QColor HotkeyRecorderField::cellBorderColour() const {
    return resolved(recording_ ? HUDTokens::accent : HUDTokens::border);
}

bool HotkeyRecorderField::showsClearButton() const { return binding_.has_value() && !recording_; }

// The text width is rounded up and never below the minimum: a 50 px text gives max(110, 50) + 16 =
// 126; a 130.2 px text gives 131 + 16 = 147.
double HotkeyRecorderField::cellWidth() const {
    const double text = QFontMetricsF(cellFont()).horizontalAdvance(shownText());
    return std::max(minimumTextWidth, std::ceil(text)) + 2 * horizontalPadding;
}

// Vertically centred in the widget, starting at its left edge.
QRectF HotkeyRecorderField::cellRect() const { return QRectF(0, (height() - cellHeight) / 2, cellWidth(), cellHeight); }

// Empty while there is no clear button, so clicks and tooltips never hit it.
QRectF HotkeyRecorderField::clearRect() const {
    if (!showsClearButton()) return {};
    return QRectF(cellWidth() + spacing, (height() - clearSide) / 2, clearSide, clearSide);
}

// With a 126 px cell and a clear button: 126 + 6 + 14 = 146 wide, always cellHeight tall.
QSize HotkeyRecorderField::sizeHint() const {
    double width = cellWidth();
    if (showsClearButton()) width += spacing + clearSide;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(cellHeight));
}

// Centres the text line in the cell and adds the ascent, measured from the top of a widget at its
// hinted height of cellHeight.
std::optional<double> HotkeyRecorderField::firstBaseline() const {
    const QFontMetricsF metrics(cellFont());
    return (cellHeight - metrics.height()) / 2 + metrics.ascent();
}

void HotkeyRecorderField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cell = cellRect();
    painter.fillRect(cell, resolved(HUDTokens::bgHeader));
    FlatBorder::drawInside(painter, cell, cellBorderColour());
    painter.setFont(cellFont());
    painter.setPen(textColour());
    painter.drawText(cell.adjusted(horizontalPadding, 0, -horizontalPadding, 0), Qt::AlignCenter, shownText());
    if (!showsClearButton()) return;
    // A filled circle with a cross cut out of it.
    const QRectF clear = clearRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolved(HUDTokens::fgMuted));
    painter.drawEllipse(clear);
    QPen cross(resolved(HUDTokens::bgRaised), 1.5);
    cross.setCapStyle(Qt::RoundCap);
    painter.setPen(cross);
    // Insetting the 14 px circle by 4.5 on each side leaves 5 px arms, so the cross stays well
    // inside the disc.
    const QRectF arms = clear.adjusted(4.5, 4.5, -4.5, -4.5);
    painter.drawLine(arms.topLeft(), arms.bottomRight());
    painter.drawLine(arms.topRight(), arms.bottomLeft());
}

// Every tooltip event is consumed here: the text shows only over the clear button and is hidden
// anywhere else.
bool HotkeyRecorderField::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (clearRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Clear shortcut"), this);
        else QToolTip::hideText();
        return true;
    }
    return VellWidget::event(event);
}

// Only the left button acts: on the cell it toggles recording; on the clear button it clears
// through the store, and the cell empties once the store announces the change.
void HotkeyRecorderField::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (cellRect().contains(event->position())) {
        if (recording_) stopRecording();
        else startRecording();
    } else if (clearRect().contains(event->position())) {
        store_.setBinding(std::nullopt, action_);
    }
}

// Keys other than the press keys go to the base class; an auto-repeat never starts a recording,
// and a recording already running is not restarted.
void HotkeyRecorderField::keyPressEvent(QKeyEvent* event) {
    if (!isPressKey(*event)) return VellWidget::keyPressEvent(event);
    if (!recording_ && !event->isAutoRepeat()) startRecording();
}

// A hidden field must not keep the application filter or the keyboard grab.
void HotkeyRecorderField::hideEvent(QHideEvent* event) {
    stopRecording();
    VellWidget::hideEvent(event);
}

// recording_ is set before the filter is installed, because the filter ignores everything while it
// is false; the callback comes last, after the cell has been redrawn.
void HotkeyRecorderField::startRecording() {
    recording_ = true;
    qApp->installEventFilter(this);
    // Another program's grab of a combination beats the filter; a grab of the whole keyboard beats that.
    grabKeyboard();
    updateGeometry();
    update();
    if (onRecordingChanged) onRecordingChanged(true);
}

// Idle calls return at once, which lets hideEvent call this whatever the state.
void HotkeyRecorderField::stopRecording() {
    if (!recording_) return;
    recording_ = false;
    qApp->removeEventFilter(this);
    releaseKeyboard();
    updateGeometry();
    update();
    if (onRecordingChanged) onRecordingChanged(false);
}

// Key releases and other events pass through; modifier keys pass too. Shortcut overrides are
// accepted and key presses swallowed, so no window shortcut fires while recording.
bool HotkeyRecorderField::eventFilter(QObject*, QEvent* event) {
    if (!recording_) return false;
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (isModifierKey(key->key())) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepted, the key goes to the focused widget as a key press instead of firing a shortcut.
        event->accept();
        return true;
    }
    // The key that started a recording from the keyboard, still held down, is not the one to record.
    if (!key->isAutoRepeat()) recordKey(*key);
    return true;
}

// Escape alone cancels and Backspace alone clears the binding; with a stored modifier either one
// is recorded like any other key.
void HotkeyRecorderField::recordKey(const QKeyEvent& event) {
    const auto key = CarbonKeyTable::fromQtKey(event.key());
    if (key && key->carbonCode == kEscape && hasNoModifier(event)) {
        stopRecording();
        return;
    }
    if (key && key->carbonCode == kDelete && hasNoModifier(event)) {
        store_.setBinding(std::nullopt, action_);
        stopRecording();
        return;
    }
    // A key without a Carbon code could never be registered: the recording ends, and the row says why.
    const auto binding = HotkeyBinding::from(event, *layout_);
    if (!binding) {
        stopRecording();
        if (onUnusableKey) onUnusableKey(QString::fromUtf8(unusableKeyMessage));
        return;
    }
    // The store is changed before the recording ends, so onRecordingChanged(false) runs after the
    // new binding has been published.
    store_.setBinding(*binding, action_);
    stopRecording();
}

}  // namespace quillmark
