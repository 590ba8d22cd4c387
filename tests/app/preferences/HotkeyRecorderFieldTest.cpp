/*
 * Widget tests for HotkeyRecorderField, a preferences control that shows the binding stored for
 * one HotkeyAction and records a new one from the keyboard. The fixture puts two fields and a line
 * edit in a shown window, with the line edit focused, and sends keys to the line edit. A recording
 * field must take those keys itself, and the line edit's text staying "typed" shows that none got
 * through. Tests start and cancel recording by clicking a field's cell, then read back the store's
 * binding, the shown text and colours, and the log of onRecordingChanged calls.
 */
#include "app/preferences/HotkeyRecorderField.h"

#include "PreferencesTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace quillmark::testing {
namespace {

const HotkeyBinding altF12{111, 0x800, "F12"};

// Two fields and a text field in one shown window; the text field has the focus, as a user's would.
class HotkeyRecorderFieldTest : public ::testing::Test {
protected:
    // The store is emptied first, so every test begins with no bindings. The layout parents all
    // three widgets to holder, which deletes them when it goes.
    void SetUp() override {
        widgetTestApplication();
        harness.store.bindings.set({});
        holder = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(holder.get());
        mute = new HotkeyRecorderField(HotkeyAction::mute, harness.store);
        dim = new HotkeyRecorderField(HotkeyAction::dim, harness.store);
        text = new QLineEdit;
        layout->addWidget(mute);
        layout->addWidget(dim);
        layout->addWidget(text);
        for (auto* field : {mute, dim})
            field->onRecordingChanged = [this, field](bool on) { changes.push_back({field->action(), on}); };
        holder->show();
        // Focus goes to the line edit before its text is set, so any key that leaks past a
        // recording field would edit "typed".
        text->setFocus();
        text->setText(QStringLiteral("typed"));
    }
    // A click on the cell's centre starts recording when the field is idle and cancels it when the
    // field is recording.
    static void clickCell(HotkeyRecorderField& field) { click(field, field.cellRect().center()); }
    // Returns nullopt when the action has no entry at all, as after clearing, rather than an empty
    // binding.
    std::optional<HotkeyBinding> bound(HotkeyAction action) const {
        const auto& bindings = harness.store.bindings.value();
        const auto found = bindings.find(action);
        return found == bindings.end() ? std::nullopt : std::optional<HotkeyBinding>(found->second);
    }
    // The key goes where the platform sends it: the focused text field.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& t = {}) {
        press(*text, k, modifiers, t);
    }

    PreferencesHarness harness;
    std::unique_ptr<QWidget> holder;
    HotkeyRecorderField* mute;
    HotkeyRecorderField* dim;
    QLineEdit* text;
    std::vector<std::pair<HotkeyAction, bool>> changes;
};

TEST_F(HotkeyRecorderFieldTest, ShowsTheBindingOrADashAndOffersClearingOnlyForABinding) {
    harness.store.setBinding(altF12, HotkeyAction::mute);
    EXPECT_EQ(mute->shownText(), QStringLiteral("Alt+F12"));
    EXPECT_EQ(mute->textColour(), token(HUDTokens::amber, false));
    EXPECT_TRUE(mute->showsClearButton());
    // A bound field grows past its unbound 126 by 24 size to make room for the clear button.
    EXPECT_GT(mute->sizeHint().width(), 126 + 6);
    EXPECT_EQ(dim->shownText(), QStringLiteral("—"));
    EXPECT_EQ(dim->textColour(), token(HUDTokens::fgMuted, false));
    EXPECT_FALSE(dim->showsClearButton());
    EXPECT_EQ(dim->sizeHint(), QSize(126, 24));

    // Clicking the clear button removes the mute entry from the store and returns the field to the
    // dash with no button.
    mute->resize(mute->sizeHint());
    click(*mute, mute->clearRect().center());
    EXPECT_FALSE(bound(HotkeyAction::mute));
    EXPECT_EQ(mute->shownText(), QStringLiteral("—"));
    EXPECT_FALSE(mute->showsClearButton());
}

TEST_F(HotkeyRecorderFieldTest, TheStatesOfARecording) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool stillRecording;
        std::optional<HotkeyBinding> stored;  // of mute afterwards; it holds Alt+F12 before
    };
    // Only a modifier or Caps Lock keeps the recording going. A key the table lacks ends it
    // unchanged, as does a keypad key with no code of its own. Keypad keys get their own codes,
    // and End on the keypad is stored as keypad 1. Plain Escape, even from the keypad, cancels,
    // and plain Backspace clears; with a modifier, both are recorded as hotkeys.
    const Case cases[] = {
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, true, altF12},
        {"Caps Lock alone", Qt::Key_CapsLock, Qt::NoModifier, true, altF12},
        {"a key the table does not know ends it as it was", Qt::Key_MediaPlay, Qt::NoModifier, false, altF12},
        {"the volume keys are keys", Qt::Key_VolumeUp, Qt::NoModifier, false, HotkeyBinding{72, 0, "Volume Up"}},
        {"Ctrl+Mute", Qt::Key_VolumeMute, Qt::ControlModifier, false, HotkeyBinding{74, 0x1000, "Mute"}},
        {"keypad +, not Shift+=", Qt::Key_Plus, Qt::KeypadModifier, false, HotkeyBinding{69, 0, "Num+"}},
        {"keypad 1 with Num Lock on", Qt::Key_1, Qt::KeypadModifier, false, HotkeyBinding{83, 0, "Num1"}},
        {"Alt+keypad 1 with Num Lock off", Qt::Key_End, Qt::KeypadModifier | Qt::AltModifier, false,
         HotkeyBinding{83, 0x800, "Num1"}},
        {"a keypad key without a code of its own", Qt::Key_F1, Qt::KeypadModifier, false, altF12},
        {"Escape cancels", Qt::Key_Escape, Qt::NoModifier, false, altF12},
        {"Shift+Escape is a hotkey", Qt::Key_Escape, Qt::ShiftModifier, false, HotkeyBinding{53, 0x200, "⎋"}},
        {"Backspace clears", Qt::Key_Backspace, Qt::NoModifier, false, std::nullopt},
        {"Alt+Backspace is a hotkey", Qt::Key_Backspace, Qt::AltModifier, false, HotkeyBinding{51, 0x800, "⌫"}},
        {"Escape on the keypad cancels too", Qt::Key_Escape, Qt::KeypadModifier, false, altF12},
        {"a plain letter", Qt::Key_T, Qt::NoModifier, false, HotkeyBinding{17, 0, "T"}},
        {"Ctrl+Alt+Super+F12", Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, false,
         HotkeyBinding{111, 0x1900, "F12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from Alt+F12 on mute, so "unchanged" and "cleared" can be told apart.
        harness.store.setBinding(altF12, HotkeyAction::mute);
        clickCell(*mute);
        ASSERT_TRUE(mute->isRecording());
        key(c.key, c.modifiers);
        EXPECT_EQ(mute->isRecording(), c.stillRecording);
        EXPECT_EQ(bound(HotkeyAction::mute), c.stored);
        // Only the cases that leave the field recording need a click to end it; every other key
        // has ended it already.
        if (c.stillRecording) clickCell(*mute);  // a click cancels
        EXPECT_FALSE(mute->isRecording());
        EXPECT_EQ(text->text(), QStringLiteral("typed"));  // no key reached the text field
    }
    // The last case leaves Ctrl+Alt+Super+F12 bound. The shown text is the binding's own display
    // string.
    EXPECT_EQ(mute->shownText(), QString::fromStdString(HotkeyBinding{111, 0x1900, "F12"}.displayString()));
    EXPECT_EQ(mute->shownText(), QStringLiteral("Ctrl+Alt+Super+F12"));
}

TEST_F(HotkeyRecorderFieldTest, AKeyThatCanNeverBeAHotkeyEndsTheRecordingWithAMessage) {
    std::vector<std::pair<QString, bool>> messages;  // with whether the field still recorded then
    // Each message is logged with the recording state at the time of the callback, so the check
    // below shows it comes after the recording has ended.
    mute->onUnusableKey = [&](const QString& text) { messages.push_back({text, mute->isRecording()}); };
    harness.store.setBinding(altF12, HotkeyAction::mute);
    clickCell(*mute);
    key(Qt::Key_Shift, Qt::ShiftModifier);  // a modifier alone is no key at all
    EXPECT_TRUE(mute->isRecording());
    EXPECT_TRUE(messages.empty());
    // Shift held with an unusable key still counts as unusable, and the old binding stays.
    key(Qt::Key_MediaPlay, Qt::ShiftModifier);
    EXPECT_FALSE(mute->isRecording());
    EXPECT_EQ(bound(HotkeyAction::mute), altF12);
    EXPECT_EQ(mute->shownText(), QStringLiteral("Alt+F12"));
    EXPECT_EQ(messages,
              (std::vector<std::pair<QString, bool>>{{QStringLiteral("This key can't be used as a hotkey"), false}}));
    EXPECT_EQ(QString::fromUtf8(HotkeyRecorderField::unusableKeyMessage), messages.front().first);
    EXPECT_EQ(text->text(), QStringLiteral("typed"));
    // Keys that end a recording otherwise say nothing.
    for (const Qt::Key ending : {Qt::Key_F5, Qt::Key_Escape, Qt::Key_Backspace}) {
        clickCell(*mute);
        key(ending);
        EXPECT_FALSE(mute->isRecording());
    }
    EXPECT_EQ(messages.size(), 1u);
    // Eight entries come from four recordings, each with a start and an end: one before the loop
    // and three in it.
    EXPECT_EQ(changes.size(), 8u);
}

TEST_F(HotkeyRecorderFieldTest, RecordingLooksItsPartAndAClickCancelsWithoutAChange) {
    harness.store.setBinding(altF12, HotkeyAction::mute);
    mute->resize(mute->sizeHint());
    clickCell(*mute);
    EXPECT_EQ(mute->shownText(), QStringLiteral("Press key…"));
    EXPECT_EQ(mute->textColour(), token(HUDTokens::accent, false));
    EXPECT_EQ(mute->cellBorderColour(), token(HUDTokens::accent, false));
    EXPECT_FALSE(mute->showsClearButton());
    const QImage image = render(*mute, token(HUDTokens::bg, false));
    // The field is 24 high, so row 12 at column 0 crosses its left border, which is accent while
    // recording.
    EXPECT_EQ(pixel(image, 0, 12), token(HUDTokens::accent, false));  // the border, inside the edge
    clickCell(*mute);
    EXPECT_FALSE(mute->isRecording());
    EXPECT_EQ(bound(HotkeyAction::mute), altF12);
    EXPECT_EQ(mute->cellBorderColour(), token(HUDTokens::border, false));
    // Cancelling by click logs exactly one start and one end and leaves the binding and border as
    // they were.
    EXPECT_EQ(changes,
              (std::vector<std::pair<HotkeyAction, bool>>{{HotkeyAction::mute, true}, {HotkeyAction::mute, false}}));
}

TEST_F(HotkeyRecorderFieldTest, TheEndingKeyNeitherEditsNorSubmitsNorFiresAShortcut) {
    int submitted = 0;
    QObject::connect(text, &QLineEdit::returnPressed, [&] { ++submitted; });
    clickCell(*mute);
    // Return is recorded as a binding, and the line edit never sees it, so returnPressed does not
    // fire.
    key(Qt::Key_Return);
    EXPECT_EQ(submitted, 0);
    EXPECT_EQ(bound(HotkeyAction::mute), (HotkeyBinding{36, 0, "↩"}));
    clickCell(*mute);
    // This Backspace clears the binding but leaves the line edit's text alone.
    key(Qt::Key_Backspace);
    EXPECT_EQ(text->text(), QStringLiteral("typed"));
    // The override is taken, so a window shortcut on Ctrl+W gives way to the recording.
    clickCell(*mute);
    // The override starts ignored. While a field records, it comes back accepted, which keeps
    // Ctrl+W from firing a window shortcut and lets it be recorded.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier);
    override.ignore();
    QApplication::sendEvent(text, &override);
    EXPECT_TRUE(override.isAccepted());
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(bound(HotkeyAction::mute), (HotkeyBinding{13, 0x1000, "W"}));
    // Not recording: overrides and keys go their way.
    QKeyEvent later(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier);
    later.ignore();
    QApplication::sendEvent(text, &later);
    EXPECT_FALSE(later.isAccepted());
    key(Qt::Key_Backspace);
    EXPECT_EQ(text->text(), QStringLiteral("type"));
}

TEST_F(HotkeyRecorderFieldTest, ReturnEnterOrSpaceOnTheFocusedFieldRecordsAndTheKeyStillHeldIsNotRecorded) {
    // The window is activated and events processed so that setFocus below actually gives the field
    // focus.
    holder->activateWindow();
    QApplication::processEvents();
    for (auto [name, starting, modifiers] :
         {std::tuple{"Return", Qt::Key_Return, Qt::KeyboardModifiers()},
          std::tuple{"Enter", Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)},
          std::tuple{"Space", Qt::Key_Space, Qt::KeyboardModifiers()}}) {
        SCOPED_TRACE(name);
        harness.store.setBinding(altF12, HotkeyAction::mute);
        mute->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(mute->hasFocus());
        press(*mute, starting, modifiers);
        ASSERT_TRUE(mute->isRecording());
        // The starting key repeats while it is held: not a binding.
        QKeyEvent repeat(QEvent::KeyPress, starting, modifiers, QString(), true);
        QApplication::sendEvent(mute, &repeat);
        EXPECT_TRUE(mute->isRecording());
        EXPECT_EQ(bound(HotkeyAction::mute), altF12);
        press(*mute, Qt::Key_F5, Qt::ControlModifier);
        EXPECT_FALSE(mute->isRecording());
        EXPECT_EQ(bound(HotkeyAction::mute), (HotkeyBinding{96, 0x1000, "F5"}));
    }
    // Other keys leave an idle field alone, and a modified Return is not the field's either.
    for (auto [other, modifiers] :
         {std::pair{Qt::Key_T, Qt::KeyboardModifiers()}, std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        press(*mute, other, modifiers);
        EXPECT_FALSE(mute->isRecording());
    }
    // Three recordings add two entries each; the idle keys add none.
    EXPECT_EQ(changes.size(), 6u);
}

TEST_F(HotkeyRecorderFieldTest, TwoFieldsMayRecordAtOnceAndMayHoldTheSameBinding) {
    harness.store.setBinding(altF12, HotkeyAction::mute);
    clickCell(*dim);
    clickCell(*mute);
    EXPECT_EQ(dim->shownText(), QStringLiteral("Press key…"));
    EXPECT_EQ(mute->shownText(), QStringLiteral("Press key…"));
    // Which field takes the first press is not checked. Both end up with Alt+F12, so the store
    // allows the same binding on two actions.
    key(Qt::Key_F12, Qt::AltModifier);  // one of them takes it
    key(Qt::Key_F12, Qt::AltModifier);  // the other this one
    EXPECT_FALSE(dim->isRecording());
    EXPECT_FALSE(mute->isRecording());
    EXPECT_EQ(bound(HotkeyAction::dim), altF12);
    EXPECT_EQ(bound(HotkeyAction::mute), altF12);
}

TEST_F(HotkeyRecorderFieldTest, HidingTheWindowEndsEveryRecording) {
    clickCell(*mute);
    clickCell(*dim);
    // Hiding ends both recordings, giving four log entries. After showing again, the field is
    // idle, still shows the dash, and a key binds nothing.
    holder->hide();
    EXPECT_FALSE(mute->isRecording());
    EXPECT_FALSE(dim->isRecording());
    holder->show();
    EXPECT_EQ(mute->shownText(), QStringLiteral("—"));
    key(Qt::Key_F12);
    EXPECT_FALSE(bound(HotkeyAction::mute));
    EXPECT_EQ(changes.size(), 4u);
}

TEST_F(HotkeyRecorderFieldTest, ARecordingHoldsTheKeyboardUntilItEndsHoweverItEnds) {
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"a key recorded", [this] { key(Qt::Key_F12, Qt::AltModifier); }},
        {"Escape", [this] { key(Qt::Key_Escape); }},
        {"Backspace", [this] { key(Qt::Key_Backspace); }},
        {"an unusable key", [this] { key(Qt::Key_MediaPlay); }},
        {"a second click", [this] { clickCell(*mute); }},
        {"the window hidden", [this] { holder->hide(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        // The window is shown on each pass because the last ending hides it.
        holder->show();
        clickCell(*mute);
        ASSERT_TRUE(mute->isRecording());
        // While recording, the field holds the keyboard grab, and every kind of ending gives it
        // up.
        EXPECT_EQ(QWidget::keyboardGrabber(), mute);
        end();
        EXPECT_FALSE(mute->isRecording());
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    }
    holder->show();
    clickCell(*mute);
    ASSERT_EQ(QWidget::keyboardGrabber(), mute);
    // Destroying the field mid-recording also releases the grab, and holder loses this child
    // without deleting it twice.
    delete mute;
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the field destroyed while recording";
}

}  // namespace
}  // namespace quillmark::testing
