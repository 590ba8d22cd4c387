#pragma once

#include <QWidget>

namespace quillmark {

class VellWidget;

// The accent outline around a kit control that has the keyboard focus: 2 points wide, 1 point clear
// of the control's focus rectangle. It lies outside the control, so it is a widget of its own, placed
// over the control's highest ancestor below a scroll area's viewport (so that it scrolls and is clipped
// with the content, and is not cut off by the control's row), and it follows the control when it or any
// ancestor on the way moves or is resized. Clicks go through it. Created and deleted by the control.
class FocusRing : public QWidget {
    Q_OBJECT

public:
    static constexpr int gap = 1;
    static constexpr int thickness = 2;

    explicit FocusRing(VellWidget& target);

    // Where the ring lies now, in its parent's coordinates.
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QWidget& hostFor(QWidget& target);

    VellWidget& target_;
};

}  // namespace quillmark
