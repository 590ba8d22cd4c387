/*
 * Chooses the engine's port. Every --engine-port value among our own options is gathered and each
 * must parse as a port, and the first of them is used. The environment variable is read only when
 * no option was given, and its value must parse too. Faults come back as text for CommandLine to
 * print.
 */
#include "app/EnginePortOption.h"

#include <charconv>

namespace quillmark {

namespace {

const std::string kOption = "--engine-port";

// The values of every --engine-port in `arguments`, which CommandLine has checked for a value each.
std::vector<std::string> optionValues(const std::vector<std::string>& arguments) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A trailing "--engine-port" yields an empty value, which parsePort refuses.
        if (argument == kOption) values.push_back(i + 1 < arguments.size() ? arguments[++i] : std::string());
        else if (argument.starts_with(kOption + "=")) values.push_back(argument.substr(kOption.size() + 1));
    }
    return values;
}

std::string notAPort(const std::string& source, const std::string& text) {
    return source + " needs a port from 1 to 65535, not '" + text + "'";
}

}  // namespace

std::optional<std::uint16_t> EnginePortOption::parsePort(const std::string& text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no sign or leading space, and `next != end` rejects trailing text, so
    // "+80", " 80" and "80x" fail while "080" gives 80; a number too large for unsigned sets the
    // error, and 0 or 65536 fail the range test.
    if (text.empty() || error != std::errc() || next != end || value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

EnginePortOption::Choice EnginePortOption::resolve(const std::vector<std::string>& arguments,
                                                   const char* environmentValue) {
    const std::vector<std::string> values = optionValues(arguments);
    // Every value is checked, not only the one used: "--engine-port 5000 --engine-port x" is
    // refused.
    for (const std::string& value : values)
        if (!parsePort(value)) return {std::nullopt, notAPort("option '" + kOption + "'", value)};
    // When there are several valid values, the first one wins.
    if (!values.empty()) return {parsePort(values.front()), {}};
    if (!environmentValue) return {};
    if (const auto port = parsePort(environmentValue)) return {port, {}};
    return {std::nullopt, notAPort(std::string("the environment variable ") + environmentVariable, environmentValue)};
}

}  // namespace quillmark
