/*
 * Gets wait in a map keyed by a growing id, so the map's order is arrival order and the first
 * entry found for a path is the oldest. Each get holds its own timer, whose handler completes it
 * with nothing only while its id is still present. An answer, a refusal, a timeout and
 * abandonAll() each take the get out of the map before calling its completion, then run
 * afterCompletion.
 */
#include "core/PendingGets.h"

#include <algorithm>
#include <utility>

namespace quillmark {

PendingGets::PendingGets(asio::io_context& io, std::function<void()> afterCompletion)
    : io_(io), afterCompletion_(std::move(afterCompletion)) {}

PendingGets::~PendingGets() = default;

void PendingGets::add(std::string path, EngineClock::duration timeout, Completion completion) {
    const std::uint64_t id = nextID_++;
    auto timer = std::make_shared<EngineTimer>(io_, timeout);
    // A timeout that fell due together with the answer finds the get gone.
    timer->async_wait([this, id](const std::error_code& error) {
        if (error) return;
        const auto entry = pending_.find(id);
        if (entry != pending_.end()) complete(entry, std::nullopt);
    });
    pending_.emplace(id, Pending{std::move(path), std::move(completion), std::move(timer)});
}

bool PendingGets::awaits(std::string_view path) const {
    return std::any_of(pending_.begin(), pending_.end(), [&](const auto& entry) { return entry.second.path == path; });
}

void PendingGets::answer(MixerFrame frame) {
    const auto entry = oldestFor(frame.path);
    if (entry != pending_.end()) complete(entry, std::move(frame));
}

void PendingGets::refuse(std::string_view path) {
    const auto entry = oldestFor(path);
    if (entry != pending_.end()) complete(entry, std::nullopt);
}

void PendingGets::abandonAll() {
    // The map is emptied before any completion runs, so a get added by a completion is kept, and
    // afterCompletion runs once for all.
    Entries waiting = std::exchange(pending_, {});
    for (auto& [id, pending] : waiting) {
        pending.timeout->cancel();
        pending.completion(std::nullopt);
    }
    if (!waiting.empty()) afterCompletion_();
}

PendingGets::Entries::iterator PendingGets::oldestFor(std::string_view path) {
    return std::find_if(pending_.begin(), pending_.end(), [&](const auto& entry) { return entry.second.path == path; });
}

void PendingGets::complete(Entries::iterator entry, std::optional<MixerFrame> frame) {
    // The get is erased before its completion runs, so the completion and afterCompletion no
    // longer find it waiting.
    Pending pending = std::move(entry->second);
    pending_.erase(entry);
    pending.timeout->cancel();
    pending.completion(std::move(frame));
    afterCompletion_();
}

}  // namespace quillmark
