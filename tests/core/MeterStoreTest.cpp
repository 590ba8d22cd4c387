/*
 * Checks MeterStore, which turns the meter frames of one output into per-channel level, peak and
 * clip values and reports them to listeners in batched passes on a main queue. The fixture drives
 * a ManualMainQueue by hand, so the 16 ms batching pass, the 1.5 s peak hold with its 20 dB/s
 * fall, and the 3 s clip release all run on virtual time that only advance() moves. Frames enter
 * through apply() together with the output base of that call. setChannels(), dropToFloor() and
 * clearAllClips() report at once, while apply() only schedules a pass. Each test reads results
 * from channels() and from the channel lists its listeners were handed.
 */
#include "core/MeterStore.h"

#include "ManualMainQueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using testing::ManualMainQueue;

// Output base that every frame path here starts with, and that apply() is handed as the base.
constexpr std::string_view kBase = "/devices/0/outputs/22";

// Builds base + "/meters/<n>/MeterLevel/value", so meter 3 gives
// ".../outputs/22/meters/3/MeterLevel/value". The data is a JSONValue so that tests can also pass
// values that are not numbers.
MixerFrame meterFrame(std::int64_t meter, JSONValue level) {
    return {std::string(kBase) + "/meters/" + std::to_string(meter) + "/MeterLevel/value", std::move(level)};
}

class MeterStoreTest : public ::testing::Test {
protected:
    // The listener is registered first so that it already exists when setChannels() reports. That
    // immediate report is then cleared, so every test starts with no recorded call. Positions 0, 1
    // and 2 carry meters 0, 1 and 3, so channel(2) is meter 3.
    MeterStoreTest() {
        store.observe([this](const std::vector<MeterChannel>& channels) { calls.push_back(channels); });
        store.setChannels({{"L", 0}, {"R", 1}, {"C", 3}});
        calls.clear();
    }

    // Looks a channel up by its position in channels(), not by meter number; at() throws on a
    // position past the end.
    const MeterChannel& channel(std::size_t i) const { return store.channels().at(i); }

    // Meter frames keep arriving, as they do while the engine meters: one every 16 ms for `span`.
    void feed(std::int64_t meter, double level, std::chrono::milliseconds span) {
        // Each round applies one frame and then advances 16 ms. A span of 1488 ms gives 93 frames
        // (elapsed 0 to 1472) and leaves the clock 1488 ms later, with every batching pass that
        // fell due having run in between.
        for (auto elapsed = 0ms; elapsed < span; elapsed += 16ms) {
            store.apply(meterFrame(meter, level), kBase);
            queue.advance(16ms);
        }
    }

    // Declared before the store, which is built on it, because members are built in declaration
    // order.
    ManualMainQueue queue;
    MeterStore store{queue};
    // One entry per listener call, holding a copy of the channel list it was handed.
    std::vector<std::vector<MeterChannel>> calls;
};

// A single frame sets both level and peak at once. Fifty frames within 49 × 300 µs = 14.7 ms still
// give exactly one call, and that call comes 16 ms after the first frame and not a nanosecond
// earlier.
TEST_F(MeterStoreTest, AMeterFrameSetsLevelAndPeakAndFiftyFramesGiveOneCall) {
    EXPECT_TRUE(store.apply(meterFrame(3, -12.5), kBase));
    EXPECT_EQ(channel(2).level, -12.5);
    EXPECT_EQ(channel(2).peak, -12.5);
    for (int i = 0; i < 49; ++i) {
        queue.advance(300us);
        EXPECT_TRUE(store.apply(meterFrame(3, -12.5), kBase));
    }
    EXPECT_TRUE(calls.empty());
    queue.advance(16ms - 49 * 300us - 1ns);
    EXPECT_TRUE(calls.empty());
    queue.advance(1ns);
    ASSERT_EQ(calls.size(), 1u);
    // The fields here are name, meter, level, peak and clip, in the order the other tests read
    // them.
    EXPECT_EQ(calls[0].at(2), (MeterChannel{"C", 3, -12.5, -12.5, false}));
    queue.advance(1s);
    EXPECT_EQ(calls.size(), 1u);
    // Once the pass has run with no new frame, no further timer remains.
    EXPECT_EQ(queue.delayedCount(), 0u);
}

// Each path differs from a valid meter path in one piece. The 20-digit number is past any 64-bit
// integer.
TEST_F(MeterStoreTest, FramesThatAreNoMeterOfAChannelAreRefused) {
    const std::vector<MixerFrame> frames{
        {std::string(kBase) + "/meters/3/MeterLevel", -1.0},        // no "/value"
        {std::string(kBase) + "/meters/9/MeterLevel/value", -1.0},  // no channel with meter 9
        {std::string(kBase) + "/meters/3/Other/value", -1.0},
        {std::string(kBase) + "/meters/x/MeterLevel/value", -1.0},
        {std::string(kBase) + "/meters/3/MeterLevel/extra/value", -1.0},
        {std::string(kBase) + "/meters/99999999999999999999/MeterLevel/value", -1.0},
        {"/devices/0/outputs/23/meters/3/MeterLevel/value", -1.0},  // another output
        {std::string(kBase) + "/CRMonitorLevel/value", -1.0},
    };
    for (const MixerFrame& frame : frames) EXPECT_FALSE(store.apply(frame, kBase)) << frame.path;
    // MeterFloor::dB is the level and peak of a channel that has received no frame.
    EXPECT_EQ(channel(2), (MeterChannel{"C", 3, MeterFloor::dB, MeterFloor::dB, false}));
    queue.advance(1s);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MeterStoreTest, PathPiecesAreReadLikeTheEngineWritesThem) {
    // Empty pieces are left out and the meter number may carry a sign.
    EXPECT_TRUE(store.apply({std::string(kBase) + "/meters/+3//MeterLevel/value", -5.0}, kBase));
    EXPECT_EQ(channel(2).level, -5.0);
    // A leading zero also reads as meter 3.
    EXPECT_TRUE(store.apply({std::string(kBase) + "/meters/03/MeterLevel/value", -6.0}, kBase));
    EXPECT_EQ(channel(2).level, -6.0);
}

// The base comes from each apply() call, not from the store. A kBase frame is refused under
// another base, and that other base's own frame is taken.
TEST_F(MeterStoreTest, TheOutputBaseOfEachCallDecides) {
    const std::string other = "/devices/1/outputs/4";
    EXPECT_TRUE(store.apply(meterFrame(0, -3.0), kBase));
    EXPECT_FALSE(store.apply(meterFrame(0, -4.0), other));
    EXPECT_TRUE(store.apply({other + "/meters/0/MeterLevel/value", -4.0}, other));
    EXPECT_TRUE(store.apply(meterFrame(0, -5.0), kBase));
    EXPECT_EQ(channel(0).level, -5.0);
}

// Clip lights from 0 dB up: 0.0 and 3.5 clip, -0.01 does not. Booleans read as 1.0 and 0.0 and so
// both clip. A string or a null still counts as handled (apply returns true) but leaves the level
// at the floor.
TEST_F(MeterStoreTest, LevelConversionAndClipThreshold) {
    struct Case {
        JSONValue data;
        double level;
        bool clip;
    };
    const std::vector<Case> cases{
        {0.0, 0.0, true},
        {-0.01, -0.01, false},
        {3.5, 3.5, true},
        {-90.0, -90.0, false},
        {true, 1.0, true},
        {false, 0.0, true},
        {"-10", MeterFloor::dB, false},
        {JSONValue(), MeterFloor::dB, false},
    };
    for (const Case& c : cases) {
        // Emptying the list first drops meter 0's values, because setChannels keeps the values of
        // any meter index it keeps. Without this, each case would start from the previous case's
        // peak and clip.
        store.setChannels({});
        store.setChannels({{"L", 0}});
        EXPECT_TRUE(store.apply(meterFrame(0, c.data), kBase));
        EXPECT_EQ(channel(0).level, c.level) << c.data.prettyDescription();
        EXPECT_EQ(channel(0).clip, c.clip) << c.data.prettyDescription();
    }
}

// The hold lasts 1.5 s from the raising frame. At 1.504 s the peak has fallen 0.004 s × 20 dB/s =
// 0.08 dB, to -10.08. At 2.0 s it has fallen 0.5 s × 20 = 10 dB, to -20. By 5 s it would pass -40,
// so it stops at the level.
TEST_F(MeterStoreTest, PeakHoldsThenFallsAtTwentyDBPerSecondDownToTheLevel) {
    store.apply(meterFrame(0, -10.0), kBase);  // peak raised at t = 0; passes every 16 ms from here
    feed(0, -40.0, 1488ms);                    // the last pass inside the 1.5 s hold
    EXPECT_EQ(channel(0).peak, -10.0);
    feed(0, -40.0, 16ms);  // 1.504 s
    EXPECT_NEAR(channel(0).peak, -10.08, 1e-9);
    feed(0, -40.0, 496ms);  // exactly 2.0 s
    EXPECT_NEAR(channel(0).peak, -20.0, 1e-9);
    feed(0, -40.0, 3s);
    EXPECT_EQ(channel(0).peak, -40.0);
    // The last listener call carries the same value, so the batching pass reports the fallen peak.
    EXPECT_EQ(calls.back().at(0).peak, -40.0);
}

// The peak falls toward the level but never below MeterFloor::dB. With a level of -90 under that
// floor, the peak rests on the floor.
TEST_F(MeterStoreTest, PeakStopsAtTheFloorBelowALowerLevel) {
    store.apply(meterFrame(0, -70.0), kBase);
    feed(0, -90.0, 3s);
    EXPECT_EQ(channel(0).level, -90.0);
    EXPECT_EQ(channel(0).peak, MeterFloor::dB);
}

// The -15 frame at 1.008 s starts a fresh 1.5 s hold that lasts until 2.508 s. The first hold
// would already have ended at 1.5 s.
TEST_F(MeterStoreTest, AHigherLevelRaisesThePeakAndRestartsTheHold) {
    store.apply(meterFrame(0, -20.0), kBase);
    feed(0, -50.0, 1008ms);
    store.apply(meterFrame(0, -15.0), kBase);  // at 1.008 s
    feed(0, -50.0, 1488ms);                    // until 2.496 s: still inside the new hold
    EXPECT_EQ(channel(0).peak, -15.0);
}

// One pass follows the frame and then no timer is left, so for the next 10 s the peak does not
// fall and the clip does not go out.
TEST_F(MeterStoreTest, NothingIsTimedWhileNoMeterFramesArrive) {
    store.apply(meterFrame(0, 0.0), kBase);
    queue.advance(16ms);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(queue.delayedCount(), 0u);
    queue.advance(10s);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(channel(0).peak, 0.0);
    EXPECT_TRUE(channel(0).clip);
    // The next frame brings the fall and release it had missed.
    store.apply(meterFrame(0, -60.0), kBase);
    queue.advance(16ms);
    // At 10.016 s the overdue fall brings the peak all the way down to the level. The clip,
    // latched 10 s earlier, goes out in the same pass.
    EXPECT_EQ(channel(0).peak, -60.0);
    EXPECT_FALSE(channel(0).clip);
}

// Release needs strictly more than 3 s since the latch. The frame at 0 sets passes at multiples of
// 16 ms, and the clip latched at 8 ms. So the pass at 3.008 s keeps it and the pass at 3.024 s
// releases it.
TEST_F(MeterStoreTest, ClipReleasesAtTheFirstPassLaterThanThreeSeconds) {
    store.apply(meterFrame(1, -30.0), kBase);  // passes every 16 ms from t = 0
    queue.advance(8ms);
    store.apply(meterFrame(1, 0.5), kBase);  // clip latched at 8 ms
    queue.advance(8ms);
    feed(1, -30.0, 2992ms);  // the pass at 3.008 s is exactly 3 s later: not yet
    EXPECT_TRUE(channel(1).clip);
    feed(1, -30.0, 16ms);  // 3.024 s
    EXPECT_FALSE(channel(1).clip);
    EXPECT_FALSE(calls.back().at(1).clip);
}

// The first clip is at 0 and it is renewed at 2.0 s. At 4.5 s it is still lit, though 3 s have
// passed since the first clip. At 5.5 s, 3.5 s after the renewal, it is out.
TEST_F(MeterStoreTest, EveryClippingFrameRenewsTheLatch) {
    store.apply(meterFrame(1, 0.0), kBase);
    feed(1, -30.0, 2000ms);
    store.apply(meterFrame(1, 1.0), kBase);  // renewed at 2.0 s
    feed(1, -30.0, 2500ms);
    EXPECT_TRUE(channel(1).clip);
    feed(1, -30.0, 1000ms);
    EXPECT_FALSE(channel(1).clip);
}

// With auto release off, passes never put the clip out. clearAllClips() reports at once when it
// turns a clip off, and not at all the second time, when none is lit.
TEST_F(MeterStoreTest, WithoutAutoReleaseAClipStaysUntilCleared) {
    store.clipAutoReleaseEnabled = false;
    store.apply(meterFrame(0, 0.0), kBase);
    feed(0, -30.0, 10s);
    EXPECT_TRUE(channel(0).clip);
    calls.clear();
    store.clearAllClips();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].at(0).clip);
    store.clearAllClips();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(MeterStoreTest, ClearAllClipsWithNoClipLitCallsNoListener) {
    store.apply(meterFrame(0, -3.0), kBase);
    store.clearAllClips();
    EXPECT_TRUE(calls.empty());
}

// dropToFloor() sets every channel's level and peak to the floor and its clip off, and tells
// listeners once, right away. The pass still pending from meter 3's frame reports nothing
// afterwards: the count stays 1 through the 5 s advance.
TEST_F(MeterStoreTest, WithoutTheEngineEveryChannelFallsToTheFloorAndTellsOnce) {
    feed(0, 0.0, 100ms);  // clips
    feed(1, -12.0, 100ms);
    store.apply(meterFrame(3, -6.0), kBase);  // its batching pass still pending
    calls.clear();

    store.dropToFloor();
    const std::vector<MeterChannel> floor{{"L", 0, MeterFloor::dB, MeterFloor::dB, false},
                                          {"R", 1, MeterFloor::dB, MeterFloor::dB, false},
                                          {"C", 3, MeterFloor::dB, MeterFloor::dB, false}};
    EXPECT_EQ(store.channels(), floor);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], floor);
    queue.advance(5s);
    store.dropToFloor();
    EXPECT_EQ(calls.size(), 1u) << "told again with nothing changed";

    // The first frames after the engine is back start afresh: a new hold, no old peak.
    feed(1, -40.0, 1s);
    // After 1 s of -40 frames, the peak is -40 and holds there, with no peak from before the drop.
    // The -60 frame then lowers only the level.
    store.apply(meterFrame(1, -60.0), kBase);
    queue.advance(16ms);
    EXPECT_EQ(channel(1), (MeterChannel{"R", 1, -60.0, -40.0, false}));
}

// setChannels matches channels by meter index. Meter 0 keeps its level, peak, clip and their times
// under the new name, meter 4 starts at the floor, and meter 1 is dropped. It reports once,
// synchronously.
TEST_F(MeterStoreTest, SetChannelsKeepsTheValuesOfAKeptMeterIndex) {
    store.apply(meterFrame(0, 0.0), kBase);  // clip and peak 0 on meter 0
    store.apply(meterFrame(1, -20.0), kBase);
    store.setChannels({{"Left", 0}, {"Ls", 4}});
    ASSERT_EQ(calls.size(), 1u);  // at once, before any batching pass
    EXPECT_THAT(store.channels(), ::testing::ElementsAre(MeterChannel{"Left", 0, 0.0, 0.0, true},
                                                         MeterChannel{"Ls", 4, MeterFloor::dB, MeterFloor::dB, false}));
    // The kept channel keeps its times: its clip still goes out 3 s after it was latched.
    feed(0, -30.0, 2992ms);
    EXPECT_TRUE(channel(0).clip);
    feed(0, -30.0, 16ms);
    EXPECT_FALSE(channel(0).clip);
}

// observe() does not call the new listener. Removing an id that was never registered changes
// nothing. The fixture's listener saw both setChannels calls.
TEST_F(MeterStoreTest, ObserversRegisterSilentlyAndRemovedOnesAreNotCalled) {
    int other = 0;
    const Uuid id = store.observe([&](const std::vector<MeterChannel>&) { ++other; });
    EXPECT_EQ(other, 0);
    store.setChannels({{"L", 0}});
    EXPECT_EQ(other, 1);
    store.removeObserver(id);
    store.removeObserver(Uuid::make());
    store.setChannels({{"L", 0}});
    EXPECT_EQ(other, 1);
    EXPECT_EQ(calls.size(), 2u);
}

// The first listener called in a pass changes the listener table. That pass still calls exactly the
// listeners it started with, once each; the next pass calls the changed table.
TEST_F(MeterStoreTest, AListenerChangingTheTableDuringAPassLeavesThatPassAlone) {
    // Each case sets what the first-called listener does once armed: remove the other seven,
    // register `add` more, and finally remove itself.
    struct Case {
        const char* what;
        bool removeOthers;
        int add;
        bool removeSelf;  // last, then it goes on using its own captures
    };
    const std::vector<Case> cases{
        {"removes the others", true, 0, false},
        {"adds listeners", false, 64, false},
        {"removes itself", false, 0, true},
        {"does all of it", true, 64, true},
    };
    constexpr int original = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeterStore local(queue);
        std::vector<Uuid> ids;
        // Slots from 8 up belong to the listeners added during the pass.
        std::vector<int> counts(original + c.add, 0);
        // Stays false while setChannels reports, so the table changes only in the batching pass.
        bool armed = false;
        int changer = -1;
        for (int i = 0; i < original; ++i) {
            ids.push_back(local.observe([&, i](const std::vector<MeterChannel>&) {
                ++counts[i];
                if (!armed) return;
                // Disarming before anything else means only one listener, whichever the pass calls
                // first, changes the table.
                armed = false;
                if (c.removeOthers)
                    for (int j = 0; j < original; ++j)
                        if (j != i) local.removeObserver(ids[j]);
                for (int k = 0; k < c.add; ++k)
                    local.observe([&counts, n = original + k](const std::vector<MeterChannel>&) { ++counts[n]; });
                if (c.removeSelf) local.removeObserver(ids[i]);
                changer = i;  // after removing itself this call still runs on its own captures
            }));
        }
        // The local store shares the fixture's queue. setChannels gives the first pass, one call
        // per listener, and apply() schedules the batching pass.
        local.setChannels({{"L", 0}});
        local.apply(meterFrame(0, -6.0), kBase);
        armed = true;
        queue.advance(16ms);  // the pass under test is a batching pass

        ASSERT_GE(changer, 0);
        std::vector<int> afterFirst(counts.size(), 0);
        // Only the eight original listeners ran, twice each. The added ones show 0 even though
        // they were registered during the pass.
        std::fill_n(afterFirst.begin(), original, 2);  // setChannels' pass, then this one
        EXPECT_EQ(counts, afterFirst);

        local.setChannels({{"L", 0}});
        std::vector<int> afterSecond = afterFirst;
        for (int i = 0; i < original; ++i) {
            // In the next pass a listener counts again unless it was removed: the changer only if
            // it removed itself, the others only if removeOthers.
            const bool removed = i == changer ? c.removeSelf : c.removeOthers;
            afterSecond[i] += removed ? 0 : 1;
        }
        // Every listener added during the first pass runs exactly once in the next pass.
        std::fill(afterSecond.begin() + original, afterSecond.end(), 1);
        EXPECT_EQ(counts, afterSecond);
    }
}

// The store is destroyed with a batching pass still scheduled. Advancing the queue afterwards must
// call nothing more, so the only call is the one from setChannels.
TEST(MeterStoreLifetimeTest, APendingPassDoesNotOutliveTheStore) {
    ManualMainQueue queue;
    int calls = 0;
    {
        MeterStore store(queue);
        store.observe([&](const std::vector<MeterChannel>&) { ++calls; });
        store.setChannels({{"L", 0}});
        store.apply(meterFrame(0, -1.0), kBase);
    }
    queue.advance(1s);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quillmark
