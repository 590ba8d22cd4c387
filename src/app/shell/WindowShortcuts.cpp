/*
 * Adds Ctrl+W and Ctrl+, shortcuts to a window. Each shortcut is a QShortcut child of that window,
 * so it fires only while the window is active and is deleted along with it.
 */
#include "app/shell/WindowShortcuts.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace quillmark {

void WindowShortcuts::install(QWidget& window) {
    // Owned by the window, like any child.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window);
    // With the window context, Ctrl+W closes only the window that is active, never another window
    // of the application.
    close->setContext(Qt::WindowShortcut);
    QObject::connect(close, &QShortcut::activated, &window, [&window] { window.close(); });
}

void WindowShortcuts::installPreferences(QWidget& window, std::function<void()> showPreferences) {
    auto* preferences = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), &window);
    preferences->setContext(Qt::WindowShortcut);
    // The window is the connection's context, so the callback stops being called once the window
    // is destroyed.
    QObject::connect(preferences, &QShortcut::activated, &window, std::move(showPreferences));
}

}  // namespace quillmark
