// Our fixed windows under a real window manager (openbox): what they tell it they offer, what it makes
// of that, a modal dialog that it minimises all the same, and our dialogs above windows that keep above.
#include "WidgetTestSupport.h"

#include "app/dialogs/AboutWindowController.h"
#include "app/dialogs/ConsentDialog.h"
#include "app/dialogs/NoticeDialog.h"
#include "app/meters/MeterWindowController.h"
#include "app/settings/MemoryUserDefaults.h"
#include "core/MeterStore.h"

#include "ManualMainQueue.h"

#include "OpenboxWindowManager.h"
#include "TestApplication.h"
#include "X11TestSupport.h"
#include "XcbReplies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <vector>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace quillmark::testing {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

// _MOTIF_WM_HINTS, as Motif's window manager defined it and the others read it.
struct MotifHints {
    static constexpr std::uint32_t functionsFlag = 1, decorationsFlag = 2;
    static constexpr std::uint32_t functionAll = 1, functionMinimise = 8, functionMaximise = 16;
    static constexpr std::uint32_t decorationAll = 1, decorationMinimise = 32, decorationMaximise = 64;
    std::uint32_t flags = 0;
    std::uint32_t functions = 0;
    std::uint32_t decorations = 0;
};

std::optional<MotifHints> motifHints(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t atom = internAtom(connection, "_MOTIF_WM_HINTS");
    ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, atom, 0, 5), nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 12) return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return MotifHints{values[0], values[1], values[2]};
}

xcb_window_t idOf(QWidget& window) { return static_cast<xcb_window_t>(window.winId()); }

// The managed windows from the bottom of the stack to its top, as the manager publishes them.
std::vector<xcb_window_t> stackingOrder(xcb_connection_t* connection) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t atom = internAtom(connection, "_NET_CLIENT_LIST_STACKING");
    ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, atom, XCB_ATOM_WINDOW, 0, 1024),
                               nullptr),
        &std::free);
    if (!reply || reply->type != XCB_ATOM_WINDOW) return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return {windows, windows + xcb_get_property_value_length(reply.get()) / sizeof(xcb_window_t)};
}

// Whether `upper` is stacked above `lower`; false while either is not managed.
bool isAbove(xcb_connection_t* connection, xcb_window_t upper, xcb_window_t lower) {
    const std::vector<xcb_window_t> order = stackingOrder(connection);
    const auto up = std::find(order.begin(), order.end(), upper);
    const auto low = std::find(order.begin(), order.end(), lower);
    return up != order.end() && low != order.end() && up > low;
}

bool ask() {
    return ConsentDialog::run(QStringLiteral("Launch at login"), QStringLiteral("Start Quillmark when you log in?"),
                              QStringLiteral("Start at login"), QStringLiteral("Not now"), HUDAppearance::dark);
}

// Notes whether a window was ever minimised while it watches, however briefly.
class MinimisedWatch : public QObject {
public:
    explicit MinimisedWatch(QWidget& window) : window_(window) { window.installEventFilter(this); }
    ~MinimisedWatch() override { window_.removeEventFilter(this); }

    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && window_.isMinimized()) seen = true;
        return false;
    }

private:
    QWidget& window_;
};

class WindowFunctionsX11Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager.isManaging()) << manager.error(); }

    bool isManagedAndNormal(QWidget& window) {
        return manager.wmState(idOf(window)) == OpenboxWindowManager::normalState;
    }

    QApplication& application = widgetTestApplication();
    OpenboxWindowManager manager;
};

// The hints say: no minimise, no maximise, as functions and as buttons. Openbox keeps its own minimise
// for every normal window and dialog whatever the hints say; maximising a fixed-size window it leaves out.
TEST_F(WindowFunctionsX11Test, TheConsentDialogAndTheAboutWindowTellTheManagerTheyHaveNoMinimiseOrMaximise) {
    auto check = [&](QWidget& window) {
        ASSERT_TRUE(waitFor([&] { return isManagedAndNormal(window); }));
        const std::optional<MotifHints> hints = motifHints(manager.connection(), idOf(window));
        ASSERT_TRUE(hints) << "no _MOTIF_WM_HINTS: the manager is told nothing";
        ASSERT_TRUE(hints->flags & MotifHints::functionsFlag);
        EXPECT_EQ(hints->functions &
                      (MotifHints::functionAll | MotifHints::functionMinimise | MotifHints::functionMaximise),
                  0u);
        if (hints->flags & MotifHints::decorationsFlag) {
            EXPECT_EQ(hints->decorations &
                          (MotifHints::decorationAll | MotifHints::decorationMinimise | MotifHints::decorationMaximise),
                      0u);
        }
        const std::vector<std::string> allowed = manager.atomNames(idOf(window), "_NET_WM_ALLOWED_ACTIONS");
        EXPECT_THAT(allowed, IsSupersetOf({"_NET_WM_ACTION_MOVE"})) << "the manager has not looked at it yet";
        EXPECT_THAT(allowed, Not(Contains("_NET_WM_ACTION_MAXIMIZE_HORZ")));
        EXPECT_THAT(allowed, Not(Contains("_NET_WM_ACTION_MAXIMIZE_VERT")));
        EXPECT_THAT(allowed, Not(Contains("_NET_WM_ACTION_RESIZE")));
    };
    {
        SCOPED_TRACE("consent dialog");
        whenDialogOpens([&](DialogWindow& dialog) {
            check(dialog);
            pressKey(dialog, Qt::Key_Escape);
        });
        EXPECT_FALSE(ask());
    }
    {
        SCOPED_TRACE("About window");
        AboutWindowController about;
        about.show(HUDAppearance::light);
        check(about.window());
        EXPECT_THAT(manager.atomNames(idOf(about.window()), "_NET_WM_ALLOWED_ACTIONS"),
                    Contains("_NET_WM_ACTION_CLOSE"));
    }
}

// While a question waits, nothing else of ours takes input to bring it back: a dialog the manager
// minimises returns at once, in front and active, and still answers.
TEST_F(WindowFunctionsX11Test, AModalDialogMinimisedByTheManagerComesBackAndStillAnswers) {
    bool cameBack = false;
    whenDialogOpens([&](DialogWindow& dialog) {
        ASSERT_TRUE(waitFor([&] { return isManagedAndNormal(dialog) && dialog.isActiveWindow(); }));
        MinimisedWatch watch(dialog);
        manager.minimise(idOf(dialog));
        ASSERT_TRUE(waitFor([&] { return watch.seen; })) << "the manager did not minimise the dialog";
        cameBack = waitFor([&] { return isManagedAndNormal(dialog) && dialog.isActiveWindow(); });
        EXPECT_FALSE(dialog.isMinimized());
        pressKey(dialog, Qt::Key_Return);
    });
    EXPECT_TRUE(ask());
    EXPECT_TRUE(cameBack) << "the dialog stayed minimised";
}

// A window of another program (another copy's meters) that keeps above the others, on a connection of
// its own; unmapped and destroyed with the object.
class OtherProgramsKeptAboveWindow {
public:
    explicit OtherProgramsKeptAboveWindow(const QRect& frame) : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t background = screen->black_pixel;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root,
                          static_cast<std::int16_t>(frame.x()), static_cast<std::int16_t>(frame.y()),
                          static_cast<std::uint16_t>(frame.width()), static_cast<std::uint16_t>(frame.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        const xcb_atom_t above = internAtom(connection_, "_NET_WM_STATE_ABOVE");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, internAtom(connection_, "_NET_WM_STATE"),
                            XCB_ATOM_ATOM, 32, 1, &above);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
    }
    ~OtherProgramsKeptAboveWindow() {
        xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }
    OtherProgramsKeptAboveWindow(const OtherProgramsKeptAboveWindow&) = delete;
    OtherProgramsKeptAboveWindow& operator=(const OtherProgramsKeptAboveWindow&) = delete;

    xcb_window_t id() const { return window_; }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
};

// The meter window keeps above other windows; a question or notice of ours once opened beneath it, out
// of sight while it held the program's input. The meters sit in the middle of the screen, where the
// dialogs open, and are raised once more while the dialog is open, as a click on them would.
TEST_F(WindowFunctionsX11Test, QuestionsAndNoticesOpenAboveTheMeterWindowAndStayThere) {
    ManualMainQueue queue;
    MeterStore store{queue};
    MemoryUserDefaults defaults;
    MeterWindowController meters{store, defaults, queue};
    meters.show();
    meters.window().move(QGuiApplication::primaryScreen()->availableGeometry().center() -
                         meters.window().rect().center());
    ASSERT_TRUE(waitFor([&] { return isManagedAndNormal(meters.window()); }));
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"a question", [] { ask(); }},
        {"a notice",
         [] {
             NoticeDialog::run(QStringLiteral("Check for Updates"), QStringLiteral("No feed."), HUDAppearance::dark);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool aboveAtOpen = false;
        bool aboveAfterRaise = false;
        whenDialogOpens([&](DialogWindow& dialog) {
            const xcb_window_t meterWindow = idOf(meters.window());
            aboveAtOpen = waitFor(
                [&] { return isManagedAndNormal(dialog) && isAbove(manager.connection(), idOf(dialog), meterWindow); });
            meters.window().raise();
            aboveAfterRaise = !waitFor([&] { return !isAbove(manager.connection(), idOf(dialog), meterWindow); },
                                       std::chrono::milliseconds(1500));
            pressKey(dialog, Qt::Key_Escape);
        });
        c.open();
        EXPECT_TRUE(aboveAtOpen) << "the dialog opened beneath the meters";
        EXPECT_TRUE(aboveAfterRaise) << "the meters went over the open dialog";
    }
}

// A second copy with settings of its own asked its first-run question beneath the first copy's meters.
TEST_F(WindowFunctionsX11Test, AQuestionOpensAboveAnotherProgramsWindowThatKeepsAbove) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    OtherProgramsKeptAboveWindow other(QRect(screen.center() - QPoint(200, 150), QSize(400, 300)));
    ASSERT_TRUE(waitFor([&] { return manager.wmState(other.id()) == OpenboxWindowManager::normalState; }));
    bool above = false;
    whenDialogOpens([&](DialogWindow& dialog) {
        above = waitFor(
            [&] { return isManagedAndNormal(dialog) && isAbove(manager.connection(), idOf(dialog), other.id()); });
        pressKey(dialog, Qt::Key_Escape);
    });
    ask();
    EXPECT_TRUE(above) << "the question opened beneath the other program's window";
}

}  // namespace
}  // namespace quillmark::testing
