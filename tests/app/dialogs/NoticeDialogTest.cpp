// A notice's message as a user copies from it, offscreen: a drag selects, a double click takes a path
// whole, Ctrl+C and the middle button's selection get the text, and Return still acknowledges.
#include "WidgetTestSupport.h"

#include "app/dialogs/NoticeDialog.h"

#include <gtest/gtest.h>

#include <QClipboard>

namespace quillmark::testing {
namespace {

const QString kPath = QStringLiteral("/opt/quillmark-1.0.0/share/quillmark/Guide.pdf");

void mouse(QWidget& target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent event(type, at, target.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &event);
}

// Runs a notice whose message ends with the path, and `work` on its message while it is open.
void runNotice(const std::function<void(TextBlock&, DialogWindow&)>& work) {
    whenDialogOpens([&](DialogWindow& dialog) {
        TextBlock& message = dialog.panel().message();
        work(message, dialog);
        if (dialog.isRunningModal()) click(*dialog.panel().buttons().at(0));
    });
    NoticeDialog::run(QStringLiteral("The document could not be opened"), QStringLiteral("It is at ") + kPath,
                      HUDAppearance::light);
}

TEST(NoticeDialog, TheMessageIsSelectedByDraggingAndCopiedWithControlC) {
    widgetTestApplication();
    QString selected;
    QString copied;
    runNotice([&](TextBlock& message, DialogWindow&) {
        EXPECT_TRUE(message.isSelectable());
        const double y = message.firstBaseline(message.width()) - 2;
        mouse(message, QEvent::MouseButtonPress, {0, y});
        mouse(message, QEvent::MouseMove, {message.width() / 2.0, y});
        mouse(message, QEvent::MouseButtonRelease, {message.width() / 2.0, y}, Qt::NoButton);
        selected = message.selectedText();
        QApplication::clipboard()->clear();
        pressKey(message, Qt::Key_C, Qt::ControlModifier);
        copied = QApplication::clipboard()->text();
    });
    EXPECT_FALSE(selected.isEmpty());
    EXPECT_TRUE(QStringLiteral("It is at ").append(kPath).startsWith(selected)) << selected.toStdString();
    EXPECT_EQ(copied, selected);
}

TEST(NoticeDialog, ADoubleClickTakesThePathWholeIntoTheSelectionClipboard) {
    widgetTestApplication();
    QString selected;
    QString primary;
    runNotice([&](TextBlock& message, DialogWindow&) {
        // Past the end of the last line: the last word, the path.
        const QPointF end(message.width() - 1, message.height() - 2);
        mouse(message, QEvent::MouseButtonPress, end);
        mouse(message, QEvent::MouseButtonRelease, end, Qt::NoButton);
        mouse(message, QEvent::MouseButtonDblClick, end);
        selected = message.selectedText();
        if (QApplication::clipboard()->supportsSelection())
            primary = QApplication::clipboard()->text(QClipboard::Selection);
        else primary = selected;
    });
    EXPECT_EQ(selected, kPath);
    EXPECT_EQ(primary, kPath);
}

TEST(NoticeDialog, ReturnOnTheFocusedMessageStillAcknowledges) {
    widgetTestApplication();
    bool acknowledged = false;
    runNotice([&](TextBlock& message, DialogWindow& dialog) {
        message.setFocus(Qt::MouseFocusReason);
        message.selectAll();
        const auto connection = QObject::connect(dialog.panel().buttons().at(0), &DialogButton::clicked,
                                                 [&] { acknowledged = true; });
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Sent to the message, as the focused widget gets it; the window behind it answers.
        QCoreApplication::sendEvent(&message, &press);
        QObject::disconnect(connection);
    });
    EXPECT_TRUE(acknowledged);
}

}  // namespace
}  // namespace quillmark::testing
