// Window shortcuts on a real X server: the File menu's Close, Ctrl+W, hides the About window, which
// shows again where it was; Ctrl+, which the tray menu shows beside "Preferences…", opens them from our
// windows.
#include "ManualMainQueue.h"
#include "ScopedEnvironment.h"
#include "TestApplication.h"
#include "WidgetTestSupport.h"
#include "X11TestSupport.h"
#include "XTestKeyboard.h"

#include "app/AppDelegate.h"
#include "app/shell/WindowShortcuts.h"
#include "app/dialogs/AboutWindowController.h"
#include "app/preferences/HotkeyRecorderField.h"
#include "app/preferences/PreferencesView.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/services/LoginItemController.h"
#include "app/settings/MemoryUserDefaults.h"
#include "app/settings/PreferencesStore.h"
#include "core/MonitorStateStore.h"
#include "platform/autostart/XdgLoginItemService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

namespace quillmark::testing {
namespace {

// Raw keysyms tapped together with keysym::Control_L, so the X server delivers real Ctrl+W and
// Ctrl+, key events.
constexpr std::uint32_t kW = 0x77;
constexpr std::uint32_t kComma = 0x2c;

TEST(WindowShortcutsX11, ControlWHidesTheAboutWindowAndItShowsAgainWhereItWas) {
    testApplication<QApplication>();
    XTestKeyboard keyboard;
    AboutWindowController about;
    about.show(HUDAppearance::dark);
    // Keys go to the active window, so tapping before activation could send Ctrl+W elsewhere.
    ASSERT_TRUE(waitFor([&] { return about.window().isActiveWindow(); }));
    // Recorded once shown, to compare after hiding and showing again.
    const QPoint position = about.window().pos();

    keyboard.tap({keysym::Control_L, kW});
    // The hide happens during event processing, so waitFor polls rather than checking at once.
    ASSERT_TRUE(waitFor([&] { return !about.window().isVisible(); }));

    about.show(HUDAppearance::dark);
    ASSERT_TRUE(waitFor([&] { return about.window().isVisible(); }));
    EXPECT_EQ(about.window().pos(), position);
}

TEST(WindowShortcutsX11, ControlCommaOpensThePreferencesFromOurWindows) {
    testApplication<QApplication>();
    XTestKeyboard keyboard;
    QTemporaryDir configHome;
    // Points XDG_CONFIG_HOME at the temporary directory while the delegate exists, so config-home
    // lookups land there.
    ScopedEnvironment configEnvironment("XDG_CONFIG_HOME", configHome.path().toStdString().c_str());
    // Work posted to this queue runs only when runPending() is called.
    ManualMainQueue queue;
    MemoryUserDefaults defaults;
    AppDelegate::Options options;
    options.queue = &queue;
    options.defaults = &defaults;
    AppDelegate delegate(options);
    // Drains the queue on each poll because opening the preferences may be posted there; the null
    // check covers the time before the window exists.
    auto preferencesActive = [&] {
        queue.runPending();
        return delegate.preferencesWindow() && delegate.preferencesWindow()->window().isActiveWindow();
    };

    delegate.showAbout();
    ASSERT_TRUE(waitFor([&] { return delegate.aboutWindow()->window().isActiveWindow(); }));
    keyboard.tap({keysym::Control_L, kComma});
    ASSERT_TRUE(waitFor(preferencesActive)) << "Ctrl+, in the About window did not bring the preferences";

    // Back in the About window, and again, the same preferences window comes to the front.
    QWidget& preferences = delegate.preferencesWindow()->window();
    // Brings the About window back in front of the preferences, so the next tap starts from it
    // again.
    delegate.showAbout();
    ASSERT_TRUE(waitFor([&] { return delegate.aboutWindow()->window().isActiveWindow(); }));
    keyboard.tap({keysym::Control_L, kComma});
    ASSERT_TRUE(waitFor(preferencesActive));
    // Same widget address: the existing preferences window is raised, not a new one made.
    EXPECT_EQ(&delegate.preferencesWindow()->window(), &preferences);

    // In the preferences window itself it keeps them open.
    keyboard.tap({keysym::Control_L, kComma});
    // The preferences are already active, so without delivering the key first waitFor could pass
    // before the tap is handled.
    QCoreApplication::processEvents();
    EXPECT_TRUE(waitFor(preferencesActive));
    // Ctrl+, does not hide the other windows.
    EXPECT_TRUE(delegate.aboutWindow()->window().isVisible());
}

// A hotkey field that records takes Ctrl+, as the combination to record; the shortcut does not fire.
TEST(WindowShortcutsX11, ControlCommaGivesWayToAHotkeyFieldThatRecords) {
    testApplication<QApplication>();
    XTestKeyboard keyboard;
    QTemporaryDir configHome;
    MemoryUserDefaults defaults;
    PreferencesStore store(defaults);
    MonitorStateStore monitor;
    LoginItemController loginItem(
        std::make_unique<XdgLoginItemService>("/opt/quillmark/bin/quillmark", configHome.path().toStdString()));
    ManualMainQueue queue;
    PreferencesWindowController preferences(store, monitor, loginItem, queue);
    int opened = 0;
    // The callback only counts, so the test sees whether the shortcut fired without opening
    // anything.
    WindowShortcuts::installPreferences(preferences.window(), [&] { ++opened; });
    preferences.show();
    // show() may post work to the queue; it runs before waiting for activation.
    queue.runPending();
    ASSERT_TRUE(waitFor([&] { return preferences.window().isActiveWindow(); }));

    HotkeyRecorderField& field = preferences.view().recorder(HotkeyAction::mute);
    // Clicking the cell's centre starts recording, checked on the next line.
    click(field, field.cellRect().center());
    ASSERT_TRUE(field.isRecording());
    keyboard.tap({keysym::Control_L, kComma});
    // Recording ends once the field has taken a combination.
    ASSERT_TRUE(waitFor([&] { return !field.isRecording(); }));
    EXPECT_EQ(field.shownText(), QStringLiteral("Ctrl+,"));
    // The field consumed the key, so the shortcut's callback did not run.
    EXPECT_EQ(opened, 0);

    // The same keys after recording reach the window shortcut and count once.
    keyboard.tap({keysym::Control_L, kComma});
    EXPECT_TRUE(waitFor([&] { return opened == 1; })) << "once the recording is over, the shortcut works";
}

}  // namespace
}  // namespace quillmark::testing
