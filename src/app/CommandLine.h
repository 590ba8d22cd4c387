#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// The program's command line, read before anything else happens (no application object, no X
// connection, no settings): a run with our own options, or a request answered on the terminal
// (--help, --version) or refused (an option we do not know, a missing value, an engine port that is no
// port, a stray argument).
// Qt's own options (-platform xcb, -style=fusion, --display :1, ...) are recognised, with their
// values, and left to Qt.
class CommandLine {
public:
    enum class Request { run, help, version, refused };

    // `arguments` excludes the program name; `enginePortVariable` is the value of
    // QUILLMARK_ENGINE_PORT, if set. The first --help, --version or fault decides; an engine port that
    // is no port, given either way, is a fault.
    static CommandLine parse(const std::vector<std::string>& arguments, const char* enginePortVariable = nullptr);

    Request request() const { return request_; }
    // Our own options, in order, without Qt's: what EnginePortOption reads.
    const std::vector<std::string>& ownOptions() const { return ownOptions_; }
    bool ignoresSigterm() const { return ignoresSigterm_; }
    // The engine's port asked for (EnginePortOption); nothing for the fixed one.
    std::optional<std::uint16_t> enginePort() const { return enginePort_; }
    // Why the command line was refused; empty otherwise.
    const std::string& fault() const { return fault_; }

    // For a request other than a run: prints the usage or the version on `out`, or the fault on
    // `error`, and gives the exit status (0; 2 when refused; 1 when `out` cannot be written). Nothing
    // for a run.
    std::optional<int> answer(std::ostream& out, std::ostream& error) const;

    static constexpr int refusedStatus = 2;
    static std::string usage();
    // "Quillmark <CFBundleShortVersionString> (build <CFBundleVersion>)", from the main bundle's Info.json.
    static std::string version();

private:
    Request request_ = Request::run;
    std::vector<std::string> ownOptions_;
    bool ignoresSigterm_ = false;
    std::optional<std::uint16_t> enginePort_;
    std::string fault_;
};

}  // namespace quillmark
