/*
 * A dialog-style top-level window holding a DialogPanel with a progress-bar row and a Cancel
 * button. fitHeight sizes it to the panel's height at ConsentDialog's width. setProgress updates
 * the bar and the text. showWorking clears cancel_, after which Escape, Cancel and closing no
 * longer cancel.
 */
#include "app/updates/UpdateProgressWindow.h"

#include "app/dialogs/ConsentDialog.h"
#include "app/dialogs/WindowAppearance.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace quillmark {
namespace {

QString byteText(std::int64_t bytes) {
    // Below a million bytes the text is whole kilobytes, truncated, so 999,999 gives "999 KB".
    // From a million on it is megabytes with one decimal, so 3,400,000 gives "3.4 MB". Both units
    // are decimal.
    if (bytes < 1'000'000) return QStringLiteral("%1 KB").arg(bytes / 1000);
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / 1e6, 0, 'f', 1);
}

}  // namespace

QString UpdateProgressWindow::progressText(std::int64_t received, std::int64_t total) {
    // A zero or negative total means the size is not known, so only the received amount is shown.
    if (total <= 0) return byteText(received);
    return QStringLiteral("%1 of %2").arg(byteText(received), byteText(total));
}

UpdateProgressWindow::UpdateProgressWindow(std::function<void()> cancel, HUDAppearance appearance)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), cancel_(std::move(cancel)),
      panel_(new DialogPanel(QStringLiteral("Downloading Update"), progressText(0, 0), this)),
      bar_(new DownloadProgressBar) {
    setWindowTitle(QStringLiteral("Quillmark"));
    // Closing this window does not quit the application, even when it is the last visible one.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    // The panel takes the bar through the unique_ptr; bar_ stays a non-owning pointer to it.
    panel_->addRow(std::unique_ptr<QWidget>(bar_));
    cancelButton_ = &panel_->addButton(DialogButton::secondary(QStringLiteral("Cancel")));
    QObject::connect(cancelButton_, &DialogButton::clicked, this, [this] {
        if (cancel_) cancel_();
    });
    WindowAppearance::apply(*this, appearance);
    fitHeight();
    // The window is centred on the primary screen's available area; with no screen it stays where
    // Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void UpdateProgressWindow::setProgress(std::int64_t received, std::int64_t total) {
    bar_->setProgress(received, total);
    panel_->message().setRuns({{progressText(received, total), HUDTokens::fgMid}});
    fitHeight();
}

void UpdateProgressWindow::showWorking(const QString& title, const QString& message) {
    // Clearing cancel_ makes Escape and closing do nothing and isCancellable report false.
    cancel_ = nullptr;
    cancelButton_->hide();
    // One of one fills the bar completely.
    bar_->setProgress(1, 1);
    panel_->title().setRuns({{title, HUDTokens::accent}});
    panel_->message().setRuns({{message, HUDTokens::fgMid}});
    fitHeight();
}

void UpdateProgressWindow::fitHeight() {
    // The width is fixed and the height follows the wrapped text, so the window resizes whenever
    // the title or message changes.
    const int height = panel_->heightForWidth(ConsentDialog::width);
    setFixedSize(ConsentDialog::width, height);
    panel_->setGeometry(0, 0, ConsentDialog::width, height);
}

void UpdateProgressWindow::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out so a keypad Escape counts too; Escape with Shift or Ctrl does
    // not.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (cancel_) cancel_();
        return;
    }
    // Other keys are ignored and passed on as unhandled.
    event->ignore();
}

void UpdateProgressWindow::closeEvent(QCloseEvent* event) {
    // Closing from the title bar is cancelling; the owner hides the window when the download ends.
    event->ignore();
    if (cancel_) cancel_();
}

}  // namespace quillmark
