// What the HUD shows, decided without a widget and without a Qt application object.
#include "app/hud/HUDContent.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <functional>

namespace quillmark::testing {
namespace {

// The main readout of a snapshot with no level.
const QString emDash = QStringLiteral("\u2014");

// Starts from a default MonitorSnapshot and lets the lambda set just the fields a case needs.
MonitorSnapshot with(const std::function<void(MonitorSnapshot&)>& set) {
    MonitorSnapshot snapshot;
    set(snapshot);
    return snapshot;
}

struct Input {
    MonitorSnapshot snapshot;
    double spl = 0;
    std::optional<QString> label;
    std::optional<QString> message;
    HUDAppearance appearance = HUDAppearance::dark;
};

// Colours are kept as token pointers and resolved for the case's appearance at check time, so one
// table serves light and dark.
struct Shown {
    QString title;
    QString main;
    const HUDTokens::Token* mainColour;
    std::optional<QString> secondary;
    std::optional<double> bar;
    const HUDTokens::Token* barColour;
    bool glows;
    QString chips;  // the chips' texts between bars, an active one marked with a star
    std::optional<QString> message;
};

struct ContentCase {
    const char* name;
    Input input;
    Shown shown;
};

std::vector<ContentCase> contentCases() {
    // The chips of a default snapshot: all four present, none active, and no talkback chip.
    const QString none = QStringLiteral("STEREO|DIM|MUTE|ALT");
    const auto& fg = HUDTokens::fg;
    const auto& green = HUDTokens::green;
    const auto& amber = HUDTokens::amber;
    const auto& red = HUDTokens::red;
    const MonitorSnapshot mutedSPL = with([](auto& s) {
        s.levelDB = -12.34;
        s.mute = true;
    });
    const MonitorSnapshot dimmedTaper = with([](auto& s) {
        s.levelTapered = 0.5;
        s.dim = true;
    });
    const MonitorSnapshot foldedAltTalk = with([](auto& s) {
        s.levelDB = -20;
        s.surroundMode = "LCRS";
        s.surroundStereoFoldDown = true;
        s.altMonSelection = 2;
        s.talkback = true;
    });
    const MonitorSnapshot floorSurround = with([](auto& s) {
        s.levelDB = -96;
        s.surroundMode = "7.1.4";
    });
    const MonitorSnapshot level = with([](auto& s) { s.levelDB = -6; });
    const QString label = QStringLiteral("Near-field check level");
    const QString allLit = QStringLiteral("STEREO*|DIM|MUTE|ALT 2*|TALK*");
    // Worked numbers for the expected values follow. With an SPL reference of 85 and a level of
    // -20, main reads 85 - 20 = 65 SPL. The bar maps levels onto a 60 dB span: -12.34 gives (60 -
    // 12.34)/60, -20 gives 40/60 and -6 gives 54/60 = 0.9, while at -96 no bar is shown. The label
    // is upper-cased and cut to 20 characters. An empty message counts as none.
    return {
        {"empty state", {}, {"MONITOR", emDash, &fg, {}, {}, &green, false, none, {}}},
        {"muted with an SPL reference, light",
         {mutedSPL, 85, {}, {}, HUDAppearance::light},
         {"MONITOR", "MUTE", &red, "\u221212.3", (60 - 12.34) / 60, &red, false, "STEREO|DIM|MUTE*|ALT", {}}},
        {"dimmed taper",
         {dimmedTaper},
         {"MONITOR", "\u221230.0 dB", &amber, {}, 0.5, &amber, true, "STEREO|DIM*|MUTE|ALT", {}}},
        {"SPL under a reference label, folded surround, alt and talkback",
         {foldedAltTalk, 85, label, {}, HUDAppearance::light},
         {"NEAR-FIELD CHECK LEV", "65 SPL", &fg, "\u221220.0", 40.0 / 60, &green, true, allLit, {}}},
        {"surround as reported, at the floor",
         {floorSurround},
         {"MONITOR", "\u2212\u221E dB", &fg, {}, {}, &green, false, "7.1.4|DIM|MUTE|ALT", {}}},
        {"a message replaces the state",
         {level, 0, QStringLiteral("Mix"), QStringLiteral("No Interface Detected")},
         {"MIX", "\u22126.0 dB", &fg, {}, 0.9, &green, true, none, "NO INTERFACE DETECTED"}},
        {"an empty message shows the state",
         {level, 0, {}, QString()},
         {"MONITOR", "\u22126.0 dB", &fg, {}, 0.9, &green, true, none, {}}},
    };
}

TEST(HUDContentTest, EveryDecisionOfTheDisplay) {
    // The display is decided with no application object; HUDContent must not need one.
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "made without an application object";
    for (const auto& [name, input, shown] : contentCases()) {
        const HUDContent content(input.snapshot, input.spl, input.label, input.message, input.appearance);
        const bool dark = input.appearance == HUDAppearance::dark;
        const auto colour = [dark](const HUDTokens::Token* token) { return HUDTokens::resolve(*token, dark); };
        EXPECT_EQ(content.drawsDark(), dark) << name;
        EXPECT_EQ(content.titleText(), shown.title) << name;
        EXPECT_EQ(content.readout().main, shown.main) << name;
        EXPECT_EQ(content.readout().mainColour, colour(shown.mainColour)) << name;
        EXPECT_EQ(content.readout().secondary, shown.secondary) << name;
        ASSERT_EQ(content.barFraction().has_value(), shown.bar.has_value()) << name;
        if (shown.bar) {
            EXPECT_DOUBLE_EQ(*content.barFraction(), *shown.bar) << name;
        }
        EXPECT_EQ(content.barColour(), colour(shown.barColour)) << name;
        EXPECT_EQ(content.barGlows(), shown.glows) << name;
        QStringList chips;
        // Active chips get a star and are joined with bars, matching the strings in the table.
        for (const auto& chip : content.chips()) chips << chip.text + (chip.active ? "*" : "");
        EXPECT_EQ(chips.join('|'), shown.chips) << name;
        EXPECT_EQ(content.showsMessage(), shown.message.has_value()) << name;
        EXPECT_EQ(content.messageText(), shown.message.value_or(QString())) << name;
    }
}

TEST(HUDContentTest, ChipColoursFollowTheAppearance) {
    const MonitorSnapshot allOn = with([](auto& s) {
        s.mono = true;
        s.dim = true;
        s.mute = true;
        s.altMonSelection = 1;
        s.talkback = true;
    });
    // One token per chip in chip order: mono, dim, mute, alt and talk, all on.
    const std::vector<const HUDTokens::Token*> tokens{&HUDTokens::accent, &HUDTokens::amber, &HUDTokens::red,
                                                      &HUDTokens::accent, &HUDTokens::accent};
    for (bool dark : {false, true}) {
        const HUDContent content(allOn, 0, std::nullopt, std::nullopt,
                                 dark ? HUDAppearance::dark : HUDAppearance::light);
        ASSERT_EQ(content.chips().size(), tokens.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(content.chips()[i].colour, HUDTokens::resolve(*tokens[i], dark))
                << i << (dark ? " dark" : " light");
            EXPECT_TRUE(content.chips()[i].active) << i;
        }
    }
    // Without a desktop to follow, the system appearance draws light.
    EXPECT_EQ(HUDContent(allOn, 0, std::nullopt, std::nullopt, HUDAppearance::system),
              HUDContent(allOn, 0, std::nullopt, std::nullopt, HUDAppearance::light));
}

// Fitting a chip measures its text many times: whatever length of mode the engine reports, the chip
// holds only its start.
TEST(HUDContentTest, ModeChipHoldsOnlyTheStartOfALongText) {
    // The cases trace as follows. ASCII is cut at limit characters, and a character outside the
    // basic plane counts as one. A run of combining marks is cut at 4*limit code units. In the
    // last case, "A" plus 4*limit-2 marks fills 4*limit-1 units, so the surrogate pair would
    // straddle the 4*limit bound and is dropped.
    const int limit = HUDContent::chipTextLimit;
    const QString headphones = QStringLiteral("\U0001F3A7");
    const QString acute = QStringLiteral("\u0301");
    // A 15-character unit repeated 4369 times, about 64 KiB.
    const QString ascii = QStringLiteral("IMMERSIVE 22.2 ").repeated(64 * 1024 / 15);
    const QString marked = QStringLiteral("A") + acute.repeated(64 * 1024);
    const QString pairAtTheBound = QStringLiteral("A") + acute.repeated(4 * limit - 2) + headphones;
    const struct {
        const char* name;
        QString mode;
        QString chip;
    } cases[]{
        {"a short mode stays whole", QStringLiteral("7.1.4"), QStringLiteral("7.1.4")},
        {"exactly the limit stays whole", ascii.first(limit), ascii.first(limit)},
        {"64 KiB keeps its first characters", ascii, ascii.first(limit)},
        {"a character outside the basic plane counts once", headphones.repeated(limit + 40),
         headphones.repeated(limit)},
        {"one character of endless marks is cut by code units", marked, marked.first(4 * limit)},
        {"a surrogate pair across the code-unit bound is left out", pairAtTheBound,
         pairAtTheBound.first(4 * limit - 1)},
    };
    for (const auto& c : cases) {
        MonitorSnapshot snapshot;
        snapshot.surroundMode = c.mode.toStdString();
        const HUDContent content(snapshot, 0, std::nullopt, std::nullopt, HUDAppearance::dark);
        EXPECT_EQ(content.chips().front().text, c.chip) << c.name;
        EXPECT_FALSE(content.chips().front().active) << c.name;
    }
}

// Any single input differing gives unequal content, so a caller can compare contents to decide
// whether to redraw.
TEST(HUDContentTest, EqualStatesGiveEqualContentAndEachInputCounts) {
    const MonitorSnapshot state = with([](auto& s) {
        s.levelDB = -20;
        s.surroundMode = "5.1";
    });
    const HUDContent base(state, 0, std::nullopt, std::nullopt, HUDAppearance::dark);
    EXPECT_EQ(base, HUDContent(state, 0, std::nullopt, std::nullopt, HUDAppearance::dark));
    MonitorSnapshot louder = state;
    louder.levelDB = -19;
    EXPECT_NE(base, HUDContent(louder, 0, std::nullopt, std::nullopt, HUDAppearance::dark));
    EXPECT_NE(base, HUDContent(state, 85, std::nullopt, std::nullopt, HUDAppearance::dark));
    EXPECT_NE(base, HUDContent(state, 0, QStringLiteral("Mix"), std::nullopt, HUDAppearance::dark));
    EXPECT_NE(base, HUDContent(state, 0, std::nullopt, QStringLiteral("Offline"), HUDAppearance::dark));
    EXPECT_NE(base, HUDContent(state, 0, std::nullopt, std::nullopt, HUDAppearance::light));
    // What changes with the appearance is only colour.
    const HUDContent light(state, 0, std::nullopt, std::nullopt, HUDAppearance::light);
    EXPECT_EQ(light.readout().main, base.readout().main);
    EXPECT_EQ(light.titleText(), base.titleText());
    EXPECT_EQ(light.chips().front().text, base.chips().front().text);
}

}  // namespace
}  // namespace quillmark::testing
