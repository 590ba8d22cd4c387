// The waiting gets on their own: an io_context run on the test's thread, whose timers follow a virtual
// clock that only the test moves.
#include "core/PendingGets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

class PendingGetsTest : public ::testing::Test {
protected:
    PendingGetsTest() {
        EngineClock::bindThisThread([this] { return now; });
    }
    ~PendingGetsTest() override { EngineClock::bindThisThread({}); }

    // A get of `path`; its outcome lands in `outcomes` as "<name> <value>" or "<name> nothing".
    void add(const std::string& name, const std::string& path, EngineClock::duration timeout = 1s) {
        gets.add(path, timeout, [this, name](std::optional<MixerFrame> frame) {
            outcomes.push_back(name +
                               (frame ? " " + std::to_string(frame->data.doubleValue().value_or(-1)) : " nothing"));
        });
    }

    // Moves virtual time on and runs what fell due: a fence timer due now fires with or after every timer
    // due by now, and the rest of its batch runs after it.
    void advance(std::chrono::steady_clock::duration step) {
        now += step;
        bool fenced = false;
        EngineTimer fence(io, EngineClock::now());
        fence.async_wait([&](const std::error_code&) { fenced = true; });
        io.restart();
        while (!fenced && io.run_one_for(5s) > 0) {}
        ASSERT_TRUE(fenced);
        io.poll();
    }

    std::chrono::steady_clock::time_point now{};
    asio::io_context io;
    int afterCompletions = 0;
    PendingGets gets{io, [this] { ++afterCompletions; }};
    std::vector<std::string> outcomes;
};

TEST_F(PendingGetsTest, AnswersGoToTheOldestGetOfThePathEachOnce) {
    add("a", "/x");
    add("b", "/y");
    add("c", "/x");
    for (const double value : {1.0, 2.0, 3.0}) gets.answer(MixerFrame{"/x", value});
    EXPECT_EQ(outcomes, (std::vector<std::string>{"a 1.000000", "c 2.000000"}));
    EXPECT_FALSE(gets.awaits("/x"));
    EXPECT_TRUE(gets.awaits("/y"));
    EXPECT_EQ(afterCompletions, 2);
}

TEST_F(PendingGetsTest, ATimeoutCompletesWithNothingAndAnAnswerEndsTheTimeout) {
    add("slow", "/slow", 1s);
    add("quick", "/quick", 1s);
    gets.answer(MixerFrame{"/quick", 7.0});
    advance(999ms);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"quick 7.000000"}));
    advance(1ms);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"quick 7.000000", "slow nothing"}));
    gets.answer(MixerFrame{"/slow", 1.0});
    advance(5s);
    EXPECT_EQ(outcomes.size(), 2u) << "a late answer, or a second timeout";
    EXPECT_EQ(afterCompletions, 2);
}

TEST_F(PendingGetsTest, ARefusalAndTheConnectionsEndCompleteWithNothing) {
    add("a", "/x");
    add("b", "/x");
    add("c", "/y");
    gets.refuse("/x");
    EXPECT_EQ(afterCompletions, 1);
    gets.abandonAll();
    EXPECT_EQ(outcomes, (std::vector<std::string>{"a nothing", "b nothing", "c nothing"}));
    EXPECT_EQ(afterCompletions, 2) << "once for the refusal, once for the connection's end";
    gets.abandonAll();
    advance(5s);
    EXPECT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(afterCompletions, 2) << "nothing waited";
}

}  // namespace
}  // namespace quillmark
