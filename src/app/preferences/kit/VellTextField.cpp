/*
 * Wraps an unframed QLineEdit in a fixed-size kit widget that paints the recessed background and
 * border itself and places the edit inside its padding in resizeEvent. Focus is handed to the edit
 * through a focus proxy. An event filter on the edit shows or hides the focus ring as the edit
 * gains or loses focus. The user's edits reach onWrite through textEdited. The edit's palette is
 * rebuilt from the theme tokens at construction and on each appearance change.
 */
#include "app/preferences/kit/VellTextField.h"

#include "app/look/FlatBorder.h"
#include "app/preferences/kit/KitLook.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace quillmark {

namespace {

// QLineEdit keeps this many pixels between its edge and its text, whatever its margins.
constexpr int kLineEditInnerMargin = 2;

}  // namespace

VellTextField::VellTextField(const QString& prompt, double width, const QFont& font, Qt::Alignment alignment,
                             QWidget* parent)
    : VellWidget(parent), edit_(new QLineEdit(this)) {
    // With no frame or margins, the geometry set in resizeEvent alone decides where the text lies.
    edit_->setFrame(false);
    edit_->setTextMargins(0, 0, 0, 0);
    edit_->setContentsMargins(0, 0, 0, 0);
    edit_->setFont(font);
    edit_->setAlignment(alignment | Qt::AlignVCenter);
    edit_->setPlaceholderText(prompt);
    // The kit's own ring stands in for the macOS focus rectangle.
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Focus given to the field goes to the edit, and copying the edit's policy lets Tab reach the
    // field.
    setFocusProxy(edit_);
    setFocusPolicy(edit_->focusPolicy());
    // The edit, not this widget, receives the focus events, so they are watched here.
    edit_->installEventFilter(this);
    // textEdited fires for the user's edits only, not for setText, so a setText made from within
    // onWrite does not call onWrite again.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onWrite) onWrite(text);
    });
    setFieldWidth(width);
    applyPalette();
}

void VellTextField::setText(const QString& text) {
    // Putting back what the user just typed would move the insertion point to the end.
    if (edit_->text() != text) edit_->setText(text);
}

QString VellTextField::text() const { return edit_->text(); }

void VellTextField::setPrompt(const QString& prompt) { edit_->setPlaceholderText(prompt); }

QString VellTextField::prompt() const { return edit_->placeholderText(); }

void VellTextField::setFieldWidth(double width) {
    // Rounds to whole points; for example, 120.6 becomes 121.
    setFixedSize(static_cast<int>(std::lround(width)), static_cast<int>(height));
}

double VellTextField::widthShowing(const QString& text) const {
    // The line edit measures in whole pixels; one more keeps a rounded-down advance from cutting.
    return QFontMetrics(edit_->font()).horizontalAdvance(text) + 1 + 2 * horizontalPadding;
}

QFont VellTextField::textFont() const { return edit_->font(); }

std::optional<double> VellTextField::firstBaseline() const {
    // The line edit centres its line box in the padded area.
    const QFontMetricsF metrics(edit_->font());
    const double area = height - 2 * verticalPadding;
    // For example, with a font height of 15 and an ascent of 12, the area is 16 and the baseline
    // is 4 + 0.5 + 12 = 16.5.
    return verticalPadding + (area - metrics.height()) / 2 + metrics.ascent();
}

void VellTextField::appearanceChanged() {
    applyPalette();
    update();
}

bool VellTextField::eventFilter(QObject* watched, QEvent* event) {
    // The ring shows however the edit got the focus, a click included.
    if (watched == edit_ && event->type() == QEvent::FocusIn) setFocusRingShown(true);
    if (watched == edit_ && event->type() == QEvent::FocusOut) setFocusRingShown(false);
    return VellWidget::eventFilter(watched, event);
}

void VellTextField::applyPalette() {
    QPalette palette = edit_->palette();
    // Setting all three groups keeps the colours when the window is inactive or the field is
    // disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, resolved(HUDTokens::bgRecessed));
        palette.setColor(group, QPalette::Window, resolved(HUDTokens::bgRecessed));
        palette.setColor(group, QPalette::Text, resolved(HUDTokens::amber));
        palette.setColor(group, QPalette::PlaceholderText, resolved(HUDTokens::fgMuted));
        palette.setColor(group, QPalette::Highlight, resolved(HUDTokens::cobalt));
        palette.setColor(group, QPalette::HighlightedText, resolved(HUDTokens::bg));
    }
    edit_->setPalette(palette);
}

void VellTextField::resizeEvent(QResizeEvent*) {
    // 8 − 2 = 6, so with the edit's own 2-pixel margin the text starts 8 points from the border.
    const int left = static_cast<int>(horizontalPadding) - kLineEditInnerMargin;
    const int top = static_cast<int>(verticalPadding);
    // A 24-point field leaves the edit 16 points high between the 4-point pads.
    edit_->setGeometry(rect().adjusted(left, top, -left, -top));
}

void VellTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Paints the padding around the edit, which the edit itself does not cover.
    painter.fillRect(rect(), resolved(HUDTokens::bgRecessed));
    FlatBorder::drawInside(painter, rect(), resolved(HUDTokens::border));
}

}  // namespace quillmark
