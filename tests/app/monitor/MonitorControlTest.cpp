/*
 * Tests a monitor control that turns level, toggle, talkback and fold-down commands into set
 * requests, which a recording sink captures so each case can compare exact wire strings. The
 * control reads the reported level from a shared state store and keeps its own pending level.
 * Later steps count from the pending level until a report within tolerance, a drop from ready, or
 * a write while not ready clears it. The cases cover steps with and without a known level,
 * clamping, a comma locale, a change of paths, and a store report that arrives after the control
 * is destroyed.
 */
#include "app/monitor/MonitorControl.h"

#include "core/MixerRequest.h"
#include "core/MonitorStateStore.h"

#include "CommaLocale.h"
#include "RecordingRequestSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// A control writing to a sink that records every request.
class MonitorControlTest : public ::testing::Test {
protected:
    // The connection is ready, as the application tells the control.
    void connect() { control->setConnectionReady(true); }

    // Builds the expected wire string from the property's base path, the same form the control
    // writes, such as "set /TalkbackOn/value/ true" pinned in the toggle case.
    static std::string set(const PropertyPath& path, const std::string& value) {
        return MixerRequest::setProperty(path.base(), value).wireString();
    }
    // The expected set on the level path, for a value already written with two decimals.
    std::string level(const std::string& value) const { return set(paths.levelDB, value); }

    // The requests sent since the last look.
    std::vector<std::string> sets() { return requests.take(); }

    // Feeds a level report through the store as a frame on the level's value path, which is how
    // the control learns of an engine report.
    void reportLevel(double levelDB) { store.apply(MixerFrame{paths.levelDB.valuePath(), JSONValue(levelDB)}, paths); }

    testing::RecordingRequestSink requests;
    MonitorStateStore store;
    MonitorPaths paths = MonitorPaths::forDevice("0", "22");
    // Members initialise in declaration order, so the sink, store and paths exist before the
    // control is built on them; the unique_ptr lets the last case destroy the control early.
    std::unique_ptr<MonitorControl> control = std::make_unique<MonitorControl>(requests, store, paths);
};

TEST_F(MonitorControlTest, StepsAddUpFromThePendingLevelBeforeTheEngineReports) {
    connect();
    // Two +1 steps from -20 write -19 and then -18: the second step counts from the first step's
    // pending -19, not from the still-reported -20.
    reportLevel(-20);
    control->adjustLevel(1);
    control->adjustLevel(1);
    EXPECT_EQ(sets(), (std::vector<std::string>{level("-19.00"), level("-18.00")}));
    EXPECT_EQ(control->pendingLevelDB(), -18.0);
}

TEST_F(MonitorControlTest, AStepWithoutALevelWritesNothingAndLevelsAreClamped) {
    connect();
    // Nothing reported, nothing pending: from 0 dB "down" would be near full level.
    EXPECT_FALSE(control->adjustLevel(-1));
    EXPECT_FALSE(control->pendingLevelDB());
    control->setLevel(-1.5);  // an absolute level needs none
    // The absolute -1.5 becomes pending, so the +3 step has a level to work from and returns true;
    // -1.5 + 3 = 1.5, which clamps to 0.00.
    EXPECT_TRUE(control->adjustLevel(3));
    // Reading the expected list in order: -120 clamps to -96.00, 5 to 0.00, NaN to -96.00, and
    // -200 from the pending -96 stays at -96.00.
    control->setLevel(-120);
    control->setLevel(5);
    control->setLevel(std::nan(""));
    EXPECT_TRUE(control->adjustLevel(-200));
    EXPECT_EQ(sets(), (std::vector<std::string>{level("-1.50"), level("0.00"), level("-96.00"), level("0.00"),
                                                level("-96.00"), level("-96.00")}));
}

TEST_F(MonitorControlTest, OnlyAReportWithinTheToleranceClearsThePendingLevel) {
    connect();
    control->setLevel(-18);
    // A report 0.06 dB from the pending -18 does not clear it, while the -17.004 report below,
    // 0.004 dB away, does; the tolerance lies between those two gaps.
    reportLevel(-18.06);
    EXPECT_EQ(control->pendingLevelDB(), -18.0);
    store.apply(MixerFrame{paths.mute.valuePath(), JSONValue(true)}, paths);  // another event: no effect
    EXPECT_EQ(control->pendingLevelDB(), -18.0);
    control->adjustLevel(1);  // counts from the pending -18, not the reported -18.06
    // The pending -17 is cleared here, so the next step counts from -17.004 and writes -16.00 once
    // rounded to two decimals.
    reportLevel(-17.004);
    EXPECT_FALSE(control->pendingLevelDB());
    control->adjustLevel(1);  // now from the reported level
    EXPECT_EQ(sets(), (std::vector<std::string>{level("-18.00"), level("-17.00"), level("-16.00")}));
}

TEST_F(MonitorControlTest, LevelsUseAFullStopUnderACommaLocale) {
    testing::CommaLocale comma;
    // With a comma locale active, the written levels must still use a full stop.
    ASSERT_TRUE(comma.isActive()) << comma.failure();
    connect();
    control->setLevel(-18.5);
    // Steps can be fractional: -18.5 minus 0.25 writes -18.75.
    control->adjustLevel(-0.25);
    EXPECT_EQ(sets(), (std::vector<std::string>{level("-18.50"), level("-18.75")}));
}

TEST_F(MonitorControlTest, ALevelSentWhileDisconnectedIsLostAndLeavesNothingPending) {
    // The control was never told it is ready: the report still gives it a level, so the step
    // writes -27.00, but it keeps no pending level.
    reportLevel(-30);
    control->adjustLevel(3);  // written, and dropped by a client without a connection
    EXPECT_FALSE(control->pendingLevelDB());
    connect();
    reportLevel(-50);
    control->adjustLevel(-3);  // from the engine's -50, not the lost -27
    EXPECT_EQ(sets(), (std::vector<std::string>{level("-27.00"), level("-53.00")}));
}

TEST_F(MonitorControlTest, LeavingReadyDropsThePendingLevel) {
    connect();
    reportLevel(-30);
    control->adjustLevel(3);
    ASSERT_EQ(control->pendingLevelDB(), -27.0);
    ASSERT_EQ(sets(), (std::vector<std::string>{level("-27.00")}));
    control->setConnectionReady(false);  // the connection dropped before the engine reported -27
    // Leaving ready clears the pending -27, so after the reconnect the step counts from the new
    // report: -50 - 3 = -53.
    EXPECT_FALSE(control->pendingLevelDB());

    control->setConnectionReady(true);  // and came back
    reportLevel(-50);
    control->adjustLevel(-3);
    EXPECT_EQ(sets(), (std::vector<std::string>{level("-53.00")}));
}

TEST_F(MonitorControlTest, SwitchesTalkbackAndFoldDownInOrder) {
    connect();
    control->toggle(paths.mute.base(), std::nullopt);  // never reported: turn on
    // Given the current value, a toggle writes its opposite: true gives false and, on dim, false
    // gives true.
    control->toggle(paths.mute.base(), true);
    control->toggle(paths.dim.base(), false);
    control->setTalkback(true);
    control->setTalkback(false);
    control->sendFoldDown(false, false);  // surround
    control->sendFoldDown(true, false);   // stereo
    control->sendFoldDown(true, true);    // mono
    // Each fold-down call writes two sets, stereo fold-down first and then mono: false/false for
    // surround, true/false for stereo, true/true for mono.
    EXPECT_EQ(sets(), (std::vector<std::string>{
                          set(paths.mute, "true"),
                          set(paths.mute, "false"),
                          set(paths.dim, "true"),
                          set(MonitorPaths::talkbackOn(), "true"),
                          set(MonitorPaths::talkbackOn(), "false"),
                          set(paths.surroundStereoFoldDown, "false"),
                          set(paths.mono, "false"),
                          set(paths.surroundStereoFoldDown, "true"),
                          set(paths.mono, "false"),
                          set(paths.surroundStereoFoldDown, "true"),
                          set(paths.mono, "true"),
                      }));
    // Pins one set against a literal, so the helper's expected strings are not checked only
    // against themselves.
    EXPECT_EQ(set(MonitorPaths::talkbackOn(), "true"), "set /TalkbackOn/value/ true");
}

TEST_F(MonitorControlTest, NewPathsApplyToLaterCommandsAndTheListenerGoesWithTheControl) {
    connect();
    const MonitorPaths other = MonitorPaths::forDevice("1", "30");
    // Writes after setPaths go to the new device's level path; the switch itself sends nothing.
    control->setPaths(other);
    control->setLevel(-10);
    EXPECT_EQ(sets(), (std::vector<std::string>{set(other.levelDB, "-10.00")}));
    control.reset();
    // No expectation follows; the case relies on this apply running without reaching the destroyed
    // control.
    reportLevel(-10);  // no listener of a destroyed control is called
}

}  // namespace
}  // namespace quillmark
