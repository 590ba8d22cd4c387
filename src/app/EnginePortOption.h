#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// Lets tests point the program at an engine stand-in on another port: "--engine-port N" (or
// "--engine-port=N") on the command line, else the environment variable QUILLMARK_ENGINE_PORT.
// Without either, the program uses the engine's fixed port. A value that is no port is refused, so that
// a typo never connects to whatever listens on the fixed one.
class EnginePortOption {
public:
    static constexpr const char* environmentVariable = "QUILLMARK_ENGINE_PORT";

    // The port asked for, nothing for the fixed one; or why a value given is no port.
    struct Choice {
        std::optional<std::uint16_t> port;
        std::string fault;
    };
    // `arguments` are the program's own options (CommandLine::ownOptions); `environmentValue` is the
    // variable's value, if set. The option wins over the variable, which is then not looked at.
    static Choice resolve(const std::vector<std::string>& arguments, const char* environmentValue);

    // A port: 1 to 65535 in decimal digits alone.
    static std::optional<std::uint16_t> parsePort(const std::string& text);
};

}  // namespace quillmark
