// The preferences window on two monitors of different scale under a real window manager (openbox): one
// X screen of 3286x1080 split by RandR monitors into LEFT (1366x768, scale 1) and RIGHT (1920x1080,
// scale 2), as a desktop sets up a HiDPI laptop beside an ordinary monitor. Whichever monitor is the
// primary one and whichever the window is on, the window keeps its content's width, fits the screen it
// is on and comes to rest, and the event loop keeps running. Screenshots of each monitor go to
// <build>/preferences-renderings/.
#include "app/preferences/PreferencesView.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/preferences/kit/VellScrollArea.h"

#include "OpenboxWindowManager.h"
#include "PreferencesTestSupport.h"
#include "WidgetTestSupport.h"
#include "X11TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <string>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

struct Monitor {
    const char* name;
    const char* geometry;  // width/mm x height/mm + x + y, as xrandr takes it
    const char* output;
};
constexpr Monitor kLeft{"LEFT", "1366/361x768/203+0+0", "screen"};
constexpr Monitor kRight{"RIGHT", "1920/508x1080/286+1366+0", "none"};

std::string setMonitorCommand(const Monitor& monitor, bool primary) {
    return std::string("xrandr --setmonitor '") + (primary ? "*" : "") + monitor.name + "' " + monitor.geometry + " " +
           monitor.output;
}

bool run(const std::string& command) {
    QProcess process;
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromStdString(command)});
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QScreen* screenNamed(const char* name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String(name)) return screen;
    return nullptr;
}

class PreferencesMixedScaleX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // No session bus: the desktop services it offers are not needed here, and libdbus leaks on exit.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        qputenv("QT_SCREEN_SCALE_FACTORS", "LEFT=1;RIGHT=2");
        // The monitors before the application, which reads them when it starts.
        const std::string command = setMonitorCommand(kLeft, true) + " && " + setMonitorCommand(kRight, false);
        monitorsSet = std::system(command.c_str()) == 0;
        widgetTestApplication();
        windowManager = new OpenboxWindowManager;
    }
    static void TearDownTestSuite() {
        delete windowManager;
        windowManager = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(monitorsSet) << "xrandr could not split the screen into two monitors";
        ASSERT_TRUE(windowManager->isManaging()) << windowManager->error();
        ASSERT_TRUE(screenNamed(kLeft.name) && screenNamed(kRight.name)) << "Qt sees no LEFT and RIGHT screens";
        ASSERT_EQ(screenNamed(kRight.name)->devicePixelRatio(), 2);
        ASSERT_EQ(screenNamed(kLeft.name)->devicePixelRatio(), 1);
        harness.reportLevel(-18.5);
        controller = std::make_unique<PreferencesWindowController>(harness.store, harness.monitor, harness.loginItem,
                                                                   harness.queue);
        controller->show();
        ASSERT_TRUE(waitFor([&] {
            harness.queue.runPending();
            return window().isActiveWindow() && window().frameGeometry() != window().geometry();
        })) << "the window was never framed and activated";
        heartbeat.setInterval(20);
        QObject::connect(&heartbeat, &QTimer::timeout, [this] { ++beats; });
        heartbeat.start();
        window().windowHandle()->installEventFilter(&resizes);
    }
    void TearDown() override {
        if (controller) window().windowHandle()->removeEventFilter(&resizes);
    }

    QWidget& window() const { return controller->window(); }
    // The screen the window is on, as Qt has it.
    QScreen& screen() const { return *window().screen(); }

    // Counts the resizes the window system reports for the window.
    struct ResizeCounter : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize) ++count;
            return false;
        }
    };

    // Runs the event loop and the main queue for `span`; how many resizes came in it.
    int resizesWithin(std::chrono::milliseconds span) {
        const int before = resizes.count;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < span.count()) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            harness.queue.runPending();
        }
        return resizes.count - before;
    }

    // After a change of the monitors or a move (begun when the window had had `resizesBefore`
    // resizes): the window comes to rest within a few steps, the event loop keeps running, and the
    // window fits the screen it is on with its content's width.
    void expectSettledAndFitted(const std::string& after, int resizesBefore) {
        SCOPED_TRACE(after);
        const int beatsBefore = beats;
        resizesWithin(1500ms);
        EXPECT_LE(resizes.count - resizesBefore, 6) << "the window kept changing size";
        EXPECT_EQ(resizesWithin(1000ms), 0) << "still changing size a second later";
        EXPECT_GE(beats - beatsBefore, 50) << "a 20 ms timer fired " << beats - beatsBefore << " times in 2.5 s";
        EXPECT_EQ(window().width(), PreferencesView::contentWidth) << "on " << screen().name().toStdString();
        EXPECT_EQ(controller->view().width(), PreferencesView::contentWidth);
        const QRect available = screen().availableGeometry();
        EXPECT_TRUE(available.contains(window().frameGeometry()))
            << screen().name().toStdString() << ": frame (" << window().frameGeometry().x() << ","
            << window().frameGeometry().y() << " " << window().frameGeometry().width() << "x"
            << window().frameGeometry().height() << ") beyond the available " << available.width() << "x"
            << available.height();
        const int fullHeight =
            std::max(PreferencesWindowController::minimumContentHeight, controller->view().fittingHeight());
        const QMargins frame = controller->frameMargins();
        EXPECT_EQ(window().height(), std::min(fullHeight, available.height() - frame.top() - frame.bottom()))
            << "as high as " << screen().name().toStdString() << " lets it";
    }

    // Makes `monitor` the primary one, as a desktop's display settings do: the monitor is taken away and
    // set anew, marked, and the application sees each step.
    void makePrimary(const Monitor& monitor) {
        ASSERT_TRUE(run(std::string("xrandr --delmonitor ") + monitor.name));
        ASSERT_TRUE(waitFor([&] {
            harness.queue.runPending();
            return !screenNamed(monitor.name);
        })) << monitor.name
            << " never went";
        ASSERT_TRUE(run(setMonitorCommand(monitor, true)));
        ASSERT_TRUE(waitFor([&] {
            harness.queue.runPending();
            return QGuiApplication::primaryScreen()->name() == QLatin1String(monitor.name);
        })) << monitor.name
            << " never became the primary monitor";
    }

    // Moves the window by its frame, as a user dragging it does, to the top left of `monitor`.
    void moveOnto(const Monitor& monitor) {
        QScreen* target = screenNamed(monitor.name);
        ASSERT_NE(target, nullptr);
        const QRect native(target->geometry().topLeft(), target->size() * target->devicePixelRatio());
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowmove"), QString::number(window().winId()),
                           QString::number(native.x() + 40), QString::number(native.y() + 30)});
        ASSERT_TRUE(waitFor([&] {
            harness.queue.runPending();
            return window().screen() == target;
        })) << "never reached "
            << monitor.name;
    }

    void screenshot(const Monitor& monitor, const QString& name) {
        QScreen* shown = screenNamed(monitor.name);
        ASSERT_NE(shown, nullptr);
        const QString dir = qEnvironmentVariable("QUILLMARK_BINARY_DIR", QDir::currentPath());
        QDir directory(QDir(dir).filePath(QStringLiteral("preferences-renderings")));
        ASSERT_TRUE(directory.mkpath(QStringLiteral(".")));
        QImage shot;
        ASSERT_TRUE(waitFor([&] {
            shot = shown->grabWindow(0).toImage();
            return !shot.isNull();
        }));
        ASSERT_TRUE(shot.save(directory.filePath(name)));
    }

    static inline OpenboxWindowManager* windowManager = nullptr;
    static inline bool monitorsSet = false;
    PreferencesHarness harness;
    std::unique_ptr<PreferencesWindowController> controller;
    ResizeCounter resizes;
    QTimer heartbeat;
    int beats = 0;
};

TEST_F(PreferencesMixedScaleX11Test, ChangingThePrimaryMonitorBackAndForthLeavesTheWindowFittedAndAtRest) {
    expectSettledAndFitted("opened", 0);
    const struct {
        const Monitor& primary;
        const char* step;
    } steps[] = {{kRight, "RIGHT made the primary monitor"},
                 {kLeft, "LEFT made the primary monitor again"},
                 {kRight, "RIGHT the primary monitor once more"}};
    for (const auto& step : steps) {
        const int before = resizes.count;
        ASSERT_NO_FATAL_FAILURE(makePrimary(step.primary));
        expectSettledAndFitted(step.step, before);
    }
}

TEST_F(PreferencesMixedScaleX11Test, MovedToTheMonitorOfTwiceTheScaleTheWindowKeepsItsContentsWidth) {
    int before = resizes.count;
    ASSERT_NO_FATAL_FAILURE(moveOnto(kRight));
    expectSettledAndFitted("moved onto RIGHT", before);
    EXPECT_EQ(window().windowHandle()->devicePixelRatio(), 2);
    screenshot(kRight, QStringLiteral("preferences-scale-2.png"));
    before = resizes.count;
    ASSERT_NO_FATAL_FAILURE(moveOnto(kLeft));
    expectSettledAndFitted("moved back onto LEFT", before);
    screenshot(kLeft, QStringLiteral("preferences-scale-1-after-scale-2.png"));
}

}  // namespace
}  // namespace quillmark::testing
