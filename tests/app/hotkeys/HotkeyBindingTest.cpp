/*
 * Tests for how HotkeyBinding turns key events into a key code, a modifier mask and a label, and
 * how it displays, stores, compares and defaults them. The cases fix the mask bits as 0x100 Super,
 * 0x200 Shift, 0x800 Alt and 0x1000 Ctrl. Labels come from the key table before any typed text,
 * and keys the table does not name fall back to "Key #<code>". Tests that build QKeyEvents create
 * a QGuiApplication of their own; the plain Event form needs none. A binding is either by symbol
 * or by place, and only the latter writes a byPlace member when stored.
 */
#include "app/hotkeys/HotkeyBinding.h"
#include "platform/keys/CarbonKeyTable.h"
#include "platform/keys/KeyboardLayout.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <unordered_set>

namespace quillmark {
namespace {

using Event = HotkeyBinding::KeyEvent;

TEST(HotkeyBinding, DisplayStringPutsGlyphsInFixedOrder) {
    // 0x1900 is Ctrl 0x1000 plus Alt 0x800 plus Super 0x100; the text always lists Ctrl, Alt,
    // Shift, Super in that order.
    EXPECT_EQ((HotkeyBinding{111, 0x1900, "F12"}.displayString()), "Ctrl+Alt+Super+F12");
    EXPECT_EQ((HotkeyBinding{111, 0, "F12"}.displayString()), "F12");
    // 0x1B00 adds Shift's 0x200, which lands between Alt and Super in the text even though its bit
    // is lower than Alt's.
    EXPECT_EQ((HotkeyBinding{0, 0x1B00, "A"}.displayString()), "Ctrl+Alt+Shift+Super+A");
    EXPECT_EQ((HotkeyBinding{0, 0x300, "A"}.displayString()), "Shift+Super+A");
}

// Each case feeds the plain Event form (key code, Qt modifiers, optional typed text) straight to
// from(), so no Qt application is needed.
TEST(HotkeyBinding, FromEventLabels) {
    struct Case {
        Event event;
        HotkeyBinding expected;
    };
    const Case cases[] = {
        // Letter with command and shift: mask 0x300, upper-cased characters.
        {{0, Qt::MetaModifier | Qt::ShiftModifier, "a"}, {0, 0x300, "A"}},
        // F12 reports a private-use character; the known-key table wins.
        {{111, Qt::AltModifier, "\uF70F"}, {111, 0x800, "F12"}},
        {{49, Qt::NoModifier, " "}, {49, 0, "Space"}},
        {{126, Qt::ControlModifier, "\uF700"}, {126, 0x1000, "↑"}},
        // Not in the table: control characters, empty, missing, private-use give "Key #<code>".
        {{10, Qt::NoModifier, "\x1b"}, {10, 0, "Key #10"}},
        {{10, Qt::NoModifier, ""}, {10, 0, "Key #10"}},
        {{10, Qt::NoModifier, std::nullopt}, {10, 0, "Key #10"}},
        {{114, Qt::NoModifier, "\uF746"}, {114, 0, "Key #114"}},
        // Every character is upper-cased, not only the first.
        {{50, Qt::NoModifier, "ßé"}, {50, 0, "SSÉ"}},
        // Keypad and other flags leave no trace in the mask.
        {{18, Qt::KeypadModifier | Qt::GroupSwitchModifier, "1"}, {18, 0, "1"}},
        // The keypad types what the main block types, but its labels are its own; the volume keys type nothing.
        {{69, Qt::KeypadModifier, "+"}, {69, 0, "Num+"}},
        {{83, Qt::KeypadModifier | Qt::ShiftModifier, "1"}, {83, 0x200, "Num1"}},
        {{71, Qt::NoModifier, "\x1b"}, {71, 0, "NumClear"}},
        {{72, Qt::NoModifier, std::nullopt}, {72, 0, "Volume Up"}},
    };
    // Case has no name of its own, so the expected label is streamed to tell a failing case apart.
    for (const Case& c : cases) EXPECT_EQ(HotkeyBinding::from(c.event), c.expected) << c.expected.characters;
}

TEST(HotkeyBinding, FromQtKeyEventGoesThroughTheCarbonTable) {
    // Key events need the application's input devices.
    int argc = 1;
    char name[] = "HotkeyBindingTest";
    char* argv[] = {name, nullptr};
    // The application lives only for this test's scope and is destroyed before the next test
    // builds its own.
    QGuiApplication app(argc, argv);
    // Ctrl+Alt+T types U+0014 in Qt; the label comes from the key itself.
    const QKeyEvent talk(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("\x14"));
    // 0x1800 is Ctrl 0x1000 plus Alt 0x800; the label "T" comes from the key, not from the control
    // character Qt reports.
    EXPECT_EQ(HotkeyBinding::from(talk), (HotkeyBinding{17, 0x1800, "T"}));
    const QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::AltModifier);
    EXPECT_EQ(HotkeyBinding::from(f12), (HotkeyBinding{111, 0x800, "F12"}));
    const QKeyEvent bang(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier | Qt::MetaModifier, "!");
    // Shift+1 types "!", but the binding keeps key code 0x12 with the unshifted label "1" and
    // Shift plus Super as 0x300.
    EXPECT_EQ(HotkeyBinding::from(bang), (HotkeyBinding{0x12, 0x300, "1"}));
    const QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    // Insert has code 114 but no name among the labels, so it gets the numeric fallback.
    EXPECT_EQ(HotkeyBinding::from(insert), (HotkeyBinding{114, 0, "Key #114"}));
    const QKeyEvent play(QEvent::KeyPress, Qt::Key_MediaPlay, Qt::NoModifier);
    // A key the table does not know gives no binding at all, not a numeric label.
    EXPECT_FALSE(HotkeyBinding::from(play));

    // The keypad's keys and the volume keys as X brings them, with Num Lock on and off.
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        std::uint32_t keysym;  // the native key
        HotkeyBinding expected;
    };
    const Case cases[] = {
        {Qt::Key_Plus, Qt::KeypadModifier, 0xffab, {69, 0, "Num+"}},
        {Qt::Key_1, Qt::KeypadModifier, 0xffb1, {83, 0, "Num1"}},
        {Qt::Key_End, Qt::KeypadModifier | Qt::AltModifier, 0xff9c, {83, 0x800, "Num1"}},
        {Qt::Key_Delete, Qt::KeypadModifier, 0xff9f, {65, 0, "Num."}},
        {Qt::Key_Equal, Qt::NoModifier, 0xffbd, {81, 0, "Num="}},  // Qt leaves the keypad flag off
        {Qt::Key_Equal, Qt::NoModifier, 0x3d, {24, 0, "="}},
        {Qt::Key_Enter, Qt::KeypadModifier, 0xff8d, {76, 0, "NumEnter"}},
        {Qt::Key_VolumeUp, Qt::NoModifier, 0x1008ff13, {72, 0, "Volume Up"}},
        {Qt::Key_VolumeDown, Qt::NoModifier, 0x1008ff11, {73, 0, "Volume Down"}},
        {Qt::Key_VolumeMute, Qt::ControlModifier, 0x1008ff12, {74, 0x1000, "Mute"}},
    };
    for (const Case& c : cases) {
        // The fifth argument carries the X keysym as the native virtual key. This is how keypad
        // "=" (0xffbd) becomes "Num=" while main-block "=" (0x3d) does not, though Qt reports
        // Key_Equal for both. It is also why keypad 1 with Num Lock off, reported as Key_End,
        // still gives "Num1".
        const QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers, 0, c.keysym, 0);
        EXPECT_EQ(HotkeyBinding::from(event), c.expected) << c.expected.characters;
    }
}

// Layouts with the symbols of a few keys, by X keycode.
class FakeLayout final : public KeyboardLayout {
public:
    // The layout answers only for the keycodes given here.
    explicit FakeLayout(std::map<std::uint32_t, KeySymbols> keys) : keys_(std::move(keys)) {}
    KeySymbols symbolsAt(std::uint32_t keycode) const override {
        const auto found = keys_.find(keycode);
        // An unknown keycode gives empty symbols, which is how the `none` layout names nothing.
        return found == keys_.end() ? KeySymbols{} : found->second;
    }

private:
    std::map<std::uint32_t, KeySymbols> keys_;
};

TEST(HotkeyBinding, AKeyOfTheTypingBlockIsTakenByItsPlaceAndNamedAsTheLayoutShowsIt) {
    int argc = 1;
    char name[] = "HotkeyBindingTest";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    constexpr std::uint32_t Cyrillic_ie = 0x6c5;
    const FakeLayout french({{10, {{'&'}, 0}}, {24, {{'a'}, 0}}});
    const FakeLayout german({{47, {{0xf6}, 0}}});
    const FakeLayout russianAndUS({{28, {{Cyrillic_ie, 't'}, 0}}});
    const FakeLayout none({});
    struct Case {
        const char* name;
        const KeyboardLayout& layout;
        int qtKey;  // what Qt makes of the key under that layout
        std::uint32_t keycode;
        HotkeyBinding expected;
    };
    // Keys of the typing block with a scan code become bindings by place (the trailing true). F12
    // and the case with scan code 0 stay bindings by symbol, taken from the Qt key.
    const Case cases[] = {
        {"French &: the key of 1, not of 7", french, Qt::Key_Ampersand, 10, {0x12, 0x800, "&", true}},
        {"French A sits at QWERTY's Q", french, Qt::Key_A, 24, {0x0C, 0x800, "A", true}},
        {"German Ö", german, Qt::Key_Odiaeresis, 47, {0x29, 0x800, "Ö", true}},
        {"a Cyrillic letter by its Latin twin", russianAndUS, 0x415, 28, {0x11, 0x800, "T", true}},
        {"a layout that names nothing: the US name", none, Qt::Key_Odiaeresis, 47, {0x29, 0x800, ";", true}},
        {"the ISO key", none, Qt::Key_Less, 94, {0x0A, 0x800, "§", true}},
        {"F12 by its Qt key", french, Qt::Key_F12, 96, {111, 0x800, "F12"}},
        {"no scan code: the Qt key", french, Qt::Key_Exclam, 0, {0x12, 0x800, "1"}},
    };
    for (const Case& c : cases) {
        // Here the keycode goes in the native scan code position, unlike the keysym in the test
        // above.
        const QKeyEvent event(QEvent::KeyPress, c.qtKey, Qt::AltModifier, c.keycode, 0, 0);
        EXPECT_EQ(HotkeyBinding::from(event, c.layout), c.expected) << c.name;
    }
}

TEST(HotkeyBinding, LabelsAreTheKeyTablesTexts) {
    // What the recorder stores is what the rest of the program calls the key: the keypad's keys are not
    // the main block's. Insert, the Mac's Help key, has no name in the stored labels (see above).
    for (const CarbonKey& key : CarbonKeyTable::entries()) {
        // Insert is skipped because from() labels it "Key #114" rather than with the table's text.
        if (key.qtKey == Qt::Key_Insert) continue;
        // Each table entry's unmodified text, sent with its code, must come back as the entry's
        // label.
        EXPECT_EQ(HotkeyBinding::from(Event{key.carbonCode, Qt::NoModifier, std::string(key.unmodified)}).characters,
                  key.text);
    }
}

TEST(HotkeyBinding, FirstRunDefaults) {
    using Desktop = HotkeyBinding::DefaultsDesktop;
    // Exactly ten actions get defaults; mute and the fine volume steps are checked below to have
    // none.
    const HotkeyBindings& defaults = HotkeyBinding::firstRunDefaults(Desktop::unreserved);
    const std::pair<HotkeyAction, std::string> expected[] = {
        {HotkeyAction::dim, "Alt+F10"},
        {HotkeyAction::surround, "Ctrl+Alt+F12"},
        {HotkeyAction::stereo, "Ctrl+Alt+F11"},
        {HotkeyAction::mono, "Ctrl+Alt+F10"},
        {HotkeyAction::talkback, "Ctrl+Alt+T"},
        {HotkeyAction::volumeUpCoarse, "Alt+F12"},
        {HotkeyAction::volumeDownCoarse, "Alt+F11"},
        {HotkeyAction::recallReference1, "Ctrl+Alt+Super+F12"},
        {HotkeyAction::recallReference2, "Ctrl+Alt+Super+F11"},
        {HotkeyAction::recallReference3, "Ctrl+Alt+Super+F10"},
    };
    ASSERT_EQ(defaults.size(), std::size(expected));
    for (const auto& [action, display] : expected) EXPECT_EQ(defaults.at(action).displayString(), display);
    // Talkback is the key code 17 with Ctrl plus Alt, 0x1800, matching what a recorded Ctrl+Alt+T
    // gives.
    EXPECT_EQ(defaults.at(HotkeyAction::talkback), (HotkeyBinding{17, 0x1800, "T"}));
    // 0x1900 adds Super's 0x100 to Ctrl plus Alt.
    EXPECT_EQ(defaults.at(HotkeyAction::recallReference3), (HotkeyBinding{109, 0x1900, "F10"}));
    for (HotkeyAction none : {HotkeyAction::mute, HotkeyAction::volumeUpFine, HotkeyAction::volumeDownFine})
        EXPECT_FALSE(defaults.count(none));
}

TEST(HotkeyBinding, FirstRunDefaultsOnX11LeaveTheConsoleSwitchKeys) {
    using Desktop = HotkeyBinding::DefaultsDesktop;
    // firstRunDefaults hands back references, and a call without arguments returns the very same
    // x11 object.
    const HotkeyBindings& x11 = HotkeyBinding::firstRunDefaults(Desktop::x11);
    const HotkeyBindings& unreserved = HotkeyBinding::firstRunDefaults(Desktop::unreserved);
    // Ctrl+Alt+F10 to F12 are left on X11: Ctrl is dropped and Super added, giving 0x900 (Alt plus
    // Super), and the recall keys gain Shift for 0xB00.
    const std::map<HotkeyAction, HotkeyBinding> moved{
        {HotkeyAction::surround, {111, 0x900, "F12"}},
        {HotkeyAction::stereo, {103, 0x900, "F11"}},
        {HotkeyAction::mono, {109, 0x900, "F10"}},
        {HotkeyAction::recallReference1, {111, 0xB00, "F12"}},
        {HotkeyAction::recallReference2, {103, 0xB00, "F11"}},
        {HotkeyAction::recallReference3, {109, 0xB00, "F10"}},
    };
    // Both tables must cover the same actions, so only the six moved bindings may differ.
    ASSERT_EQ(x11.size(), unreserved.size());
    for (const auto& [action, binding] : unreserved) {
        const auto expected = moved.find(action);
        // Every action not listed in moved keeps its unreserved binding; rawValue names the action
        // that fails.
        EXPECT_EQ(x11.at(action), expected == moved.end() ? binding : expected->second) << rawValue(action);
    }
    EXPECT_EQ(x11.at(HotkeyAction::stereo).displayString(), "Alt+Super+F11");
    EXPECT_EQ(x11.at(HotkeyAction::recallReference1).displayString(), "Alt+Shift+Super+F12");
    // What a first run stores here.
    EXPECT_EQ(&HotkeyBinding::firstRunDefaults(), &x11);
}

TEST(HotkeyBinding, StoredFormRoundTripsAndNeedsAllThreeMembers) {
    const HotkeyBinding binding{111, 0x1900, "F12"};
    // 6400 is 0x1900 in decimal; the stored form uses these three member names.
    EXPECT_EQ(binding.toJSON(), nlohmann::json::parse(R"({"keyCode":111,"carbonModifiers":6400,"characters":"F12"})"));
    EXPECT_EQ(HotkeyBinding::fromJSON(binding.toJSON()), binding);
    // Extra members are ignored and member order does not matter. The full 32-bit mask 4294967295
    // and key code 0 are both accepted.
    EXPECT_EQ(HotkeyBinding::fromJSON(
                  nlohmann::json::parse(R"({"characters":"T","extra":1,"carbonModifiers":4294967295,"keyCode":0})")),
              (HotkeyBinding{0, 0xFFFFFFFF, "T"}));
    // Each of these is rejected: a missing member, a key code outside 32-bit unsigned range, a
    // fraction, a number written as a string, a non-string label, an array and null.
    for (const char* bad : {
             R"({"keyCode":111,"carbonModifiers":6400})",
             R"({"keyCode":111,"characters":"F12"})",
             R"({"carbonModifiers":6400,"characters":"F12"})",
             R"({"keyCode":-1,"carbonModifiers":0,"characters":"A"})",
             R"({"keyCode":4294967296,"carbonModifiers":0,"characters":"A"})",
             R"({"keyCode":1.5,"carbonModifiers":0,"characters":"A"})",
             R"({"keyCode":"111","carbonModifiers":0,"characters":"A"})",
             R"({"keyCode":111,"carbonModifiers":0,"characters":7})",
             R"([111,0,"A"])",
             R"(null)",
         })
        EXPECT_FALSE(HotkeyBinding::fromJSON(nlohmann::json::parse(bad))) << bad;
}

TEST(HotkeyBinding, OnlyABindingByPlaceCarriesTheMarkInItsStoredForm) {
    // What earlier versions wrote, and the first-run defaults, stay bindings by symbol in the same form.
    const nlohmann::json bySymbol = nlohmann::json::parse(R"({"keyCode":0,"carbonModifiers":2048,"characters":"A"})");
    const nlohmann::json byPlace =
        nlohmann::json::parse(R"({"keyCode":0,"carbonModifiers":2048,"characters":"Q","byPlace":true})");
    EXPECT_EQ(HotkeyBinding::fromJSON(bySymbol), (HotkeyBinding{0x00, 0x800, "A", false}));
    EXPECT_EQ((HotkeyBinding{0x00, 0x800, "A"}.toJSON()), bySymbol);
    EXPECT_EQ(HotkeyBinding::fromJSON(byPlace), (HotkeyBinding{0x00, 0x800, "Q", true}));
    EXPECT_EQ((HotkeyBinding{0x00, 0x800, "Q", true}.toJSON()), byPlace);
    EXPECT_EQ(HotkeyBinding::fromJSON(
                  nlohmann::json::parse(R"({"keyCode":0,"carbonModifiers":2048,"characters":"A","byPlace":false})")),
              (HotkeyBinding{0x00, 0x800, "A", false}));
    // No first-run default is a binding by place, so none of them writes the member.
    for (const auto& [action, binding] : HotkeyBinding::firstRunDefaults()) {
        EXPECT_FALSE(binding.byPlace) << rawValue(action);
        EXPECT_FALSE(binding.toJSON().contains("byPlace")) << rawValue(action);
    }
    // byPlace must be a JSON boolean; a number, a string or null fails the whole binding.
    for (const char* bad : {
             R"({"keyCode":0,"carbonModifiers":2048,"characters":"A","byPlace":1})",
             R"({"keyCode":0,"carbonModifiers":2048,"characters":"A","byPlace":"true"})",
             R"({"keyCode":0,"carbonModifiers":2048,"characters":"A","byPlace":null})",
         })
        EXPECT_FALSE(HotkeyBinding::fromJSON(nlohmann::json::parse(bad))) << bad;
}

TEST(HotkeyBinding, EqualAndHashedOnAllFields) {
    // Two identical entries collapse into one. The other four each differ from the first in
    // exactly one field, including byPlace, so five remain.
    std::unordered_set<HotkeyBinding> set{{111, 0x800, "F12"}, {111, 0x800, "F12"}, {111, 0x1800, "F12"},
                                          {111, 0x800, "X"},   {103, 0x800, "F12"}, {111, 0x800, "F12", true}};
    EXPECT_EQ(set.size(), 5u);
}

}  // namespace
}  // namespace quillmark
