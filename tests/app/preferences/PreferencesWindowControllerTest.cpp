/*
 * Checks the preferences window controller under the widget test application, without a window
 * manager. The fixture builds a controller over the harness's store, monitor, login item and
 * queue. Each test changes store values or the appearance and then checks the window's geometry,
 * focus or drawn pixels. Store changes reach the window only once the harness queue runs its
 * pending work, so every change is followed by `runPending` before it is checked. The last test
 * writes PNG renderings for a person to look at and checks only their size.
 */
#include "app/preferences/PreferencesWindowController.h"

#include "app/preferences/HotkeyRecorderField.h"
#include "app/preferences/HotkeyRow.h"
#include "app/preferences/PreferencesView.h"
#include "app/preferences/kit/VellNumericField.h"
#include "app/preferences/kit/VellScrollArea.h"

#include "PreferencesTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>

#include <cstdio>

namespace quillmark::testing {
namespace {

class PreferencesWindowControllerTest : public ::testing::Test {
protected:
    // Creates the shared widget test application before any widget exists.
    void SetUp() override { widgetTestApplication(); }
    // Kept out of SetUp so a test can seed the store first and have the controller read those
    // values at construction, as the appearance test does.
    void makeController() {
        controller = std::make_unique<PreferencesWindowController>(harness.store, harness.monitor, harness.loginItem,
                                                                   harness.queue);
    }
    QWidget& window() const { return controller->window(); }
    // Sets the store value, then runs the queue so the window has resized before the next
    // assertion.
    void setSPL(bool on) {
        harness.store.splReadoutEnabled.set(on);
        harness.queue.runPending();
    }

    // Declared before `controller`, so it is destroyed after the controller that was built from
    // its members.
    PreferencesHarness harness;
    std::unique_ptr<PreferencesWindowController> controller;
};

TEST_F(PreferencesWindowControllerTest, AFixedWidthTitledWindowAsHighAsItsContent) {
    makeController();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Quillmark Preferences"));
    EXPECT_TRUE(window().isWindow());
    EXPECT_EQ(window().width(), 880);
    EXPECT_GE(window().height(), PreferencesWindowController::minimumContentHeight);
    // The height is the content's fitting height with a floor of 400; a fitting height of 350
    // would give 400.
    EXPECT_EQ(window().height(), std::max(400, controller->view().fittingHeight()));
    EXPECT_EQ(window().minimumSize(), window().maximumSize());  // not resizable by the user
    controller->show();
    EXPECT_TRUE(window().isVisible());
    window().close();  // closing hides; the same window comes back
    EXPECT_FALSE(window().isVisible());
    controller->show();
    EXPECT_TRUE(window().isVisible());
}

TEST_F(PreferencesWindowControllerTest, TheSPLRowsGrowAndShrinkTheWindowBelowAFixedTopEdge) {
    makeController();
    controller->show();
    window().move(100, 60);  // low enough to grow without leaving the screen
    const QRect before = window().geometry();
    // The value current at construction, and an equal one, change nothing.
    setSPL(false);
    EXPECT_EQ(window().geometry(), before);

    setSPL(true);
    const QRect grown = window().geometry();
    EXPECT_EQ(grown.top(), before.top());
    EXPECT_EQ(grown.left(), before.left());
    EXPECT_EQ(grown.width(), 880);
    // More than 24 pixels of growth, so the rows really were added rather than rounded in.
    EXPECT_GT(grown.height(), before.height() + 24);  // the field row and its caption
    // An exact match with the fitting height shows the SPL content has passed the 400 floor.
    EXPECT_EQ(grown.height(), controller->view().fittingHeight());

    setSPL(false);
    EXPECT_EQ(window().geometry(), before);
}

TEST_F(PreferencesWindowControllerTest, OpensCentredFrameAndAllAndGrowsUpwardsWhereItsBottomWouldLeaveTheScreen) {
    makeController();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Before the frame is known, room is kept for a tall one.
    const QRect estimated = window().geometry().marginsAdded(PreferencesWindowController::estimatedFrame);
    EXPECT_TRUE(available.contains(QRect(window().pos(), estimated.size()))) << "opens on the screen";
    // The estimated frame is vertically centred in the available area; the tolerance of 1 covers
    // rounding when the height is halved.
    EXPECT_NEAR(window().pos().y() + estimated.height() / 2.0, available.center().y(), 1);
    controller->show();
    // The frame margins the controller measured once the window was shown on this test platform.
    EXPECT_EQ(controller->frameMargins(), QMargins(2, 2, 2, 2)) << "the frame this platform draws";

    // Puts the frame's bottom 10 pixels above the screen bottom, so the growth of more than 24
    // pixels would pass it.
    window().move(100, available.bottom() - window().frameGeometry().height() - 10);
    const int bottomBefore = window().frameGeometry().bottom();
    setSPL(true);
    const QRect grown = window().frameGeometry();
    // The window moves up by the overshoot; growing 40 with 10 pixels to spare moves the top up
    // 30.
    EXPECT_EQ(grown.bottom(), available.bottom()) << "moved up as far as it grew past the screen";
    EXPECT_GT(grown.bottom(), bottomBefore);
    EXPECT_EQ(window().height(), controller->view().fittingHeight());
    EXPECT_EQ(grown.left(), 100);
    setSPL(false);
    // The top stays where the upward move left it and is not put back.
    EXPECT_EQ(window().frameGeometry().top(), grown.top()) << "shrinking keeps the top edge";
    // A maximum of zero means no scrolling is needed, because the whole content fits the viewport.
    EXPECT_FALSE(controller->scrollArea().verticalScrollBar()->maximum() > 0) << "the whole content shows";
}

TEST_F(PreferencesWindowControllerTest, ShownFromHiddenNoFieldHasTheFocusShownAgainTheFocusStays) {
    makeController();
    // True when the focus is on no line edit, including when nothing has the focus.
    auto noField = [this] { return !qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
    auto showAndSettle = [this] {
        controller->show();
        QApplication::processEvents();  // the activation, which would focus the first field
        // The queued work runs after the activation, and a second event pass delivers whatever
        // that work posts.
        harness.queue.runPending();
        QApplication::processEvents();
    };
    showAndSettle();
    EXPECT_TRUE(noField());
    auto* duration = controller->view().findChild<VellNumericField*>(QStringLiteral("durationField"));
    duration->lineEdit().setFocus();
    showAndSettle();  // already visible
    EXPECT_EQ(window().focusWidget(), &duration->lineEdit());
    // Hiding and showing again clears the field focus that a plain re-show keeps.
    window().hide();
    showAndSettle();
    EXPECT_TRUE(noField());
    EXPECT_NE(window().focusWidget(), &duration->lineEdit());
}

TEST_F(PreferencesWindowControllerTest, TheAppearanceAtConstructionAndEveryLaterOneIsDrawn) {
    harness.store.hudAppearance.set(HUDAppearance::dark);
    makeController();
    // Rendered over magenta so that any pixel the view leaves unpainted would show; pixel (2, 2)
    // lies on the view's background.
    const QImage dark = render(controller->view(), Qt::magenta);
    // The second argument of `token` selects the dark variant here and the light one below.
    EXPECT_EQ(pixel(dark, 2, 2), token(HUDTokens::bg, true));
    controller->applyAppearance(HUDAppearance::light);
    const QImage light = render(controller->view(), Qt::magenta);
    EXPECT_EQ(pixel(light, 2, 2), token(HUDTokens::bg, false));
    // The appearance also reaches the hotkey recorders inside the view.
    EXPECT_EQ(controller->view().recorder(HotkeyAction::mute).appearance(), HUDAppearance::light);
}

// The whole window, light and dark, with and without the SPL rows, and one recording, and values the
// fields refused, as PNG files under <build>/preferences-renderings/ for a person to look at.
TEST_F(PreferencesWindowControllerTest, Renderings) {
    // Output goes under QUILLMARK_BINARY_DIR when that is set, otherwise under the current
    // directory.
    const QString binaryDir = qEnvironmentVariable("QUILLMARK_BINARY_DIR", QDir::currentPath());
    QDir directory(QDir(binaryDir).filePath(QStringLiteral("preferences-renderings")));
    ASSERT_TRUE(directory.mkpath(QStringLiteral(".")));
    harness.reportLevel(-18.5);
    auto references = harness.store.referenceLevels.value();
    // Both reference levels are given values of their own before the controller reads them.
    references[0].level = -20;
    references[1] = {"Mix", -12.5};
    harness.store.referenceLevels.set(references);
    harness.store.splReferenceAt0dBFS.set(103);
    makeController();
    controller->show();
    harness.queue.runPending();
    // Renders at scale 2 after layouts settle, then checks that the saved file has twice the
    // window's size.
    auto save = [&](const QString& name) {
        QApplication::processEvents();  // layouts follow the texts that changed
        const QImage image = render(window(), Qt::magenta, 2);
        const QString file = directory.filePath(name);
        ASSERT_TRUE(image.save(file)) << file.toStdString();
        EXPECT_EQ(QImage(file).size(), window().size() * 2);
    };
    for (auto [appearance, name] : {std::pair{HUDAppearance::light, "light"}, std::pair{HUDAppearance::dark, "dark"}}) {
        controller->applyAppearance(appearance);
        setSPL(false);
        save(QStringLiteral("preferences-%1.png").arg(QLatin1String(name)));
        setSPL(true);
        save(QStringLiteral("preferences-%1-spl.png").arg(QLatin1String(name)));
    }
    auto& mute = controller->view().recorder(HotkeyAction::mute);
    // A click in the middle of the recorder's cell starts recording; the second click stops it
    // before the notices are set.
    click(mute, mute.cellRect().center());
    ASSERT_TRUE(mute.isRecording());
    save(QStringLiteral("preferences-dark-recording.png"));
    click(mute, mute.cellRect().center());
    // A binding another program holds, and the notice the recorder gives for a key it cannot use.
    controller->view().showHeldElsewhere({HotkeyAction::talkback});
    controller->view().hotkeyRow(HotkeyAction::dim).setNotice(QStringLiteral("This key can't be used as a hotkey"));
    for (auto [appearance, name] : {std::pair{HUDAppearance::light, "light"}, std::pair{HUDAppearance::dark, "dark"}}) {
        controller->applyAppearance(appearance);
        save(QStringLiteral("preferences-%1-notices.png").arg(QLatin1String(name)));
    }

    // Two actions on one combination: the one registered later says which holds it.
    const HotkeyBinding altF12{111, 0x800, "F12"};
    harness.store.setBinding(altF12, HotkeyAction::volumeUpCoarse);
    harness.store.setBinding(altF12, HotkeyAction::dim);
    // Runs the queue so the conflict between the two bindings reaches the hotkey rows.
    harness.queue.runPending();
    // The hotkeys section is the widget that holds the rows.
    QWidget& hotkeys = *controller->view().hotkeyRow(HotkeyAction::dim).parentWidget();
    // The calibration (103 dB SPL at 0 dBFS) shown at one level, the window closed and opened at another.
    QWidget& spl =
        *controller->view().findChild<QWidget*>(QStringLiteral("splCheckbox"))->parentWidget()->parentWidget();
    auto saveSection = [&](QWidget& section, const QString& name) {
        QApplication::processEvents();
        ASSERT_TRUE(render(section, Qt::magenta, 2).save(directory.filePath(name)));
    };
    setSPL(true);
    for (auto [appearance, name] : {std::pair{HUDAppearance::light, "light"}, std::pair{HUDAppearance::dark, "dark"}}) {
        controller->applyAppearance(appearance);
        saveSection(hotkeys, QStringLiteral("hotkeys-%1-conflict.png").arg(QLatin1String(name)));
        // Hides the window, reports the new level and shows the window again, then runs the queue
        // so the reopened window reflects that level.
        auto reopenAt = [&](double level) {
            window().hide();
            harness.reportLevel(level);
            controller->show();
            harness.queue.runPending();
        };
        reopenAt(-18.5);
        saveSection(spl, QStringLiteral("calibration-%1-before.png").arg(QLatin1String(name)));
        reopenAt(-6);
        saveSection(spl, QStringLiteral("calibration-%1-reopened-at-another-level.png").arg(QLatin1String(name)));
        // The saved calibration stays at 103 after a reopening at another level.
        EXPECT_EQ(harness.store.splReferenceAt0dBFS.value(), 103) << "reopening moved the calibration";
    }

    // Values the fields refused, each with its word on why.
    auto refuse = [&](const char* field, const QString& text) {
        // Retypes the named field's text, commits it with Return and runs the queue so the refusal
        // is shown.
        auto* numeric = controller->view().findChild<VellNumericField*>(QString::fromLatin1(field));
        ASSERT_NE(numeric, nullptr) << field;
        retype(numeric->lineEdit(), text);
        press(numeric->lineEdit(), Qt::Key_Return);
        harness.queue.runPending();
    };
    refuse("durationField", QStringLiteral("90"));
    refuse("fineStepField", QStringLiteral("one"));
    QWidget& rightColumn =
        *controller->view().findChild<QWidget*>(QStringLiteral("durationRefusal"))->parentWidget()->parentWidget();
    for (auto [appearance, name] : {std::pair{HUDAppearance::light, "light"}, std::pair{HUDAppearance::dark, "dark"}}) {
        controller->applyAppearance(appearance);
        saveSection(rightColumn, QStringLiteral("fields-%1-refused.png").arg(QLatin1String(name)));
    }
    // Prints where the files went, for the person who will look at them.
    std::printf("Preferences renderings in %s\n", qPrintable(directory.absolutePath()));
}

}  // namespace
}  // namespace quillmark::testing
