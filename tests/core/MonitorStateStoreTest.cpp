/*
 * Tests MonitorStateStore, which matches each MixerFrame against the value paths of a MonitorPaths
 * catalogue and converts the data into a field of a MonitorSnapshot. It returns the MonitorEvent
 * for that field and passes the snapshot and event to every registered observer, while frames at
 * other paths return nothing and change nothing. The tests cover each field's conversion and
 * unconvertible or out-of-range values. They also cover truncation of the surround-mode text,
 * forgetting the level, observer removal during a notification, and MonitorEvent's equality and
 * description.
 */
#include "core/MonitorStateStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quillmark {
namespace {

// The catalogue most tests pass to apply.
const MonitorPaths& paths() { return MonitorPaths::apolloX8(); }

// Frames address a property by its value path, not its base.
MixerFrame valueFrame(const PropertyPath& property, JSONValue data) {
    return MixerFrame{property.valuePath(), std::move(data)};
}

class MonitorStateStoreTest : public ::testing::Test {
protected:
    // Registers in the constructor, so every apply in a fixture test is recorded in seen together
    // with a copy of the snapshot at that moment.
    MonitorStateStoreTest() {
        store.observe([this](const MonitorSnapshot& snapshot, const MonitorEvent& event) {
            seen.push_back({snapshot, event});
        });
    }

    struct Call {
        MonitorSnapshot snapshot;
        MonitorEvent event;
    };

    MonitorStateStore store;
    std::vector<Call> seen;
};

TEST_F(MonitorStateStoreTest, EachPropertySetsItsFieldAndRaisesItsEvent) {
    struct Case {
        PropertyPath property;
        JSONValue data;
        MonitorEvent event;
        MonitorSnapshot expected;
    };
    // Returns a default snapshot with one field set by the given lambda, the state a fresh store
    // should reach after one frame.
    auto with = [](auto set) {
        MonitorSnapshot s;
        set(s);
        return s;
    };
    // True reads as 1.0 for the level and nonzero numbers read as true for flags. The alternate
    // monitor number is cut toward zero: 2.9 gives 2 and -1.5 gives -1. Talkback uses its own path
    // rather than one from the catalogue.
    const std::vector<Case> cases{
        {paths().levelDB, -12.5, MonitorEvent::level, with([](auto& s) { s.levelDB = -12.5; })},
        {paths().levelDB, true, MonitorEvent::level, with([](auto& s) { s.levelDB = 1.0; })},
        {paths().levelTapered, 0.75, MonitorEvent::level, with([](auto& s) { s.levelTapered = 0.75; })},
        {paths().mute, true, MonitorEvent::mute, with([](auto& s) { s.mute = true; })},
        {paths().mute, 0, MonitorEvent::mute, with([](auto& s) { s.mute = false; })},
        {paths().dim, 2, MonitorEvent::dim, with([](auto& s) { s.dim = true; })},
        {paths().mono, true, MonitorEvent::mono, with([](auto& s) { s.mono = true; })},
        {paths().surroundStereoFoldDown, false, MonitorEvent::foldDown,
         with([](auto& s) { s.surroundStereoFoldDown = false; })},
        {paths().altMonSelection, 2.9, MonitorEvent::altMon, with([](auto& s) { s.altMonSelection = 2; })},
        {paths().altMonSelection, -1.5, MonitorEvent::altMon, with([](auto& s) { s.altMonSelection = -1; })},
        {paths().altMonSelection, true, MonitorEvent::altMon, with([](auto& s) { s.altMonSelection = 1; })},
        {paths().surroundMode, "5.1", MonitorEvent::surround, with([](auto& s) { s.surroundMode = "5.1"; })},
        {paths().deviceOnline, true, MonitorEvent::deviceOnline, with([](auto& s) { s.deviceOnline = true; })},
        {MonitorPaths::talkbackOn(), true, MonitorEvent::talkback, with([](auto& s) { s.talkback = true; })},
    };
    for (const Case& c : cases) {
        // A fresh store per case, so each expected snapshot has exactly one field set.
        MonitorStateStore fresh;
        EXPECT_EQ(fresh.apply(valueFrame(c.property, c.data), paths()), c.event) << c.property.base();
        EXPECT_EQ(fresh.snapshot(), c.expected) << c.property.base() << " " << c.data.prettyDescription();
    }
}

TEST_F(MonitorStateStoreTest, UnconvertibleValuesEmptyTheFieldAndStillRaiseTheEvent) {
    store.apply(valueFrame(paths().mute, true), paths());
    store.apply(valueFrame(paths().levelDB, -3.0), paths());
    store.apply(valueFrame(paths().surroundMode, "7.1"), paths());

    // A string for a flag or level, and a number for the mode, each empty the field rather than
    // keep the old value.
    EXPECT_EQ(store.apply(valueFrame(paths().mute, "true"), paths()), MonitorEvent::mute);
    EXPECT_EQ(store.apply(valueFrame(paths().levelDB, "-3"), paths()), MonitorEvent::level);
    EXPECT_EQ(store.apply(valueFrame(paths().surroundMode, 5.1), paths()), MonitorEvent::surround);
    EXPECT_EQ(store.snapshot(), MonitorSnapshot{});
    // Three sets and three emptyings, each of them notified.
    EXPECT_EQ(seen.size(), 6u);
}

TEST_F(MonitorStateStoreTest, AlternateMonitorOutsideTheIntegerRangeReadsAsNotReported) {
    // Infinities, NaN, and magnitudes beyond the int64 range.
    const std::vector<double> unusable{std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN(),
                                       9.3e18,
                                       -9.3e18,
                                       1e300};
    for (double number : unusable) {
        // Sets 1 first, so each case shows the bad value emptying a field that held something.
        store.apply(valueFrame(paths().altMonSelection, 1), paths());
        EXPECT_EQ(store.apply(valueFrame(paths().altMonSelection, number), paths()), MonitorEvent::altMon);
        EXPECT_EQ(store.snapshot().altMonSelection, std::nullopt) << number;
    }
    // The extremes that do fit are kept.
    store.apply(valueFrame(paths().altMonSelection, -9223372036854775808.0), paths());
    EXPECT_EQ(store.snapshot().altMonSelection, std::numeric_limits<std::int64_t>::min());
    store.apply(valueFrame(paths().altMonSelection, 9223372036854774784.0), paths());
    EXPECT_EQ(store.snapshot().altMonSelection, 9223372036854774784);
}

TEST_F(MonitorStateStoreTest, FramesThatAreNoMonitorValueChangeNothing) {
    store.apply(valueFrame(paths().levelDB, -20.0), paths());
    seen.clear();
    const MonitorSnapshot before = store.snapshot();
    // Each frame is near a catalogue path but not on it, or at a path the store does not track.
    const std::vector<MixerFrame> frames{
        {paths().levelDB.base(), -1.0},                                  // base path, no "/value"
        {paths().levelDB.valuePath() + "/", -1.0},                       // trailing slash
        {paths().crOutputBase + "/meters/3/MeterLevel/value", -12.0},    // a meter: for the meter store
        {MonitorPaths::forDevice("1", "22").levelDB.valuePath(), -1.0},  // another device
        {"/devices", JSONValue()},
        {"/devices/0/DeviceName/value", "Apollo"},
    };
    for (const MixerFrame& frame : frames) EXPECT_EQ(store.apply(frame, paths()), std::nullopt) << frame.path;
    EXPECT_EQ(store.snapshot(), before);
    EXPECT_TRUE(seen.empty());
}

// Every view of the mode measures it again and again: whatever the engine reports, the snapshot holds
// only its start, cut between characters.
TEST_F(MonitorStateStoreTest, ASurroundModeTextKeepsOnlyItsFirstCharacters) {
    // The limit counts characters, not bytes.
    const std::size_t limit = MonitorStateStore::surroundModeLimit;
    const std::string ascii(limit, 'M');
    const std::string headphones = "\xF0\x9F\x8E\xA7";  // four bytes, one character
    std::string headphonesAtTheLimit;
    for (std::size_t i = 0; i < limit; ++i) headphonesAtTheLimit += headphones;
    // Whatever the length, only the first limit characters are kept. Bytes that are not UTF-8 are
    // cut at 4 * limit, the byte length of limit four-byte characters.
    const struct {
        const char* name;
        std::string reported;
        std::string kept;
    } cases[]{
        {"a short mode stays whole", "7.1.4", "7.1.4"},
        {"exactly the limit stays whole", ascii, ascii},
        {"8 MiB keeps its first characters", std::string(8 << 20, 'M'), ascii},
        {"characters of four bytes count once", headphonesAtTheLimit + headphones + "X", headphonesAtTheLimit},
        {"a character across the limit is left out whole", ascii + headphones, ascii},
        {"bytes that are no UTF-8 are cut by count", std::string(8 << 20, '\x80'), std::string(4 * limit, '\x80')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.apply(valueFrame(paths().surroundMode, c.reported), paths()), MonitorEvent::surround) << c.name;
        EXPECT_EQ(store.snapshot().surroundMode, c.kept) << c.name;
        // The copy observers received is cut the same way.
        EXPECT_EQ(seen.back().snapshot.surroundMode, c.kept) << c.name << ": what the listeners see";
    }
}

TEST_F(MonitorStateStoreTest, ForgettingTheLevelEmptiesOnlyTheLevelAndItsTaperAndTellsNoOne) {
    store.apply(valueFrame(paths().levelDB, -20.0), paths());
    store.apply(valueFrame(paths().levelTapered, 0.8), paths());
    store.apply(valueFrame(paths().mute, true), paths());
    seen.clear();
    MonitorSnapshot expected = store.snapshot();
    // Only the level and its taper are expected to change; mute stays set.
    expected.levelDB.reset();
    expected.levelTapered.reset();
    store.forgetLevel();
    EXPECT_EQ(store.snapshot(), expected);
    EXPECT_TRUE(seen.empty());
}

TEST_F(MonitorStateStoreTest, TheCatalogueInUseDecidesAndTalkbackMatchesAnyCatalogue) {
    const MonitorPaths other = MonitorPaths::forDevice("2", "8");
    // A frame on the default catalogue's path is ignored when another catalogue is in use.
    EXPECT_EQ(store.apply(valueFrame(paths().mute, true), other), std::nullopt);
    EXPECT_EQ(store.apply(valueFrame(other.mute, true), other), MonitorEvent::mute);
    // Talkback is matched even under the other catalogue.
    EXPECT_EQ(store.apply(valueFrame(MonitorPaths::talkbackOn(), 1), other), MonitorEvent::talkback);
    EXPECT_EQ(store.snapshot().mute, true);
    EXPECT_EQ(store.snapshot().talkback, true);
}

TEST_F(MonitorStateStoreTest, EveryMatchingFrameNotifiesWithTheUpdatedSnapshot) {
    store.apply(valueFrame(paths().mute, true), paths());
    // The same value twice still notifies twice, so no comparison with the previous value gates
    // the event.
    store.apply(valueFrame(paths().mute, true), paths());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].event, MonitorEvent::mute);
    EXPECT_EQ(seen[1].snapshot.mute, true);
    // Fields no frame has set stay empty.
    EXPECT_EQ(store.snapshot().deviceName, std::nullopt);
}

TEST_F(MonitorStateStoreTest, ObserversRegisterSilentlyAndRemovedOnesAreNotCalled) {
    int second = 0;
    // observe returns the id used to remove the observer, and calls nothing at registration.
    const Uuid id = store.observe([&](const MonitorSnapshot&, const MonitorEvent&) { ++second; });
    EXPECT_TRUE(seen.empty());
    store.apply(valueFrame(paths().dim, true), paths());
    EXPECT_EQ(second, 1);
    EXPECT_EQ(seen.size(), 1u);
    store.removeObserver(id);
    // An id that was never registered changes nothing: the fixture's observer still runs.
    store.removeObserver(Uuid::make());
    store.apply(valueFrame(paths().dim, false), paths());
    EXPECT_EQ(second, 1);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(MonitorStateStoreTest, AListenerChangingTheTableDoesNotChangeThePass) {
    MonitorStateStore local;
    int calls = 0;
    int added = 0;
    Uuid self;
    // During its first call the listener removes itself and adds another. That apply calls only
    // the observers present when it started, so added stays 0; the second apply calls only the new
    // one.
    self = local.observe([&](const MonitorSnapshot&, const MonitorEvent&) {
        ++calls;
        local.removeObserver(self);
        local.observe([&](const MonitorSnapshot&, const MonitorEvent&) { ++added; });
    });
    local.apply(valueFrame(paths().mono, true), paths());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(added, 0);
    local.apply(valueFrame(paths().mono, true), paths());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(added, 1);
}

// For kinds other than other, equality ignores the text. For other, the text is compared and shown
// in the description.
TEST(MonitorEventTest, EqualityAndDescription) {
    EXPECT_EQ(MonitorEvent(MonitorEvent::level), MonitorEvent::level);
    EXPECT_NE(MonitorEvent(MonitorEvent::level), MonitorEvent::mute);
    EXPECT_EQ(MonitorEvent(MonitorEvent::other, "x"), MonitorEvent(MonitorEvent::other, "x"));
    EXPECT_NE(MonitorEvent(MonitorEvent::other, "x"), MonitorEvent(MonitorEvent::other, "y"));
    EXPECT_EQ(MonitorEvent(MonitorEvent::mute, "ignored"), MonitorEvent::mute);
    EXPECT_EQ(MonitorEvent(MonitorEvent::other, "x").description(), "other(x)");
    EXPECT_EQ(MonitorEvent(MonitorEvent::foldDown).description(), "foldDown");
}

}  // namespace
}  // namespace quillmark
