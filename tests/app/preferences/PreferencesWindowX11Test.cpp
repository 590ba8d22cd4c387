// The preferences window on a laptop's screen (1366x768) under a real window manager (openbox): its
// frame stays on the screen, the content scrolls by wheel and keys and to the focused field, and the
// SPL rows grow it no further. Screenshots of the screen go to <build>/preferences-renderings/.
#include "app/preferences/HotkeyRecorderField.h"
#include "app/preferences/PreferencesView.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/preferences/kit/VellButton.h"
#include "app/preferences/kit/VellCheckbox.h"
#include "app/preferences/kit/VellNumericField.h"
#include "app/preferences/kit/VellScrollArea.h"
#include "app/preferences/kit/VellScrollBar.h"

#include "PreferencesTestSupport.h"
#include "WidgetTestSupport.h"
#include "X11TestSupport.h"
#include "XTestKeyboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace quillmark::testing {
namespace {

namespace keys {
// X keysyms for the keys that `XTestKeyboard` taps; several in one `tap` are pressed together.
inline constexpr std::uint32_t Home = 0xff50, Up = 0xff52, Page_Up = 0xff55, Page_Down = 0xff56, End = 0xff57;
inline constexpr std::uint32_t Tab = 0xff09, space = 0x20, Right = 0xff53, Return = 0xff0d, Shift_L = 0xffe1,
                               Control_L = 0xffe3, F5 = 0xffc2;
}  // namespace keys

// Returns the program's standard output, or an empty string if it has not finished within 5
// seconds; standard error is dropped.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

class PreferencesWindowX11Test : public ::testing::Test {
protected:
    // One window manager for the whole program, on its own X server.
    static void SetUpTestSuite() {
        // No session bus: the desktop services it offers are not needed here, and libdbus leaks on exit.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        // The application must exist before the window manager is started and queried.
        widgetTestApplication();
        windowManager = new QProcess;
        // Starts openbox with session management turned off.
        windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(windowManager->waitForStarted(5000)) << "openbox did not start";
        ASSERT_TRUE(waitFor(
            [] {
                // Polls for up to 10 seconds until the root window carries
                // `_NET_SUPPORTING_WM_CHECK`, which a managing window manager sets; xprop prints
                // "window id" only when the property holds a window.
                return run(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QStringLiteral("window id"));
            },
            std::chrono::seconds(10)))
            << "openbox never took the screen";
    }
    // Asks openbox to stop, kills it if it has not exited within 3 seconds, and waits again before
    // the process object is deleted.
    static void TearDownTestSuite() {
        windowManager->terminate();
        if (!windowManager->waitForFinished(3000)) windowManager->kill();
        windowManager->waitForFinished(3000);
        delete windowManager;
    }

    void SetUp() override {
        // Every test starts from a level of -18.5 and a calibration of 103 dB SPL at 0 dBFS.
        harness.reportLevel(-18.5);
        harness.store.splReferenceAt0dBFS.set(103);
        controller = std::make_unique<PreferencesWindowController>(harness.store, harness.monitor, harness.loginItem,
                                                                   harness.queue);
        controller->show();
        // Framed by the window manager, active, and fitted to the frame it drew.
        ASSERT_TRUE(waitFor([&] {
            harness.queue.runPending();
            const QRect outer = window().frameGeometry();
            const QRect inner = window().geometry();
            // A frame that differs from the client area rules out the unmanaged window; the
            // margins then must equal the frame that openbox actually drew on each side.
            return window().isActiveWindow() && outer != inner &&
                   controller->frameMargins() == QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                          outer.right() - inner.right(),
                                                          outer.bottom() - inner.bottom());
        })) << "the window was never framed and activated";
        // Where the window manager puts it once it has the fitted size and place.
        EXPECT_TRUE(waitFor([&] { return available().contains(window().frameGeometry()); }))
            << "title bar or bottom off the screen";
    }

    QWidget& window() const { return controller->window(); }
    VellScrollArea& area() const { return controller->scrollArea(); }
    QScrollBar& scroll() const { return *area().verticalScrollBar(); }
    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Whether all of `widget` lies in the visible part of the content.
    bool inView(const QWidget& widget) const {
        // Maps the widget's origin into viewport coordinates, so that scrolling is taken into
        // account.
        const QRect shown(widget.mapTo(area().viewport(), QPoint(0, 0)), widget.size());
        return area().viewport()->rect().contains(shown);
    }
    template <class T>
    T& child(const char* name) const {
        // Finds a descendant of the view by object name and records a failure when there is none.
        T* found = controller->view().findChild<T*>(QString::fromLatin1(name));
        if (!found) ADD_FAILURE() << "no " << name;
        return *found;
    }
    // Polls until the scroll bar reaches exactly `value`.
    bool scrollsTo(int value) {
        return waitFor([&] { return scroll().value() == value; });
    }
    void screenshot(const QString& name) {
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("QUILLMARK_BINARY_DIR", QDir::currentPath());
        QDir directory(QDir(dir).filePath(QStringLiteral("preferences-renderings")));
        ASSERT_TRUE(directory.mkpath(QStringLiteral(".")));
        QImage shot;
        ASSERT_TRUE(waitFor([&] {
            // Grabs the whole screen, root window 0, with the frame and title bar, retrying until
            // an image comes back.
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return !shot.isNull();
        }));
        ASSERT_TRUE(shot.save(directory.filePath(name)));
    }

    // One openbox process shared by every test in the suite, created in SetUpTestSuite.
    static inline QProcess* windowManager = nullptr;
    PreferencesHarness harness;
    XTestKeyboard keyboard;
    std::unique_ptr<PreferencesWindowController> controller;
};

TEST_F(PreferencesWindowX11Test, TheFrameFillsTheScreenHeightAndNoMoreAndTheRestOfTheContentScrolls) {
    const QRect frame = window().frameGeometry();
    // The frame spans the available height from top to bottom.
    EXPECT_EQ(frame.top(), available().top());
    EXPECT_EQ(frame.bottom(), available().bottom()) << "as high as the screen lets it";
    EXPECT_GT(controller->frameMargins().top(), 0) << "openbox's title bar";
    EXPECT_EQ(window().width(), 880);
    EXPECT_EQ(controller->view().height(), controller->view().fittingHeight());
    // The scroll range is how much taller the content is than the viewport.
    EXPECT_EQ(scroll().maximum(), controller->view().height() - area().viewport()->height());
    EXPECT_TRUE(area().scrollBar().isVisible());
    // On this 768-pixel-high screen the last section starts below the visible part.
    EXPECT_FALSE(inView(child<VellCheckbox>("crashReportingCheckbox")));
    screenshot(QStringLiteral("preferences-1366x768.png"));

    // The wheel over the content, as the pointer gives it.
    const QPoint centre = window().geometry().center();
    // Moves the pointer to the window's centre and clicks button 5, the X wheel-down button, three
    // times.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()), QStringLiteral("click"),
         QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("5")});
    EXPECT_TRUE(waitFor([&] { return scroll().value() > 0; })) << "the wheel did not scroll";

    // No field has the focus: the keys of the window scroll it.
    keyboard.tap({keys::Home});
    ASSERT_TRUE(scrollsTo(0));
    keyboard.tap({keys::Page_Down});
    // Page Down moves one page step, capped at the end of the range.
    EXPECT_TRUE(scrollsTo(std::min(scroll().pageStep(), scroll().maximum())));
    keyboard.tap({keys::End});
    ASSERT_TRUE(scrollsTo(scroll().maximum()));
    EXPECT_TRUE(inView(child<VellCheckbox>("crashReportingCheckbox"))) << "the last section can be reached";
    screenshot(QStringLiteral("preferences-1366x768-scrolled.png"));
    keyboard.tap({keys::Up});
    // Up from the bottom moves one single step.
    EXPECT_TRUE(scrollsTo(scroll().maximum() - scroll().singleStep()));
}

TEST_F(PreferencesWindowX11Test, TheSPLRowsLengthenTheScrollAndAFocusedFieldScrollsIntoView) {
    const QRect before = window().frameGeometry();
    const int range = scroll().maximum();
    harness.store.splReadoutEnabled.set(true);
    // Runs the queue on each poll until the added rows lengthen the scroll range.
    ASSERT_TRUE(waitFor([&] {
        harness.queue.runPending();
        return scroll().maximum() > range;
    }));
    // The frame cannot grow, because it already fills the screen height.
    EXPECT_EQ(window().frameGeometry(), before) << "already as high as the screen";
    EXPECT_GE(scroll().maximum() - range, 24);

    auto& spl = child<VellNumericField>("splField");
    EXPECT_FALSE(inView(spl));
    // Uses the Tab reason, as keyboard focus would, so the area scrolls the field into view.
    spl.lineEdit().setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitFor([&] { return inView(spl); })) << "the focused field was left out of view";

    // With a field focused the arrows are the field's; Page Up still scrolls.
    const int value = scroll().value();
    // Up goes to the focused line edit and does not scroll, so only Page Up's one page, floored at
    // 0, should move the view.
    keyboard.tap({keys::Up});
    keyboard.tap({keys::Page_Up});
    EXPECT_TRUE(scrollsTo(std::max(0, value - scroll().pageStep())));
}

// The kit control that shows a focus: the widget itself, or the field around a line edit.
const VellWidget* controlOf(const QWidget* focused) {
    // A kit widget is its own control; otherwise the focused widget's parent, such as the field
    // around a line edit, is the control.
    if (const auto* control = dynamic_cast<const VellWidget*>(focused)) return control;
    return focused ? dynamic_cast<const VellWidget*>(focused->parentWidget()) : nullptr;
}

TEST_F(PreferencesWindowX11Test, TabReachesEveryControlInReadingOrderEachInViewAndOutlined) {
    // What a user can reach, in reading order: the left column, then the right, each top to bottom and
    // left to right.
    const QWidget& view = controller->view();
    std::vector<QWidget*> expected;
    for (QWidget* widget : view.findChildren<QWidget*>()) {
        // Counts only widgets that take Tab focus themselves, with no focus proxy, and are enabled
        // and visible within the view.
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isVisibleTo(&view) &&
            widget->isEnabled())
            expected.push_back(widget);
    }
    auto place = [&view](const QWidget* widget) {
        const QPoint centre = widget->mapTo(&view, widget->rect().center());
        // Sorts by column, where false (left) comes before true (right), then by y and then by x.
        // A centre exactly at half the width counts as the right column. So a widget at (300, 500)
        // comes before one at (600, 100).
        return std::tuple{centre.x() >= view.width() / 2, centre.y(), centre.x()};
    };
    // The stable sort keeps the `findChildren` order for widgets at the same place.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const QWidget* a, const QWidget* b) { return place(a) < place(b); });
    ASSERT_GT(expected.size(), 30u);

    std::vector<QWidget*> visited;
    QWidget* previous = QApplication::focusWidget();
    // Allows one tap past the full count, so focus can come back round to the first control, which
    // ends the loop.
    for (std::size_t step = 0; step <= expected.size(); ++step) {
        keyboard.tap({keys::Tab});
        QWidget* focused = nullptr;
        // Waits until the focus lands on a widget other than the previous one; a Tab that does
        // nothing fails here.
        ASSERT_TRUE(waitFor([&] {
            focused = QApplication::focusWidget();
            return focused && focused != previous;
        })) << "Tab went nowhere after "
            << visited.size() << " controls";
        previous = focused;
        if (!visited.empty() && focused == visited.front()) break;
        visited.push_back(focused);
        // Names the failure after the kit control when there is one.
        const QString name = controlOf(focused) ? controlOf(focused)->objectName() : focused->objectName();
        EXPECT_TRUE(waitFor([&] { return inView(*focused); })) << name.toStdString() << " was left out of view";
        ASSERT_NE(controlOf(focused), nullptr) << name.toStdString();
        EXPECT_TRUE(controlOf(focused)->showsFocusRing()) << name.toStdString();
    }
    // The Tab order must match the reading order exactly, with no control skipped or added.
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(QApplication::focusWidget(), expected.front()) << "Tab comes round";
    // Shift is held while Tab is tapped.
    keyboard.tap({keys::Shift_L, keys::Tab});
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == expected.back(); })) << "Shift+Tab goes back";
    EXPECT_TRUE(waitFor([&] { return inView(*expected.back()); }));
    screenshot(QStringLiteral("preferences-1366x768-keyboard.png"));
}

TEST_F(PreferencesWindowX11Test, EverySettingCanBeChangedFromTheKeyboard) {
    auto focusByTab = [](QWidget& widget) {
        // Gives the focus with the Tab reason directly, without walking the whole Tab order.
        widget.setFocus(Qt::TabFocusReason);
        return waitFor([&] { return widget.hasFocus(); });
    };
    auto& meters = child<VellCheckbox>("showMetersCheckbox");
    const bool metersBefore = harness.store.showMetersOnLaunch.value();
    ASSERT_TRUE(focusByTab(meters));
    // Space toggles the focused checkbox.
    keyboard.tap({keys::space});
    EXPECT_TRUE(waitFor([&] { return harness.store.showMetersOnLaunch.value() != metersBefore; }));

    auto& size = child<QWidget>("sizePicker");
    const HUDSize sizeBefore = harness.store.hudSize.value();
    ASSERT_TRUE(focusByTab(size));
    // The Right arrow moves the size picker to another size.
    keyboard.tap({keys::Right});
    EXPECT_TRUE(waitFor([&] { return harness.store.hudSize.value() != sizeBefore; }));

    auto& set = child<VellButton>("referenceSet2");
    ASSERT_TRUE(set.isEnabled());
    ASSERT_TRUE(focusByTab(set));
    keyboard.tap({keys::space});
    // The set button stores the level reported in SetUp, -18.5, as the second reference level.
    EXPECT_TRUE(waitFor([&] { return harness.store.referenceLevels.value()[1].level == -18.5; }));

    auto& mute = controller->view().recorder(HotkeyAction::mute);
    ASSERT_TRUE(focusByTab(mute));
    // Return starts recording; Control+F5 is then recorded, ends the recording and is stored as
    // the mute binding.
    keyboard.tap({keys::Return});
    ASSERT_TRUE(waitFor([&] { return mute.isRecording(); }));
    keyboard.tap({keys::Control_L, keys::F5});
    EXPECT_TRUE(waitFor([&] {
        const auto& bindings = harness.store.bindings.value();
        const auto found = bindings.find(HotkeyAction::mute);
        return !mute.isRecording() && found != bindings.end() && found->second == HotkeyBinding{96, 0x1000, "F5"};
    }));
}

}  // namespace
}  // namespace quillmark::testing
