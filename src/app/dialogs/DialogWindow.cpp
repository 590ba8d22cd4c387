#include "app/dialogs/DialogWindow.h"

#include "app/shell/ApplicationQuit.h"
#include "app/shell/WindowPresenter.h"
#include "app/dialogs/BackgroundDrag.h"
#include "app/dialogs/WindowAppearance.h"
#include "platform/crash/SentrySDK.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace quillmark {

namespace {

// Keeps the crash reporter from taking the blocked caller for a hang while the loop runs.
class HangTrackingPause {
public:
    HangTrackingPause() { SentrySDK::pauseAppHangTracking(); }
    ~HangTrackingPause() { SentrySDK::resumeAppHangTracking(); }
    HangTrackingPause(const HangTrackingPause&) = delete;
    HangTrackingPause& operator=(const HangTrackingPause&) = delete;
};

// A window of ours shown on screen that keeps above all others (the meters), apart from `dialog`.
QWidget* keptAboveWindow(const QWidget& dialog) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == &dialog || window->windowType() != Qt::Window || !window->isVisible() || window->isMinimized() ||
            !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            continue;
        return window;
    }
    return nullptr;
}

}  // namespace

DialogWindow::DialogWindow(std::unique_ptr<DialogPanel> panel, int width)
    // Kept above, as the meters are: a question of another copy is not hidden behind that copy's meters.
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      panel_(panel.release()), width_(width) {
    panel_->setParent(this);
    setWindowTitle(QStringLiteral("Quillmark"));
    setAttribute(Qt::WA_QuitOnClose, false);
    // The window itself takes the keys (Return, Escape); no control inside shows a focus.
    setFocusPolicy(Qt::StrongFocus);
    new BackgroundDrag(*this);
}

DialogWindow::~DialogWindow() = default;

void DialogWindow::present(HUDAppearance appearance) {
    WindowAppearance::apply(*this, appearance);
    const int height = panel_->heightForWidth(width_);
    setFixedSize(width_, height);
    panel_->setGeometry(0, 0, width_, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setWindowModality(Qt::ApplicationModal);
    keepAboveOurKeptAboveWindow();
    show();
    raise();
    activateWindow();
    clearControlFocus();
}

// Window managers keep a dialog above the window it is transient for, in that window's layer too, also
// when that window is raised: a dialog opened beneath the meters would hold the program's input out of
// sight.
void DialogWindow::keepAboveOurKeptAboveWindow() {
    QWidget* above = keptAboveWindow(*this);
    winId();
    windowHandle()->setTransientParent(above ? above->windowHandle() : nullptr);
}

void DialogWindow::clearControlFocus() { setFocus(Qt::OtherFocusReason); }

std::optional<int> DialogWindow::runModal(HUDAppearance appearance) {
    if (ApplicationQuit::isUnderway()) return std::nullopt;
    answer_.reset();
    present(appearance);
    // Once the loop runs, focus is cleared again: activation may have handed it on meanwhile.
    QTimer::singleShot(0, this, [this] { clearControlFocus(); });
    {
        HangTrackingPause pause;
        QEventLoop loop;
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
    hide();
    return answer_;
}

void DialogWindow::stopModal(int code) {
    if (!loop_ || answer_) return;
    answer_ = code;
    loop_->exit(code);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    DialogButton* target = nullptr;
    if (modifiers == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        target = defaultButton_;
    else if (modifiers == Qt::NoModifier && event->key() == Qt::Key_Escape) target = cancelButton_;
    if (!target) {
        event->ignore();
        return;
    }
    target->click();
}

void DialogWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !loop_) return;
    // Restored once the state change has been handled, not from inside it.
    QTimer::singleShot(0, this, [this] {
        if (loop_ && isMinimized()) WindowPresenter::present(*this);
    });
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    if (ApplicationQuit::isUnderway()) {
        event->accept();
        return;
    }
    // No third answer: the window manager's close answers as Escape does. A close from inside the
    // program (Qt's own quit asks every window first) answers nothing.
    event->ignore();
    if (event->spontaneous() && loop_ && cancelButton_) cancelButton_->click();
}

}  // namespace quillmark
