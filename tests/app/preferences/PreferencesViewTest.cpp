/*
 * Drives a shown `PreferencesView` through its real child widgets and checks the effect on a
 * `PreferencesHarness`, which supplies the settings store, the login item, the level monitor, a
 * work queue and the saved defaults. Tests type, press and click through helpers, then run the
 * harness queue, so store changes that were posted reach the widgets before anything is checked. A
 * `HotkeySuspension` pair of callbacks records into `suspensions` when the view suspends and
 * resumes the global hotkeys. The tests cover numeric field commit and refusal, SPL calibration,
 * reference rows, hotkey notices and conflicts, the startup entry and the recording lifecycle.
 */
#include "app/preferences/PreferencesView.h"

#include "app/preferences/HotkeyRecorderField.h"
#include "app/preferences/HotkeyRow.h"
#include "app/preferences/MonoLabel.h"
#include "app/preferences/kit/Caption.h"
#include "app/preferences/kit/Row.h"
#include "app/preferences/kit/VellButton.h"
#include "app/preferences/kit/VellCheckbox.h"
#include "app/preferences/kit/VellLabelField.h"
#include "app/preferences/kit/VellNumericField.h"
#include "app/preferences/kit/VellSegmented.h"

#include "CommaLocale.h"
#include "PollUntil.h"
#include "PreferencesTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

namespace quillmark::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PreferencesViewTest : public ::testing::Test {
protected:
    // The Qt application object must exist before any widget is built, so it is set up before the
    // view.
    void SetUp() override {
        widgetTestApplication();
        view = std::make_unique<PreferencesView>(
            harness.store, harness.loginItem, harness.monitor, harness.queue,
            HotkeySuspension{[this] { suspensions.push_back(true); }, [this] { suspensions.push_back(false); }});
        // The view is shown so that visibility checks on rows and captions reflect what a user
        // would see.
        view->show();
    }
    template <class T>
    T& child(const char* name) const {
        // Widgets are found by their object name anywhere under the view. A missing name is
        // reported as a test failure that names the widget.
        T* found = view->findChild<T*>(QString::fromLatin1(name));
        if (!found) ADD_FAILURE() << "no " << name;
        return *found;
    }
    VellNumericField& field(const char* name) const { return child<VellNumericField>(name); }
    // Replaces the field's text, commits it with Return, then runs the queue so the store's
    // reaction and the field's refill are visible to the next check.
    void submit(const char* name, const QString& text) {
        VellNumericField& f = field(name);
        retype(f.lineEdit(), text);
        press(f.lineEdit(), Qt::Key_Return);
        harness.queue.runPending();
    }
    // There is no Return here, because the SPL field acts on each edit as it is typed.
    void typeSPL(const QString& text) {
        retype(field("splField").lineEdit(), text);
        harness.queue.runPending();
    }
    void set(Published<bool>& setting, bool on) {
        setting.set(on);
        harness.queue.runPending();
    }
    // Clicks at the centre of the button's widget geometry, using QWidget::height explicitly for
    // the vertical midpoint.
    static void clickButton(VellButton& button) {
        click(button, QPointF(button.width() / 2.0, button.QWidget::height() / 2.0));
    }

    // The harness is declared before the view, so it is destroyed after it. The view holds
    // references into the harness, and destroying the view first avoids them dangling.
    PreferencesHarness harness;
    // The hotkeys' suspension (true) and resumption (false), in order.
    std::vector<bool> suspensions;
    std::unique_ptr<PreferencesView> view;
};

TEST_F(PreferencesViewTest, DurationsOutsideTheRangeOrNotNumbersPutTheStoredOneBack) {
    // The harness starts with a stored duration of 2 seconds. Every refused entry must put that
    // text back and leave the store unchanged.
    EXPECT_EQ(field("durationField").text(), QStringLiteral("2"));
    for (const char* refused : {"0.2", "61", "two", "", "nan", "1,5"}) {
        SCOPED_TRACE(refused);
        submit("durationField", QString::fromLatin1(refused));
        EXPECT_EQ(field("durationField").text(), QStringLiteral("2"));
        EXPECT_EQ(harness.store.hudDurationSeconds.value(), 2);
    }
    const std::pair<const char*, double> accepted[] = {{" 3 ", 3}, {"60", 60}, {"0.25", 0.25}, {"2.5", 2.5}};
    for (const auto& [text, seconds] : accepted) {
        SCOPED_TRACE(text);
        submit("durationField", QString::fromLatin1(text));
        EXPECT_EQ(harness.store.hudDurationSeconds.value(), seconds);
    }
    // After the last accepted value, 2.5, the field is rewritten in the stored form with two
    // decimals.
    EXPECT_EQ(field("durationField").text(), QStringLiteral("2.50"));
}

TEST_F(PreferencesViewTest, StepsMustBeAboveZeroAndWithinTheLevelsRange) {
    // The fine step starts at 1. "97" is above the largest step of 96, and "1e3" reads as 1000, so
    // both are refused.
    for (const char* refused : {"0", "-1", "", "inf", "97", "1e3"}) {
        SCOPED_TRACE(refused);
        submit("fineStepField", QString::fromLatin1(refused));
        EXPECT_EQ(field("fineStepField").text(), QStringLiteral("1"));
        EXPECT_EQ(harness.store.volumeStepFineDB.value(), 1);
    }
    submit("fineStepField", QStringLiteral("0.5"));
    EXPECT_EQ(harness.store.volumeStepFineDB.value(), 0.5);
    EXPECT_EQ(field("fineStepField").text(), QStringLiteral("0.50"));
    submit("coarseStepField", QStringLiteral("96"));
    EXPECT_EQ(harness.store.volumeStepCoarseDB.value(), 96);
    // The same value as stored: accepted, and the field keeps what was typed.
    submit("coarseStepField", QStringLiteral("96.0"));
    // Typing "96.0" gives the same value as the stored 96, so nothing changes and the field is not
    // rewritten.
    EXPECT_EQ(field("coarseStepField").text(), QStringLiteral("96.0"));
    // A change made elsewhere reaches the field.
    harness.store.volumeStepCoarseDB.set(6);
    EXPECT_EQ(field("coarseStepField").text(), QStringLiteral("6"));
}

// Under a German locale a number is typed with a decimal comma; the field then shows it as stored.
TEST_F(PreferencesViewTest, ADecimalCommaIsReadAndTheFieldShowsTheValueAsStored) {
    CommaLocale comma;
    ASSERT_TRUE(comma.isActive()) << comma.failure();
    const struct {
        const char* field;
        Published<double>& setting;
        const char* typed;
        double stored;
        const char* shown;
    } cases[] = {
        {"durationField", harness.store.hudDurationSeconds, "1,5", 1.5, "1.50"},
        {"durationField", harness.store.hudDurationSeconds, "1,50", 1.5, "1.50"},  // the same value again
        {"durationField", harness.store.hudDurationSeconds, "1.5", 1.5, "1.5"},    // the stored form stays
        {"durationField", harness.store.hudDurationSeconds, "0,2", 1.5, "1.50"},   // refused
        {"fineStepField", harness.store.volumeStepFineDB, "2,5", 2.5, "2.50"},
        {"fineStepField", harness.store.volumeStepFineDB, " 0,25 ", 0.25, "0.25"},
        {"coarseStepField", harness.store.volumeStepCoarseDB, "6,0", 6, "6"},
        {"coarseStepField", harness.store.volumeStepCoarseDB, "6,0", 6, "6"},    // the same value again
        {"coarseStepField", harness.store.volumeStepCoarseDB, "1,5,2", 6, "6"},  // refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
        submit(c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(c.setting.value(), c.stored);
        EXPECT_EQ(field(c.field).text(), QString::fromUtf8(c.shown));
    }
    // The value is also checked in the saved defaults under its key, not only in the store held in
    // memory.
    EXPECT_EQ(harness.defaults.number("Quillmark.hudPersistenceSeconds"), 1.5) << "as saved";

    // The SPL field reads it too, keystroke by keystroke.
    harness.reportLevel(-20);
    set(harness.store.splReadoutEnabled, true);
    typeSPL(QStringLiteral("80,5"));
    // The reference is the typed reading minus the monitor level: 80.5 − (−20) = 100.5.
    EXPECT_DOUBLE_EQ(harness.store.splReferenceAt0dBFS.value(), 100.5);
}

// Each field says under its row why it put the stored value back, until it accepts one or the window
// closes; the window is told that the content's height may have changed each time the word comes, goes
// or changes.
TEST_F(PreferencesViewTest, ARefusedValueIsPutBackWithAWordInRedOnWhy) {
    int heightChanges = 0;
    // Counts each time the view reports that its content height may have changed, so the test can
    // check exactly when the window is told to re-layout.
    view->onContentHeightChanged = [&] { ++heightChanges; };
    const struct {
        const char* field;
        const char* refusal;
        const char* refused;
        const char* why;
        const char* accepted;
    } cases[] = {
        {"durationField", "durationRefusal", "61", "“61” is out of range: enter 0.25 to 60 seconds.", "3"},
        {"fineStepField", "fineStepRefusal", "1,5", "“1,5” is not a number: enter a step above 0, up to 96.", "2"},
        {"coarseStepField", "coarseStepRefusal", "", "Nothing entered: enter a step above 0, up to 96.", "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto& caption = child<Caption>(c.refusal);
        EXPECT_FALSE(caption.isVisible());
        const int before = heightChanges;
        // The first refusal shows the caption and reports a height change once.
        submit(c.field, QString::fromUtf8(c.refused));
        EXPECT_TRUE(caption.isVisible());
        EXPECT_EQ(caption.text(), QString::fromUtf8(c.why));
        EXPECT_EQ(caption.textColour(), token(HUDTokens::red, false));
        EXPECT_EQ(heightChanges, before + 1);
        // A different refusal gives a different message, which counts as one more change.
        // Repeating the same refusal does not count.
        submit(c.field, QStringLiteral("x"));  // refused again: another word, which may take another line
        EXPECT_TRUE(caption.text().startsWith(QStringLiteral("“x” is not a number")));
        EXPECT_EQ(heightChanges, before + 2);
        submit(c.field, QStringLiteral("x"));  // the same word
        EXPECT_EQ(heightChanges, before + 2);
        // Accepting a value hides the caption, and the height change is reported a third time.
        submit(c.field, QString::fromUtf8(c.accepted));
        EXPECT_FALSE(caption.isVisible());
        EXPECT_EQ(heightChanges, before + 3);
        // The field is left refused on purpose, so that the check after hide and show proves
        // closing the window clears the message.
        submit(c.field, QString::fromUtf8(c.refused));
    }
    view->hide();
    view->show();
    for (const auto& c : cases) EXPECT_FALSE(child<Caption>(c.refusal).isVisible()) << c.refusal;
}

TEST_F(PreferencesViewTest, TheReferenceLevelsCaptionNamesTheTrayMenu) {
    EXPECT_EQ(child<Caption>("referenceCaption").text(),
              QStringLiteral("Name each preset, then press Set to capture the monitor’s current level. Recall it any "
                             "time from the tray menu or a hotkey."));
}

TEST_F(PreferencesViewTest, TheSPLRowsFollowTheSwitchAndTheCaptionTellsTheState) {
    auto& status = child<Caption>("splStatus");
    // The SPL row stays hidden until the SPL readout switch is on.
    EXPECT_FALSE(child<Row>("splRow").isVisible());
    set(harness.store.splReadoutEnabled, true);
    EXPECT_TRUE(child<Row>("splRow").isVisible());
    EXPECT_EQ(status.text(), QStringLiteral("Enter the SPL value Console is showing right now."));
    // No level reported yet: typing stores nothing.
    typeSPL(QStringLiteral("80"));
    // With no monitor level reported yet there is nothing to calibrate against. The field keeps
    // the typed text, but the reference stays 0.
    EXPECT_EQ(harness.store.splReferenceAt0dBFS.value(), 0);
    EXPECT_EQ(status.text(), QStringLiteral("Enter the SPL value Console is showing right now."));
    EXPECT_EQ(field("splField").text(), QStringLiteral("80"));

    harness.reportLevel(-20);
    typeSPL(QStringLiteral("85"));
    // With the level at −20 dB, a typed reading of 85 stores 85 + 20 = 105. The status shows the
    // level with one decimal.
    EXPECT_EQ(harness.store.splReferenceAt0dBFS.value(), 105);
    EXPECT_EQ(status.text(), QStringLiteral("Calibrated. Reads 85 dB SPL at -20.0 dB monitor level."));
    EXPECT_EQ(field("splField").text(), QStringLiteral("85"));  // the view's own writes do not refill it
    // A typed letter makes the text "85x", which is refused. The store keeps 105 and the field is
    // not reset.
    press(field("splField").lineEdit(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));  // refused: kept as typed
    harness.queue.runPending();
    EXPECT_EQ(harness.store.splReferenceAt0dBFS.value(), 105);
    EXPECT_EQ(field("splField").text(), QStringLiteral("85x"));

    // Clearing the field removes the calibration, so the reference goes back to 0 and the status
    // asks again.
    typeSPL(QString());
    EXPECT_EQ(harness.store.splReferenceAt0dBFS.value(), 0);
    EXPECT_EQ(status.text(), QStringLiteral("Enter the SPL value Console is showing right now."));

    set(harness.store.splReadoutEnabled, false);
    EXPECT_FALSE(child<Row>("splRow").isVisible());
    // Switching the readout off hides both the row and its status caption.
    EXPECT_FALSE(status.isVisible());
}

TEST_F(PreferencesViewTest, SwitchingSPLOnShowsTheRoundedReadingAndKeepsTheCalibration) {
    harness.reportLevel(-10);
    harness.store.splReferenceAt0dBFS.set(83.6);  // reads 73.6, shown as 74
    harness.queue.runPending();
    set(harness.store.splReadoutEnabled, true);
    // The reading 83.6 − 10 = 73.6 is shown rounded as 74 through wholeText.
    EXPECT_EQ(field("splField").text(), QStringLiteral("74"));
    // The rounded reading is only shown: the calibration stays as the user left it.
    EXPECT_DOUBLE_EQ(harness.store.splReferenceAt0dBFS.value(), 83.6);
    // Off empties the field and keeps the reference; on again refills it.
    set(harness.store.splReadoutEnabled, false);
    EXPECT_EQ(field("splField").text(), QString());
    EXPECT_DOUBLE_EQ(harness.store.splReferenceAt0dBFS.value(), 83.6);
    set(harness.store.splReadoutEnabled, true);
    EXPECT_EQ(field("splField").text(), QStringLiteral("74"));
    // A reference stored elsewhere refills the field.
    harness.store.splReferenceAt0dBFS.set(90);
    harness.queue.runPending();
    // A new reference of 90 at a level of −10 refills the field with 90 − 10 = 80.
    EXPECT_EQ(field("splField").text(), QStringLiteral("80"));
}

// What the view writes into the SPL field itself is never a calibration; each case starts from a
// stored 101 dB and a fresh window.
TEST_F(PreferencesViewTest, OnlyTheUsersOwnEditsOfTheSPLFieldMoveTheCalibration) {
    // Each case gets a fresh harness and view, so no state carries over from earlier cases. Empty
    // suspension callbacks are enough here.
    struct Scene {
        PreferencesHarness harness;
        PreferencesView view{harness.store, harness.loginItem, harness.monitor, harness.queue, HotkeySuspension{}};
        void settle() { harness.queue.runPending(); }
        // Any setting's change draws the window again.
        void redraw() {
            // Flipping the HUD size is used only as some setting change that makes the view draw
            // again.
            harness.store.hudSize.set(harness.store.hudSize.value() == HUDSize::large ? HUDSize::small
                                                                                      : HUDSize::large);
            settle();
        }
    };
    const struct {
        const char* action;
        bool readoutBefore;
        std::function<void(Scene&)> run;
    } actions[] = {
        {"redraw", true, [](Scene& s) { s.redraw(); }},
        {"Show SPL on", false, [](Scene& s) { s.harness.store.splReadoutEnabled.set(true); }},
        {"Show SPL off", true, [](Scene& s) { s.harness.store.splReadoutEnabled.set(false); }},
        {"window shown again", true,
         [](Scene& s) {
             s.view.hide();
             s.view.show();
         }},
        {"level changes", true,
         [](Scene& s) {
             s.harness.reportLevel(-7.6);
             s.redraw();
         }},
    };
    for (const auto& action : actions) {
        for (bool levelKnown : {true, false}) {
            SCOPED_TRACE(std::string(action.action) + (levelKnown ? ", level known" : ", no level"));
            Scene scene;
            scene.harness.store.splReferenceAt0dBFS.set(101);
            scene.harness.store.splReadoutEnabled.set(action.readoutBefore);
            // With the reference at 101 and the level at −13.3, the field shows 88. If the view
            // stored that rounded text as a calibration, the reference would become 88 + 13.3 =
            // 101.3.
            if (levelKnown) scene.harness.reportLevel(-13.3);  // reads 87.7, shown as 88
            scene.view.show();
            scene.settle();
            // Each action runs three times, so even a small rounding drift would grow and show up
            // in the final check.
            for (int again = 0; again < 3; ++again) {  // a drift would add up
                action.run(scene);
                scene.settle();
            }
            EXPECT_EQ(scene.harness.store.splReferenceAt0dBFS.value(), 101);
            // The check covers both the store and what was saved, so a write that reached only the
            // defaults is also caught.
            EXPECT_EQ(scene.harness.defaults.number("Quillmark.splReferenceAt0dBFS"), 101) << "as saved";
        }
    }
}

TEST_F(PreferencesViewTest, TheSPLFieldReadsWhatTheCaptionReadsUntilTheUserEditsIt) {
    harness.reportLevel(-13);
    harness.store.splReferenceAt0dBFS.set(101);
    set(harness.store.splReadoutEnabled, true);
    view->hide();
    view->show();
    harness.queue.runPending();
    // After reopening, the field shows the same reading as the status: 101 − 13 = 88.
    EXPECT_EQ(field("splField").text(), QStringLiteral("88"));

    harness.reportLevel(-10);
    harness.store.hudSize.set(HUDSize::large);  // draws again
    harness.queue.runPending();
    EXPECT_EQ(child<Caption>("splStatus").text(),
              QStringLiteral("Calibrated. Reads 91 dB SPL at -10.0 dB monitor level."));
    // After the level moves to −10 and the view redraws, the field follows the status to 101 − 10
    // = 91.
    EXPECT_EQ(field("splField").text(), QStringLiteral("91"));
    // Retyping the reading shown keeps the calibration.
    typeSPL(QStringLiteral("91"));
    // Retyping the reading already shown gives 91 + 10 = 101, so the calibration is unchanged.
    EXPECT_EQ(harness.store.splReferenceAt0dBFS.value(), 101);

    // An edit in progress is the user's, drawn again or not.
    typeSPL(QStringLiteral("95.4"));
    // A new reading of 95.4 at −10 stores 105.4. After that, a redraw must not replace the user's
    // text.
    EXPECT_DOUBLE_EQ(harness.store.splReferenceAt0dBFS.value(), 105.4);
    harness.store.hudSize.set(HUDSize::small);
    harness.queue.runPending();
    EXPECT_EQ(field("splField").text(), QStringLiteral("95.4"));

    // Cleared by hand: no calibration.
    typeSPL(QString());
    // Clearing the field by hand removes the calibration, and the status returns to its prompt.
    EXPECT_EQ(harness.store.splReferenceAt0dBFS.value(), 0);
    EXPECT_EQ(child<Caption>("splStatus").text(), QStringLiteral("Enter the SPL value Console is showing right now."));
}

TEST_F(PreferencesViewTest, EveryChangeOfASettingOrTheLoginItemDrawsTheMonitorLevelOfThatMoment) {
    harness.reportLevel(-20);
    harness.store.splReferenceAt0dBFS.set(100);
    set(harness.store.splReadoutEnabled, true);
    auto& status = child<Caption>("splStatus");
    // Each entry changes one setting, or refreshes the login item, to prove that every one of them
    // redraws the SPL status.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"bindings", [&] { harness.store.setBinding(std::nullopt, HotkeyAction::dim); }},
        {"fine step", [&] { harness.store.volumeStepFineDB.set(2); }},
        {"coarse step", [&] { harness.store.volumeStepCoarseDB.set(4); }},
        {"HUD duration", [&] { harness.store.hudDurationSeconds.set(3); }},
        {"HUD size", [&] { harness.store.hudSize.set(HUDSize::large); }},
        {"references", [&] { harness.store.referenceLevels.set(harness.store.referenceLevels.value()); }},
        {"automatic updates", [&] { harness.store.automaticUpdates.set(true); }},
        {"login item", [&] { harness.loginItem.refresh(); }},
    };
    double level = -20;
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // The level is lowered by one dB before each change (−21, −22 and so on), so each check
        // can tell a fresh drawing from a stale one.
        harness.reportLevel(--level);
        harness.queue.runPending();
        // splStatusText is the text the view would draw for the current level. The caption must
        // differ from it until something triggers a redraw.
        EXPECT_NE(status.text(), view->splStatusText()) << "a new level alone draws nothing";
        change();
        harness.queue.runPending();
        EXPECT_EQ(status.text(), view->splStatusText());
    }
}

TEST_F(PreferencesViewTest, ReferenceRowsSetClearAndCutTheirLabels) {
    auto& level = child<MonoLabel>("referenceLevel1");
    auto& setButton = child<VellButton>("referenceSet1");
    auto& clearButton = child<VellButton>("referenceClear1");
    EXPECT_EQ(level.text(), QStringLiteral("Not set"));
    EXPECT_EQ(level.textColour(), token(HUDTokens::fgMuted, false));
    EXPECT_FALSE(clearButton.isEnabled());
    // Set stays disabled until a monitor level has been reported, and Clear stays disabled while
    // the slot is empty.
    EXPECT_FALSE(setButton.isEnabled());  // no level reported

    harness.reportLevel(-18.25);
    view->hide();
    // Hiding and showing the view makes it redraw, which is what enables Set now that a level
    // exists.
    view->show();  // drawn again, now with a level
    EXPECT_TRUE(setButton.isEnabled());
    clickButton(setButton);
    harness.queue.runPending();
    EXPECT_EQ(harness.store.referenceLevels.value()[0].level, -18.25);
    // The stored level is kept exactly at −18.25. The row shows it rounded to one decimal, with a
    // minus sign rather than a hyphen, in amber.
    EXPECT_EQ(level.text(), QStringLiteral("−18.3 dB"));
    EXPECT_EQ(level.textColour(), token(HUDTokens::amber, false));
    EXPECT_TRUE(clearButton.isEnabled());
    clickButton(clearButton);
    harness.queue.runPending();
    // Clear empties the slot's optional level, and the row goes back to the muted "Not set".
    EXPECT_FALSE(harness.store.referenceLevels.value()[0].level);
    EXPECT_EQ(level.text(), QStringLiteral("Not set"));

    auto& label = child<VellLabelField>("referenceLabel2");
    retype(label.lineEdit(), QString(25, QLatin1Char('m')));
    harness.queue.runPending();
    // A 25-character label is cut to 20 both in the store and in the field, and the recall hotkey
    // row's label follows it.
    EXPECT_EQ(harness.store.referenceLevels.value()[1].label, std::string(20, 'm'));
    EXPECT_EQ(label.text(), QString(20, QLatin1Char('m')));
    EXPECT_EQ(view->hotkeyRow(HotkeyAction::recallReference2).label(),
              QStringLiteral("Recall: ") + QString(20, QLatin1Char('m')));
    retype(label.lineEdit(), QString());
    harness.queue.runPending();
    // An empty label leaves the recall row's label as the bare prefix.
    EXPECT_EQ(view->hotkeyRow(HotkeyAction::recallReference2).label(), QStringLiteral("Recall: "));
}

TEST_F(PreferencesViewTest, HotkeyRowsNameTheirActionAndConsoleDefault) {
    EXPECT_EQ(view->hotkeyRow(HotkeyAction::mute).label(), QStringLiteral("Mute"));
    // In the key names every binding here is shown with, not the command glyph of another desktop.
    const std::pair<HotkeyAction, const char*> hints[] = {{HotkeyAction::mute, "Console default: Super+F10"},
                                                          {HotkeyAction::volumeUpFine, "Console default: Super+F12"},
                                                          {HotkeyAction::volumeDownFine, "Console default: Super+F11"}};
    for (const auto& [action, hint] : hints)
        EXPECT_EQ(view->hotkeyRow(action).hint().value_or(QString()).toStdString(), hint);
    // Only some actions carry a hint. Dim has none, so its hint is empty rather than an empty
    // string.
    EXPECT_EQ(view->hotkeyRow(HotkeyAction::dim).hint(), std::nullopt);
    EXPECT_EQ(view->hotkeyRow(HotkeyAction::recallReference1).label(), QStringLiteral("Recall: Reference 1"));
}

TEST_F(PreferencesViewTest, AHeldBindingIsNamedInRedUnderItsRowUntilItRegistersAndOtherNoticesStay) {
    HotkeyRow& talkback = view->hotkeyRow(HotkeyAction::talkback);
    HotkeyRow& dim = view->hotkeyRow(HotkeyAction::dim);
    int heightChanges = 0;
    view->onContentHeightChanged = [&] { ++heightChanges; };
    // The row's height with no notice, kept to check that a notice adds height and that clearing
    // it restores the height exactly.
    const int plainHeight = talkback.heightForWidth(talkback.width());
    view->showHeldElsewhere({HotkeyAction::talkback});
    // The notice names the binding's own key text.
    EXPECT_EQ(talkback.notice(), QStringLiteral("Another program or the system holds Ctrl+Alt+T."));
    auto* caption = talkback.findChild<Caption*>(QStringLiteral("hotkeyNotice"));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->textColour(), token(HUDTokens::red, false));
    auto& field = view->recorder(HotkeyAction::talkback);
    // While its binding is held elsewhere, the recorder draws that binding in red. A registered
    // binding is drawn in amber.
    EXPECT_EQ(field.textColour(), token(HUDTokens::red, false)) << "the binding itself in red";
    EXPECT_EQ(view->recorder(HotkeyAction::dim).textColour(), token(HUDTokens::amber, false)) << "not held";
    EXPECT_GT(talkback.heightForWidth(talkback.width()), plainHeight + 10);
    EXPECT_TRUE(dim.notice().isEmpty());

    // Bound anew while held: the notice names what the store holds.
    harness.store.setBinding(HotkeyBinding{101, 0x800, "F9"}, HotkeyAction::talkback);
    harness.queue.runPending();
    // After rebinding, the notice is rebuilt from the store's new binding instead of keeping the
    // old name.
    EXPECT_EQ(talkback.notice(), QStringLiteral("Another program or the system holds Alt+F9."));

    // Another notice (the recorder's, say) is left alone when the held one goes.
    dim.setNotice(QStringLiteral("This key can't be used as a hotkey"));
    view->showHeldElsewhere({});
    EXPECT_TRUE(talkback.notice().isEmpty());
    EXPECT_FALSE(caption->isVisible());
    EXPECT_EQ(field.textColour(), token(HUDTokens::amber, false)) << "registered: a binding's own colour";
    EXPECT_EQ(talkback.heightForWidth(talkback.width()), plainHeight);
    // Clearing the held-elsewhere notices leaves dim's unrelated notice in place. Only dim's own
    // clearNotice removes it.
    EXPECT_EQ(dim.notice(), QStringLiteral("This key can't be used as a hotkey"));
    dim.clearNotice();
    EXPECT_TRUE(dim.notice().isEmpty());
    // Five reports in all, one each time a row's notice appeared, changed wording or went away in
    // this test.
    EXPECT_EQ(heightChanges, 5);
}

TEST_F(PreferencesViewTest, ABindingAnotherActionRegistersFirstIsNamedInRedUnderTheOtherRowUntilEitherChanges) {
    const HotkeyBinding altF12{111, 0x800, "F12"};
    harness.store.setBinding(altF12, HotkeyAction::volumeUpCoarse);
    harness.queue.runPending();
    HotkeyRow& dim = view->hotkeyRow(HotkeyAction::dim);
    HotkeyRow& coarse = view->hotkeyRow(HotkeyAction::volumeUpCoarse);
    auto& coarseField = view->recorder(HotkeyAction::volumeUpCoarse);
    ASSERT_TRUE(coarse.notice().isEmpty());

    // Dim is registered first, so it gets the keys and Volume Up (coarse) never fires.
    auto& dimField = view->recorder(HotkeyAction::dim);
    click(dimField, dimField.cellRect().center());
    press(dimField, Qt::Key_F12, Qt::AltModifier);
    harness.queue.runPending();
    ASSERT_EQ(harness.store.bindings.value().at(HotkeyAction::dim), altF12);
    // The conflict notice sits under the row that loses the keys and names the action that holds
    // them. The holder's row shows no notice and stays amber.
    EXPECT_EQ(coarse.notice(), QStringLiteral("Dim already uses Alt+F12."));
    EXPECT_EQ(coarseField.textColour(), token(HUDTokens::red, false));
    auto* caption = coarse.findChild<Caption*>(QStringLiteral("hotkeyNotice"));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->textColour(), token(HUDTokens::red, false));
    EXPECT_TRUE(dim.notice().isEmpty());
    EXPECT_EQ(dimField.textColour(), token(HUDTokens::amber, false)) << "the one that registers";

    // The same keys under another label are the same combination; a recall row is named as it reads.
    harness.store.setBinding(HotkeyBinding{111, 0x800, "f12"}, HotkeyAction::recallReference3);
    harness.store.setBinding(altF12, HotkeyAction::dim);
    harness.queue.runPending();
    // The recall row's binding has the same key and modifiers under a different label, so it
    // counts as the same combination. The notice quotes the label as the recall row has it.
    EXPECT_EQ(view->hotkeyRow(HotkeyAction::recallReference3).notice(), QStringLiteral("Dim already uses Alt+f12."));
    harness.store.setBinding(std::nullopt, HotkeyAction::recallReference3);

    // Held by another program as well: that is what the row says.
    view->showHeldElsewhere({HotkeyAction::volumeUpCoarse});
    // Being held elsewhere takes over the row's notice, and the conflict notice comes back once
    // the hold is lifted.
    EXPECT_EQ(coarse.notice(), QStringLiteral("Another program or the system holds Alt+F12."));
    view->showHeldElsewhere({});
    EXPECT_EQ(coarse.notice(), QStringLiteral("Dim already uses Alt+F12."));

    struct Change {
        const char* name;
        HotkeyAction action;
        std::optional<HotkeyBinding> binding;
    };
    const Change changes[] = {
        {"the holder changes", HotkeyAction::dim, HotkeyBinding{111, 0x1000, "F12"}},
        {"the holder's binding is cleared", HotkeyAction::dim, std::nullopt},
        {"the other one changes", HotkeyAction::volumeUpCoarse, HotkeyBinding{103, 0x800, "F11"}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Each case first rebuilds the same conflict, then changes one side. Any change to either
        // binding must remove the notice, its caption and the red colour.
        harness.store.setBinding(altF12, HotkeyAction::dim);
        harness.store.setBinding(altF12, HotkeyAction::volumeUpCoarse);
        harness.queue.runPending();
        ASSERT_EQ(coarse.notice(), QStringLiteral("Dim already uses Alt+F12."));
        harness.store.setBinding(change.binding, change.action);
        harness.queue.runPending();
        EXPECT_TRUE(coarse.notice().isEmpty());
        EXPECT_FALSE(caption->isVisible());
        EXPECT_EQ(coarseField.textColour(), token(HUDTokens::amber, false));
        EXPECT_TRUE(dim.notice().isEmpty());
    }
}

TEST_F(PreferencesViewTest, AKeyTheRecorderCannotUseIsNamedInItsRowUntilTheNextRecording) {
    HotkeyRow& row = view->hotkeyRow(HotkeyAction::talkback);
    auto& field = view->recorder(HotkeyAction::talkback);
    const auto stored = harness.store.bindings.value().at(HotkeyAction::talkback);
    view->showHeldElsewhere({HotkeyAction::talkback});
    const QString held = row.notice();
    ASSERT_FALSE(held.isEmpty());

    click(field, field.cellRect().center());
    ASSERT_TRUE(field.isRecording());
    // A key the recorder cannot use ends the recording. Its message replaces the held notice, and
    // the stored binding is left untouched.
    press(field, Qt::Key_MediaPlay);
    EXPECT_FALSE(field.isRecording());
    EXPECT_EQ(row.notice(), QString::fromUtf8(HotkeyRecorderField::unusableKeyMessage));
    EXPECT_EQ(harness.store.bindings.value().at(HotkeyAction::talkback), stored);
    EXPECT_TRUE(view->hotkeyRow(HotkeyAction::dim).notice().isEmpty());

    click(field, field.cellRect().center());
    EXPECT_TRUE(field.isRecording());
    // Starting a new recording brings back the held notice that the unusable-key message had
    // covered.
    EXPECT_EQ(row.notice(), held);
    // Escape ends the recording, so the fixture does not tear down with a recording still active.
    press(field, Qt::Key_Escape);
}

// The line edit cuts a prompt that does not fit its text area, and shows "e.g. …" for "e.g. 80".
TEST_F(PreferencesViewTest, AKeyTheRecorderCannotUseIsForgottenWhenTheWindowCloses) {
    HotkeyRow& talkback = view->hotkeyRow(HotkeyAction::talkback);
    HotkeyRow& dim = view->hotkeyRow(HotkeyAction::dim);
    // Dim is held elsewhere, so after reopening the window its notice must come back while
    // talkback's is simply cleared.
    view->showHeldElsewhere({HotkeyAction::dim});
    const QString held = dim.notice();
    ASSERT_FALSE(held.isEmpty());
    for (HotkeyRow* row : {&talkback, &dim}) {
        click(row->recorder(), row->recorder().cellRect().center());
        ASSERT_TRUE(row->recorder().isRecording());
        press(row->recorder(), Qt::Key_MediaPlay);
        ASSERT_EQ(row->notice(), QString::fromUtf8(HotkeyRecorderField::unusableKeyMessage));
    }
    view->hide();
    view->show();
    harness.queue.runPending();
    EXPECT_TRUE(talkback.notice().isEmpty());
    EXPECT_EQ(dim.notice(), held) << "the binding is still held elsewhere";
}

// Linux text fields commit when the focus leaves them, as on Return.
TEST_F(PreferencesViewTest, ANumberTypedWithoutReturnIsCommittedWhenTheFocusLeaves) {
    view->activateWindow();
    // Focus changes only take effect in the active window, so the test waits up to two seconds,
    // processing events, until the window manager activates it.
    ASSERT_TRUE(pollUntil([&] { return view->isActiveWindow(); }, 2s, [] { QApplication::processEvents(); }));
    QLineEdit& elsewhere = child<VellLabelField>("referenceLabel1").lineEdit();
    auto typeAndLeave = [&](VellNumericField& f, const QString& text) {
        f.lineEdit().setFocus();
        ASSERT_TRUE(pollUntil([&] { return f.lineEdit().hasFocus(); }, 2s, [] { QApplication::processEvents(); }));
        retype(f.lineEdit(), text);
        // Moving focus to another field is what commits the typed text, with no Return pressed.
        elsewhere.setFocus();
        ASSERT_TRUE(pollUntil([&] { return elsewhere.hasFocus(); }, 2s, [] { QApplication::processEvents(); }));
        harness.queue.runPending();
    };
    const struct {
        const char* field;
        Published<double>& setting;
        const char* accepted;
        double value;
        const char* storedText;
    } cases[] = {
        {"durationField", harness.store.hudDurationSeconds, "3", 3, "3"},
        {"fineStepField", harness.store.volumeStepFineDB, "0.5", 0.5, "0.50"},
        {"coarseStepField", harness.store.volumeStepCoarseDB, "4", 4, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        typeAndLeave(field(c.field), QString::fromLatin1(c.accepted));
        EXPECT_EQ(c.setting.value(), c.value);
        EXPECT_EQ(field(c.field).text(), QString::fromLatin1(c.storedText));
        // Zero is below the minimum duration of 0.25 and not above zero for a step, so all three
        // fields must put the stored text back.
        typeAndLeave(field(c.field), QStringLiteral("0"));  // refused by all three
        EXPECT_EQ(c.setting.value(), c.value);
        EXPECT_EQ(field(c.field).text(), QString::fromLatin1(c.storedText));
    }
}

TEST_F(PreferencesViewTest, EveryFieldShowsItsPromptWhole) {
    set(harness.store.splReadoutEnabled, true);
    std::vector<VellTextField*> fields;  // the kit's classes have no meta-object of their own
    for (QWidget* child : view->findChildren<QWidget*>())
        if (auto* field = dynamic_cast<VellTextField*>(child)) fields.push_back(field);
    // This at least sets a floor on the count, so a failed search cannot pass by finding no fields
    // at all.
    ASSERT_GE(fields.size(), 7u);
    for (VellTextField* field : fields) {
        const QString prompt = field->prompt();
        const QFontMetrics metrics(field->textFont());
        // Eliding with the text area's width returns the prompt unchanged only when the whole
        // prompt fits.
        EXPECT_EQ(metrics.elidedText(prompt, Qt::ElideRight, static_cast<int>(field->textAreaWidth())), prompt)
            << field->objectName().toStdString() << ": \"" << prompt.toStdString() << "\" in "
            << field->textAreaWidth();
    }
}

TEST_F(PreferencesViewTest, SwitchesAndPickersWriteTheStoreAtOnce) {
    auto& meters = child<VellCheckbox>("showMetersCheckbox");
    // A click on a checkbox writes the store with no queue run in between, which shows the write
    // happens at once.
    click(meters, QPointF(12, 12));
    EXPECT_EQ(harness.store.showMetersOnLaunch.value(), meters.isOn());
    const bool before = harness.store.crashReporting.value();
    click(child<VellCheckbox>("crashReportingCheckbox"), QPointF(12, 12));
    EXPECT_EQ(harness.store.crashReporting.value(), !before);
    auto& appearance = child<VellSegmented<HUDAppearance>>("appearancePicker");
    // The third cell of the appearance picker selects the dark appearance.
    click(appearance, appearance.cellRect(2).center());
    EXPECT_EQ(harness.store.hudAppearance.value(), HUDAppearance::dark);
    harness.store.hudAppearance.set(HUDAppearance::light);
    harness.queue.runPending();
    // A change made in the store reaches the picker's selection after the queue runs.
    EXPECT_EQ(appearance.selection(), HUDAppearance::light);
}

TEST_F(PreferencesViewTest, TheStartupSwitchFallsBackAndShowsWhyWhenTheEntryCannotBeWritten) {
    // The autostart directory is made unwritable so that enabling the startup entry fails.
    fs::create_directories(harness.autostart());
    if (geteuid() == 0) {
        // File modes do not stop root: a file where the directory should be does.
        fs::remove_all(harness.autostart());
        std::ofstream(harness.autostart()) << "";
    } else {
        fs::permissions(harness.autostart(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    auto& login = child<VellCheckbox>("loginCheckbox");
    auto& error = child<Caption>("loginError");
    EXPECT_FALSE(error.isVisible());
    click(login, QPointF(12, 12));
    harness.queue.runPending();
    // After the failed write, both the checkbox and the login item fall back to off, and the error
    // caption appears in red.
    EXPECT_FALSE(login.isOn());
    EXPECT_FALSE(harness.loginItem.isEnabled.value());
    EXPECT_TRUE(error.isVisible());
    EXPECT_FALSE(error.text().isEmpty());
    EXPECT_EQ(error.textColour(), token(HUDTokens::red, false));
    // Writability is restored in the same way it was removed, so that a second click succeeds and
    // hides the error.
    if (geteuid() != 0) fs::permissions(harness.autostart(), fs::perms::owner_all);
    else fs::remove(harness.autostart());
    click(login, QPointF(12, 12));
    harness.queue.runPending();
    EXPECT_TRUE(login.isOn());
    EXPECT_FALSE(error.isVisible());
}

// A user who clicks into mute's hotkey field and then into dim's, and what the view does to the hotkeys
// (suspends: true, resumes: false) from just before the first click.
struct MuteThenDimRecording {
    // The constructor clears the recorded reports first, so only the suspensions caused by these
    // clicks are compared. It then clicks into mute and then dim.
    MuteThenDimRecording(PreferencesView& view, std::vector<bool>& suspensions)
        : mute(view.recorder(HotkeyAction::mute)), dim(view.recorder(HotkeyAction::dim)), reported(suspensions) {
        reported.clear();
        clickInto(mute);
        clickInto(dim);
    }
    // The struct holds references into the view and the fixture, so copying it is disabled.
    MuteThenDimRecording(const MuteThenDimRecording&) = delete;
    MuteThenDimRecording& operator=(const MuteThenDimRecording&) = delete;

    static void clickInto(HotkeyRecorderField& field) { click(field, field.cellRect().center()); }

    HotkeyRecorderField& mute;
    HotkeyRecorderField& dim;
    std::vector<bool>& reported;
};

TEST_F(PreferencesViewTest, RecordingInAnyFieldIsReportedOnceAtItsStartAndEnd) {
    MuteThenDimRecording recording(*view, suspensions);
    MuteThenDimRecording::clickInto(recording.mute);
    // Moving between fields and back to mute reports one suspension only: there is no resume and
    // suspend between fields.
    EXPECT_EQ(recording.reported, std::vector<bool>{true});
    view->hide();
    // Hiding the window ends the recording and reports the single resumption.
    EXPECT_EQ(recording.reported, (std::vector<bool>{true, false}));
}

TEST_F(PreferencesViewTest, LosingTheActivationEndsEveryRecording) {
    MuteThenDimRecording recording(*view, suspensions);
    QEvent deactivate(QEvent::WindowDeactivate);
    // The deactivation event is sent to the view directly, which stands in for the window losing
    // activation.
    QApplication::sendEvent(view.get(), &deactivate);
    EXPECT_FALSE(recording.mute.isRecording());
    EXPECT_FALSE(recording.dim.isRecording());
    // Once recording stops, mute's field shows a dash again instead of its recording state.
    EXPECT_EQ(recording.mute.shownText(), QStringLiteral("—"));
    EXPECT_EQ(recording.reported, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace quillmark::testing
