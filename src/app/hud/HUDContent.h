#pragma once

#include "app/look/HUDAppearance.h"
#include "app/look/HUDTokens.h"
#include "core/MonitorSnapshot.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace quillmark {

// What the heads-up display shows for one monitor state: the title, the readout, the bar and the chips
// with their colours, or a message in place of all of them. A value, made without any widget; HUDView
// lays it out and paints it.
class HUDContent {
public:
    struct Readout {
        QString main;
        QColor mainColour;
        std::optional<QString> secondary;  // the compact dB text beside an SPL readout
        friend bool operator==(const Readout&, const Readout&) = default;
    };
    struct Chip {
        QString text;
        bool active = false;
        QColor colour;
        friend bool operator==(const Chip&, const Chip&) = default;
    };

    // A chip's text never holds more user-perceived characters than this, nor more than four times as
    // many UTF-16 code units: more than any panel can show, and little enough to measure again and again
    // whatever the engine reports.
    static constexpr int chipTextLimit = 256;

    // `message`, when set and not empty, replaces everything else. `appearance` picks the half of every
    // colour token; `system` follows the desktop's palette as it is now.
    HUDContent(const MonitorSnapshot& snapshot, double splReferenceAt0dBFS,
               const std::optional<QString>& referenceLabel, const std::optional<QString>& message,
               HUDAppearance appearance);

    bool drawsDark() const { return dark_; }
    // A colour token resolved for this content's appearance.
    QColor resolved(const HUDTokens::Token& token) const { return HUDTokens::resolve(token, dark_); }

    bool showsMessage() const { return message_.has_value(); }
    // The message upper-cased; empty when there is none.
    QString messageText() const { return message_.value_or(QString()); }

    const QString& titleText() const { return title_; }
    const Readout& readout() const { return readout_; }
    // The part of the bar that is filled, in (0, 1]; nothing when the bar stays empty.
    std::optional<double> barFraction() const { return barFraction_; }
    const QColor& barColour() const { return barColour_; }
    // Whether the filled bar ends in a green glow (when it is wide enough to show one).
    bool barGlows() const { return barGlows_; }
    const std::vector<Chip>& chips() const { return chips_; }

    friend bool operator==(const HUDContent&, const HUDContent&) = default;

private:
    bool dark_ = false;
    std::optional<QString> message_;
    QString title_;
    Readout readout_;
    std::optional<double> barFraction_;
    QColor barColour_;
    bool barGlows_ = false;
    std::vector<Chip> chips_;
};

}  // namespace quillmark
