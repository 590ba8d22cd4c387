/*
 * Tests for TalkbackLatch, which turns press and release of a talkback key into switch commands.
 * press takes the time and whether talkback was on, and returns whether to switch it on. release
 * takes the time and returns whether to switch it off. When talkback was off at press, the press
 * switches it on, and the release switches it off only after a hold of 400 ms or more, so a
 * shorter tap latches it on. When talkback was on at press, the press sends nothing and the
 * release switches it off.
 */
#include "app/monitor/TalkbackLatch.h"

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
using Clock = TalkbackLatch::Clock;

// One press-and-release case: the engine's talkback state at press, the hold length, and the two
// expected return values.
struct Stroke {
    const char* name;
    bool talkbackOnAtPress;
    Clock::duration held;
    bool switchOnAtPress;
    bool switchOffAtRelease;
};

class TalkbackStroke : public ::testing::TestWithParam<Stroke> {};

TEST_P(TalkbackStroke, PressAndReleaseSendWhatTheRuleSays) {
    const Stroke& stroke = GetParam();
    TalkbackLatch latch;
    const Clock::time_point t0{10s};
    EXPECT_EQ(latch.press(t0, stroke.talkbackOnAtPress), stroke.switchOnAtPress);
    EXPECT_TRUE(latch.isPressed());
    EXPECT_EQ(latch.release(t0 + stroke.held), stroke.switchOffAtRelease);
    EXPECT_FALSE(latch.isPressed());
}

// 399 ms and 400 ms bracket the threshold: below it the tap latches, at it the key acts
// momentarily.
INSTANTIATE_TEST_SUITE_P(Strokes, TalkbackStroke,
                         ::testing::Values(Stroke{"TapFromOffLatches", false, 200ms, true, false},
                                           Stroke{"JustUnderThresholdStillLatches", false, 399ms, true, false},
                                           Stroke{"HoldAtThresholdIsMomentary", false, 400ms, true, true},
                                           Stroke{"LongHoldIsMomentary", false, 1s, true, true},
                                           Stroke{"TapWhileOnTurnsOffAtRelease", true, 100ms, false, true},
                                           Stroke{"HoldWhileOnTurnsOffAtRelease", true, 2s, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TalkbackLatch, SecondTapUnlatches) {
    TalkbackLatch latch;
    const Clock::time_point t0{};
    EXPECT_TRUE(latch.press(t0, false));
    EXPECT_FALSE(latch.release(t0 + 200ms));   // latched on
    // The engine now reports talkback on, so this press sends nothing and the release that follows
    // switches it off, whatever the hold.
    EXPECT_FALSE(latch.press(t0 + 1s, true));  // engine reported it on meanwhile
    EXPECT_TRUE(latch.release(t0 + 1s + 200ms));
}

TEST(TalkbackLatch, ReleaseWithoutPressFollowsTheLastPress) {
    TalkbackLatch fresh;
    // A latch that has seen no press treats talkback as off at press, so this release sends
    // nothing.
    EXPECT_FALSE(fresh.release(Clock::time_point{5s})) << "nothing seen: talkback counted as off at press";

    TalkbackLatch afterOnPress;
    afterOnPress.press(Clock::time_point{}, true);
    afterOnPress.release(Clock::time_point{1s});
    // A second release with no press between repeats the last press's state, which had talkback
    // on, so it switches off again.
    EXPECT_TRUE(afterOnPress.release(Clock::time_point{3s})) << "last press found talkback on";
}

}  // namespace
}  // namespace quillmark::testing
