#pragma once

#include "core/EngineClock.h"
#include "core/MixerFrame.h"

#include <asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// The gets that wait for their answer on the engine's connection. Each completes once: with the first
// frame whose path equals its own (the oldest get of a path first), or with nothing when its timeout
// passes, when the engine refuses its path or when the connection ends. `afterCompletion` runs after
// each completion, and once after abandonAll(). Engine thread only.
class PendingGets {
public:
    using Completion = std::function<void(std::optional<MixerFrame>)>;

    PendingGets(asio::io_context& io, std::function<void()> afterCompletion);
    ~PendingGets();
    PendingGets(const PendingGets&) = delete;
    PendingGets& operator=(const PendingGets&) = delete;

    // Waits for a frame of `path` for at most `timeout`.
    void add(std::string path, EngineClock::duration timeout, Completion completion);
    // Whether a get waits for `path`.
    bool awaits(std::string_view path) const;
    // Completes the oldest get waiting for the frame's path with the frame; nothing when none waits.
    void answer(MixerFrame frame);
    // Completes the oldest get waiting for `path` with nothing: the engine refused the path.
    void refuse(std::string_view path);
    // Completes every waiting get with nothing: the connection ended.
    void abandonAll();

private:
    struct Pending {
        std::string path;
        Completion completion;
        std::shared_ptr<EngineTimer> timeout;
    };
    using Entries = std::map<std::uint64_t, Pending>;

    Entries::iterator oldestFor(std::string_view path);
    void complete(Entries::iterator entry, std::optional<MixerFrame> frame);

    asio::io_context& io_;
    std::function<void()> afterCompletion_;
    Entries pending_;
    std::uint64_t nextID_ = 0;
};

}  // namespace quillmark
