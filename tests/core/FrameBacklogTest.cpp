/*
 * Tests FrameBacklog over a ManualMainQueue, which delivers frames only when the test runs its
 * pending work. Reads can therefore pile up past the frame and byte limits, and each test then
 * checks which frames survive, in what order, and whether the drained callback fires. The
 * fixture's `open` can be called again to start a fresh backlog. It keeps the Stream handle, whose
 * reset stands for the consumer letting go.
 */
#include "core/FrameBacklog.h"
#include "core/MeterStore.h"

#include "ManualMainQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark::testing {
namespace {

using Entry = FrameBacklog::Entry;

// The last argument is the size charged to the frame, 10 bytes unless a test charges more.
Entry entry(std::string path, double value, std::size_t bytes = 10) { return {{std::move(path), value}, bytes}; }

// Numbers are shown as their integer part, e.g. "/a/value=3"; anything else shows only its path.
std::string name(const MixerFrame& frame) {
    const std::optional<double> number = frame.data.asDouble();
    return number ? frame.path + "=" + std::to_string(static_cast<int>(*number)) : frame.path;
}

class FrameBacklogTest : public ::testing::Test {
protected:
    void open(FrameBacklog::Limits limits) {
        auto [opened, handle] = FrameBacklog::open(queue, [this](MixerFrame frame) { got.push_back(name(frame)); },
                                                   limits);
        backlog = std::move(opened);
        stream = std::move(handle);
        backlog->setOnDrained([this] { ++drained; });
    }
    // `add` returns false once the consumer has let go, so fixture adds must come before that.
    void add(std::vector<Entry> entries) { ASSERT_TRUE(backlog->add(entries)); }

    ManualMainQueue queue;
    std::shared_ptr<FrameBacklog> backlog;
    Stream stream;
    std::vector<std::string> got;
    int drained = 0;
};

TEST_F(FrameBacklogTest, BelowTheLimitsEveryFrameArrivesInOrderAndReadsJoinTheWorkNotYetRun) {
    open({.frames = 8, .bytes = 1000});
    add({entry("/a/value", 1), entry("/b", 2)});
    add({entry("/a/value", 3)});  // joins the work posted for the first read
    backlog->seal();              // as after a state: what follows comes in later work
    add({entry("/a/value", 4)});
    EXPECT_EQ(backlog->waitingFrames(), 4u);
    // Three reads make two pieces of work, because the seal forced the last read into work of its
    // own.
    EXPECT_EQ(queue.runPending(), 2);
    EXPECT_EQ(got, (std::vector<std::string>{"/a/value=1", "/b=2", "/a/value=3", "/a/value=4"}));
    EXPECT_EQ(backlog->waitingFrames(), 0u);
    EXPECT_EQ(backlog->waitingBytes(), 0u);
    EXPECT_EQ(drained, 0);
}

// Past a limit, a value that a newer value of its path follows goes; everything else stays, in order;
// the reader stops when more than half the limits still wait.
TEST_F(FrameBacklogTest, PastALimitOnlySupersededValuesGoAndTheRestKeepsItsOrder) {
    struct Case {
        const char* name;
        FrameBacklog::Limits limits;
        std::vector<Entry> read;
        std::vector<std::string> delivered;
        bool full;
    };
    // Worked: limit 4 and five frames drop /p 1 and 3 and /q 2, which newer values follow, leaving
    // 2, not more than half of 4, so not full. /tree is never dropped, though a later /tree
    // follows it, so 4 stay and the backlog is full. Meter levels -20, 0, -30, -6, -10 keep 0, the
    // highest replaced, above the newest -10. Bytes 40+40+40 past 100 drop /s 1, and 80 left is
    // more than 50.
    const std::vector<Case> cases = {
        {"within the limits", {.frames = 6, .bytes = 1000},
         {entry("/p/value", 1), entry("/p/value", 2), entry("/q/value", 3)},
         {"/p/value=1", "/p/value=2", "/q/value=3"}, false},
        {"frames past the limit, few paths", {.frames = 4, .bytes = 1000},
         {entry("/p/value", 1), entry("/q/value", 2), entry("/p/value", 3), entry("/q/value", 4), entry("/p/value", 5)},
         {"/q/value=4", "/p/value=5"}, false},
        {"frames past the limit, other frames kept", {.frames = 4, .bytes = 1000},
         {entry("/p/value", 1), entry("/tree", 2), entry("/q/value", 3), entry("/p/value", 4), entry("/tree", 5)},
         {"/tree=2", "/q/value=3", "/p/value=4", "/tree=5"}, true},
        {"only the exact path supersedes", {.frames = 2, .bytes = 1000},
         {entry("/p/value", 1), entry("/p/value/", 2), entry("/P/value", 3)},
         {"/p/value=1", "/p/value/=2", "/P/value=3"}, true},
        {"a meter level keeps the highest it replaces when above the newest", {.frames = 4, .bytes = 1000},
         {entry("/m/MeterLevel/value", -20), entry("/m/MeterLevel/value", 0), entry("/m/MeterLevel/value", -30),
          entry("/m/MeterLevel/value", -6), entry("/m/MeterLevel/value", -10)},
         {"/m/MeterLevel/value=0", "/m/MeterLevel/value=-10"}, false},
        {"of equal highest levels the newer stays", {.frames = 3, .bytes = 1000},
         {entry("/m/MeterLevel/value", -3), entry("/m/MeterLevel/value", -20), entry("/m/MeterLevel/value", -3),
          entry("/m/MeterLevel/value", -10)},
         {"/m/MeterLevel/value=-3", "/m/MeterLevel/value=-10"}, true},
        {"a newest meter level at the top stands alone", {.frames = 2, .bytes = 1000},
         {entry("/m/MeterLevel/value", -3), entry("/m/MeterLevel/value", 0), entry("/m/MeterLevel/value", 0)},
         {"/m/MeterLevel/value=0"}, false},
        {"a property value keeps only its newest, however high the others", {.frames = 1, .bytes = 1000},
         {entry("/o/CRMonitorLevel/value", 0), entry("/o/CRMonitorLevel/value", -40)},
         {"/o/CRMonitorLevel/value=-40"}, true},
        {"bytes past the limit", {.frames = 100, .bytes = 100},
         {entry("/s/value", 1, 60), entry("/s/value", 2, 60)}, {"/s/value=2"}, true},
        {"bytes past the limit, half left", {.frames = 100, .bytes = 100},
         {entry("/s/value", 1, 40), entry("/s/value", 2, 40), entry("/t/value", 3, 40)},
         {"/s/value=2", "/t/value=3"}, true},
    };
    // Each case opens a fresh backlog and clears `got` and `drained`, so nothing carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        got.clear();
        drained = 0;
        open(c.limits);
        add(c.read);
        // Checked before the work runs; running it delivers every waiting frame, so the backlog is
        // no longer full afterwards.
        EXPECT_EQ(backlog->isFull(), c.full);
        queue.runPending();
        EXPECT_EQ(got, c.delivered);
        EXPECT_FALSE(backlog->isFull());
        EXPECT_EQ(drained, c.full ? 1 : 0);  // a stopped reader hears that it may read again
    }
}

// A main thread stalled while one meter streams past the default limits: the peak and clip the meter
// store would have shown from every frame survive what the backlog drops, and the level is the newest.
TEST_F(FrameBacklogTest, AMeterStoreBehindTheDefaultLimitsKeepsItsPeakAndClip) {
    const std::string base = "/devices/0/outputs/22";
    const std::string path = base + "/meters/3/MeterLevel/value";
    const std::size_t count = 520;
    // The one 0 dB frame goes first, early, in the middle and just before the newest, so it meets
    // the drops at different points.
    for (const std::size_t loud : {std::size_t{0}, std::size_t{7}, count / 2, count - 2}) {
        SCOPED_TRACE(loud);
        MeterStore meters(queue);
        meters.setChannels({{"L", 3}});
        auto [opened, handle] = FrameBacklog::open(queue, [&](MixerFrame frame) { meters.apply(frame, base); });
        for (std::size_t i = 0; i < count; ++i) {
            // Every frame is -20 except the loud one at 0, each charged its path length plus 30
            // bytes.
            std::vector<Entry> read{{{path, i == loud ? 0.0 : -20.0}, path.size() + 30}};
            ASSERT_TRUE(opened->add(read));
        }
        EXPECT_LT(opened->waitingFrames(), count);  // the limits were passed and frames dropped
        queue.runPending();
        ASSERT_EQ(meters.channels().size(), 1u);
        const MeterChannel& channel = meters.channels().front();
        // The level is -20 because the newest frame, index 519, is quiet even when the loud one
        // comes just before it.
        EXPECT_EQ(channel.level, -20.0);
        // Peak and clip come from the 0 dB value that the backlog keeps as the highest it
        // replaced.
        EXPECT_EQ(channel.peak, 0.0);
        EXPECT_TRUE(channel.clip);
    }
}

// Frames whose messages were small but whose data holds much: the bytes limit counts what they hold.
TEST_F(FrameBacklogTest, StructuredDataCountsWhatItHoldsAgainstTheBytesLimit) {
    // The messages total 8000 bytes, far under 100000, so only counting what the arrays hold can
    // pass the limit.
    open({.frames = 100, .bytes = 100'000});
    const JSONValue::Array zeros(1000, JSONValue(0.0));
    for (int i = 0; i < 4; ++i) {
        std::vector<Entry> read{{{"/tree", zeros}, 2000}};  // 1000 values in "[0,0,...]"
        ASSERT_TRUE(backlog->add(read));
    }
    EXPECT_GE(backlog->waitingBytes(), 4 * 1000 * sizeof(JSONValue));
    EXPECT_TRUE(backlog->isFull());
    queue.runPending();
    // All four stay, since /tree values are not dropped for a later /tree.
    EXPECT_EQ(got.size(), 4u);
    EXPECT_EQ(backlog->waitingBytes(), 0u);
    EXPECT_EQ(drained, 1);
}

TEST_F(FrameBacklogTest, ValuesOnBothSidesOfASealAreNotMerged) {
    // With limit 2 the three frames overflow, so /p 2 goes under /p 3, but /p 1 stays because the
    // seal stands between it and the newer values.
    open({.frames = 2, .bytes = 1000});
    add({entry("/p/value", 1)});
    backlog->seal();
    add({entry("/p/value", 2), entry("/p/value", 3)});
    queue.runPending();
    EXPECT_EQ(got, (std::vector<std::string>{"/p/value=1", "/p/value=3"}));
}

TEST_F(FrameBacklogTest, AfterTheConsumerLetsGoNothingIsDeliveredAndWaitingFramesStillDrain) {
    open({.frames = 2, .bytes = 1000});
    add({entry("/a", 1), entry("/b", 2), entry("/c", 3)});
    ASSERT_TRUE(backlog->isFull());
    stream.reset();
    std::vector<Entry> later{entry("/d", 4)};
    // After the reset the backlog refuses new reads.
    EXPECT_FALSE(backlog->add(later));
    queue.runPending();
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(backlog->waitingFrames(), 0u);
    // Nothing is delivered, yet the drained callback still fires once, so a reader that stopped
    // hears it may read again.
    EXPECT_EQ(drained, 1);
}

TEST_F(FrameBacklogTest, ADetachedBacklogCallsNothingWhenDrained) {
    open({.frames = 1, .bytes = 1000});
    add({entry("/a", 1), entry("/b", 2)});
    ASSERT_TRUE(backlog->isFull());
    backlog->detach();
    queue.runPending();
    // Detaching stops only the drained callback; waiting frames are still delivered.
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(drained, 0);
}

}  // namespace
}  // namespace quillmark::testing
