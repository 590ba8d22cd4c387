// The HUD under a real window manager (openbox) on a 1366x768 screen: nothing frames it, so a click on
// it reaches another program's window below; and every show raises it over a window that covered it.
#include "HUDTestSupport.h"
#include "ManualMainQueue.h"
#include "OpenboxWindowManager.h"
#include "PollUntil.h"
#include "XcbReplies.h"

#include "app/hud/HUDWindowController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

bool clickAt(QPoint point) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()),
                                              QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

// A window of another client as large as the screen, that counts the presses it receives: a managed
// one (a maximised browser, say) or an unmanaged pop-up (another program's on-screen display).
class OtherProgramsWindow {
public:
    enum class Kind { managed, popup };

    explicit OtherProgramsWindow(Kind kind = Kind::managed) : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->white_pixel, kind == Kind::popup ? 1u : 0u, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        map();
    }
    // A window manager that has only just started may miss the first map request: asked again, it
    // manages the window as it would any other.
    void map() {
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
    }
    ~OtherProgramsWindow() { xcb_disconnect(connection_); }
    OtherProgramsWindow(const OtherProgramsWindow&) = delete;
    OtherProgramsWindow& operator=(const OtherProgramsWindow&) = delete;

    xcb_window_t id() const { return window_; }
    // Takes the events that arrived; true once a press has.
    bool wasPressed() {
        while (ReplyPointer<xcb_generic_event_t> event{xcb_poll_for_event(connection_), &std::free}) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) pressed_ = true;
        }
        return pressed_;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    bool pressed_ = false;
};

class HUDWindowManagedX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"); }

    void showHUD() {
        MonitorSnapshot snapshot;
        snapshot.levelDB = -12;
        hud.show(snapshot, MonitorEvent::level, 0, HUDAppearance::dark, std::nullopt);
        ASSERT_TRUE(waitFor([&] { return hud.window().windowHandle() && hud.window().windowHandle()->isExposed(); }));
        QGuiApplication::sync();
    }

    // The children of the root window, bottom to top.
    std::vector<xcb_window_t> stackingOrder() {
        xcb_connection_t* connection = manager.connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        ReplyPointer<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr),
                                                  &std::free};
        if (!tree) return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }

    // The root's child that holds `window`: itself, or the frame a window manager put it in.
    xcb_window_t topLevelOf(xcb_window_t window) {
        xcb_connection_t* connection = manager.connection();
        for (;;) {
            ReplyPointer<xcb_query_tree_reply_t> tree{
                xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free};
            if (!tree || tree->parent == tree->root) return window;
            window = tree->parent;
        }
    }

    bool isAbove(xcb_window_t upper, xcb_window_t lower) {
        const auto order = stackingOrder();
        const auto top = std::find(order.begin(), order.end(), topLevelOf(upper));
        const auto bottom = std::find(order.begin(), order.end(), topLevelOf(lower));
        return top != order.end() && bottom != order.end() && top > bottom;
    }

    xcb_window_t hudWindow() { return static_cast<xcb_window_t>(hud.window().winId()); }

    // The whole screen as the X server shows it, for a person to look at (<build>/hud-renderings/).
    static void saveScreen(const QString& name) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        const QDir directory(QDir(qEnvironmentVariable("QUILLMARK_BINARY_DIR", QDir::currentPath()))
                                 .filePath(QStringLiteral("hud-renderings")));
        ASSERT_TRUE(directory.mkpath(QStringLiteral(".")));
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(screen.save(directory.filePath(name + QStringLiteral(".png"))));
    }

    QApplication& application = hudTestApplication();
    OpenboxWindowManager manager;  // before any window, as a desktop session is
    ManualMainQueue queue;
    HUDWindowController hud{queue};
};

TEST_F(HUDWindowManagedX11Test, NothingFramesTheHUDAndAClickOnItReachesTheWindowBelow) {
    ASSERT_TRUE(manager.isManaging()) << manager.error();
    OtherProgramsWindow below;
    const auto managed = [&] { return manager.wmState(below.id()) == OpenboxWindowManager::normalState; };
    for (int attempt = 0; attempt < 10 && !managed(); ++attempt) {
        if (!waitFor(managed, 500ms)) below.map();
    }
    ASSERT_TRUE(managed()) << "openbox never managed the other program's window";
    showHUD();

    EXPECT_EQ(topLevelOf(hudWindow()), hudWindow()) << "a window manager framed the HUD";
    EXPECT_EQ(hud.window().geometry(), QRect(1366 - 240 - 16, 16, 240, 88));
    EXPECT_TRUE(isAbove(hudWindow(), below.id()));
    saveScreen(QStringLiteral("hud-over-another-window-openbox"));
    ASSERT_TRUE(clickAt(hud.window().geometry().center()));
    EXPECT_TRUE(waitFor([&] { return below.wasPressed(); })) << "the press went to the HUD instead";
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(QApplication::activeWindow(), nullptr) << "the HUD took the focus";
}

// A window put over the HUD while it shows (another program's pop-up here; a window manager that stacks
// its "above" layer over unmanaged windows does the same to the meter window): the next hotkey's show
// raises the HUD again.
TEST_F(HUDWindowManagedX11Test, EveryShowRaisesTheHUDOverAWindowThatCoveredIt) {
    ASSERT_TRUE(manager.isManaging()) << manager.error();
    showHUD();
    OtherProgramsWindow popup(OtherProgramsWindow::Kind::popup);
    ASSERT_TRUE(waitFor([&] { return isAbove(popup.id(), hudWindow()); })) << "the pop-up did not cover the HUD";
    ASSERT_TRUE(hud.window().isVisible());

    showHUD();  // the next hotkey, while the HUD still shows
    EXPECT_TRUE(waitFor([&] { return isAbove(hudWindow(), popup.id()); })) << "the HUD stayed under the pop-up";
}

}  // namespace
}  // namespace quillmark::testing
