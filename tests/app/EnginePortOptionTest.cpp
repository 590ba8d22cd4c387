/*
 * Checks how EnginePortOption::resolve picks the engine port: the command-line option first, the
 * environment value only when no option is given, and a fault in place of a port for anything that
 * is not a whole number from 1 to 65535. Each row runs under a scoped trace of its description, so
 * a failure names its case.
 */
#include "app/EnginePortOption.h"

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using Args = std::vector<std::string>;

// A null environment stands for an unset variable. Rows with a fault expect no port.
struct Case {
    const char* what;
    Args arguments;
    const char* environment;
    std::optional<std::uint16_t> port;
    std::string fault;  // a part of it; none when empty
};

// A value that is no port once ran the program against the fixed port, connecting a typo to whatever
// listened there.
TEST(EnginePortOption, APortIsTakenFromTheOptionElseTheEnvironmentAndAnythingElseIsRefused) {
    // Edge rows traced: "--engine-port=5001 --engine-port=x" gives no port, because the later bad
    // value is also checked. " 80" is refused, so no blanks are stripped. "99999999999" is refused
    // rather than wrapped into range. The exponent form is refused. The unrelated "-x" before a
    // good option is ignored here.
    const Case cases[] = {
        {"nothing given", {}, nullptr, std::nullopt, ""},
        {"the option", {"--engine-port", "5001"}, "6000", 5001, ""},
        {"the option with '='", {"-x", "--engine-port=5002"}, nullptr, 5002, ""},
        {"the environment", {}, "6000", 6000, ""},
        {"the highest port", {"--engine-port=65535"}, nullptr, 65535, ""},
        {"a good option over a bad environment", {"--engine-port", "5001"}, "abc", 5001, ""},
        {"zero",
         {"--engine-port", "0"},
         nullptr,
         std::nullopt,
         "option '--engine-port' needs a port from 1 to 65535, not '0'"},
        {"too high", {"--engine-port", "65536"}, nullptr, std::nullopt, "not '65536'"},
        {"negative", {"--engine-port", "-1"}, nullptr, std::nullopt, "not '-1'"},
        {"letters", {"--engine-port=abc"}, nullptr, std::nullopt, "not 'abc'"},
        {"an exponent", {"--engine-port=1e3"}, nullptr, std::nullopt, "not '1e3'"},
        {"empty", {"--engine-port="}, nullptr, std::nullopt, "not ''"},
        {"a blank before it", {"--engine-port", " 80"}, nullptr, std::nullopt, "not ' 80'"},
        {"a huge number", {"--engine-port", "99999999999"}, nullptr, std::nullopt, "not '99999999999'"},
        {"a bad one after a good one", {"--engine-port=5001", "--engine-port=x"}, nullptr, std::nullopt, "not 'x'"},
        {"a bad option is not rescued by the environment", {"--engine-port", "0"}, "6000", std::nullopt, "not '0'"},
        {"a bad environment",
         {},
         "1e3",
         std::nullopt,
         "the environment variable QUILLMARK_ENGINE_PORT needs a port from 1 to 65535, not '1e3'"},
        {"an empty environment", {}, "", std::nullopt, "QUILLMARK_ENGINE_PORT needs a port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EnginePortOption::Choice choice = EnginePortOption::resolve(c.arguments, c.environment);
        EXPECT_EQ(choice.port, c.port);
        // Faults are matched as substrings. A row with no expected fault demands an exactly empty
        // one.
        if (c.fault.empty()) EXPECT_EQ(choice.fault, "");
        else EXPECT_NE(choice.fault.find(c.fault), std::string::npos) << choice.fault;
    }
}

}  // namespace
}  // namespace quillmark::testing
