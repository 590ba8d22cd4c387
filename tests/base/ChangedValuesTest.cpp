/*
 * Wraps a Published value so the observer receives the current value at once and then only values
 * that differ from the last one. The last value is kept even when the initial delivery is skipped,
 * so later sets are compared against it. The returned token keeps the observation alive.
 */
#include "base/ChangedValues.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillmark::testing {
namespace {

TEST(ChangedValues, CurrentValueAtOnceThenRealChangesOnly) {
    Published<int> setting(1);
    std::vector<int> seen;
    auto token = ChangedValues::observe<int>(setting, [&](const int& value) { seen.push_back(value); });
    // Trace: the initial 1 is delivered; set(1) is dropped, 2 is delivered, the second 2 is
    // dropped, and 1 is delivered again.
    setting.set(1);
    setting.set(2);
    setting.set(2);
    setting.set(1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1}));
}

TEST(ChangedValues, SkippingTheCurrentValueStillComparesWithIt) {
    Published<bool> setting(false);
    std::vector<bool> seen;
    auto token = ChangedValues::observe<bool>(
        setting, [&](const bool& value) { seen.push_back(value); }, Published<bool>::Initial::skip);
    // Dropped because it equals the skipped initial value false.
    setting.set(false);
    setting.set(true);
    setting.set(true);
    EXPECT_EQ(seen, (std::vector<bool>{true}));
}

TEST(ChangedValues, DroppingTheTokenEndsTheObservation) {
    Published<int> setting(0);
    int calls = 0;
    {
        auto token = ChangedValues::observe<int>(setting, [&](const int&) { ++calls; });
    }
    setting.set(5);
    // The single call is the initial delivery; the token was destroyed at the end of the block, so
    // set(5) reaches no one.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quillmark::testing
