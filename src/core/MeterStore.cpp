/*
 * Holds level, peak and clip for each configured meter channel, fed by frames under the output
 * base path's "/meters/" subtree. apply() updates one channel and schedules at most one batching
 * pass; that pass decays held peaks, releases old clips and tells listeners only if something
 * changed. setChannels, clearAllClips and dropToFloor tell listeners at once. times_ runs parallel
 * to channels_, index for index, and every change of the channel list rebuilds both together.
 */
#include "core/MeterStore.h"

#include "core/DecimalInteger.h"

#include <algorithm>

namespace quillmark {

namespace {

constexpr std::string_view kMetersSegment = "/meters/";
constexpr std::string_view kValueSuffix = "/value";

// Fractional seconds to the clock's tick, truncated toward zero.
MeterStore::Clock::duration seconds(double value) {
    return std::chrono::duration_cast<MeterStore::Clock::duration>(std::chrono::duration<double>(value));
}

double secondsBetween(MeterStore::Clock::time_point from, MeterStore::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Splits at "/" leaving out empty pieces; false unless there are exactly three.
bool splitThree(std::string_view text, std::string_view (&pieces)[3]) {
    // For "2/MeterLevel/value" the pieces are "2", "MeterLevel" and "value"; "2//MeterLevel/value"
    // splits the same, while a fourth non-empty piece fails at once.
    std::size_t count = 0;
    while (!text.empty()) {
        // find gives npos when no slash is left; the min turns that into the rest of the text.
        const std::size_t cut = std::min(text.find('/'), text.size());
        if (cut > 0) {
            if (count == 3) return false;
            pieces[count++] = text.substr(0, cut);
        }
        // cut + 1 skips the slash; the min keeps the last piece from overrunning the text.
        text.remove_prefix(std::min(cut + 1, text.size()));
    }
    return count == 3;
}

// Data that is not a number counts as the floor level.
double levelOf(const JSONValue& data) { return data.asDouble().value_or(MeterFloor::dB); }

}  // namespace

MeterStore::MeterStore(MainQueue& queue) : queue_(queue) {}

MeterStore::~MeterStore() {
    // The batching pass must not run on a store that is gone.
    pendingHandle_.cancel();
}

MeterStore::Times MeterStore::distantPast() noexcept {
    // Far enough back to be earlier than any real instant, near enough that differences from now
    // stay well inside the clock's range.
    const Clock::time_point past = Clock::time_point{} - std::chrono::hours(24 * 365 * 100);
    return {past, past, past};
}

// The returned id is the one removeObserver takes.
Uuid MeterStore::observe(Listener listener) { return listeners_.add(std::move(listener)); }

void MeterStore::removeObserver(const Uuid& id) { listeners_.remove(id); }

// Channels are matched by meterIndex, not position: a kept channel keeps its level, peak, clip and
// times and takes the new label, while a new one starts at the floor with no clip. Listeners are
// told even when nothing changed.
void MeterStore::setChannels(const std::vector<MeterChannelDefinition>& definitions) {
    std::vector<MeterChannel> channels;
    std::vector<Times> times;
    channels.reserve(definitions.size());
    times.reserve(definitions.size());
    for (const MeterChannelDefinition& definition : definitions) {
        const auto kept = std::find_if(channels_.begin(), channels_.end(),
                                       [&](const MeterChannel& c) { return c.meterIndex == definition.meterIndex; });
        if (kept == channels_.end()) {
            channels.push_back({definition.label, definition.meterIndex, MeterFloor::dB, MeterFloor::dB, false});
            times.push_back(distantPast());
        } else {
            channels.push_back(*kept);
            channels.back().label = definition.label;
            times.push_back(times_[static_cast<std::size_t>(kept - channels_.begin())]);
        }
    }
    channels_ = std::move(channels);
    times_ = std::move(times);
    notifyNow();
}

// The prefix is rebuilt only when the base changes. With base "/out",
// "/out/meters/2/MeterLevel/value" gives index 2; the first piece must be a decimal integer and
// the second "MeterLevel".
bool MeterStore::parseMeterPath(std::string_view path, std::string_view outputBasePath, std::int64_t& meterIndex) {
    if (cachedBase_ != outputBasePath) {
        cachedBase_ = outputBasePath;
        cachedPrefix_ = cachedBase_ + std::string(kMetersSegment);
    }
    if (!path.starts_with(cachedPrefix_)) return false;
    std::string_view pieces[3];
    if (!splitThree(path.substr(cachedPrefix_.size()), pieces)) return false;
    const std::optional<std::int64_t> number = decimalInteger(pieces[0]);
    if (!number || pieces[1] != "MeterLevel") return false;
    meterIndex = *number;
    return true;
}

bool MeterStore::apply(const MixerFrame& frame, std::string_view outputBasePath) {
    // With this suffix and exactly three pieces, the third piece is always "value".
    if (!frame.path.ends_with(kValueSuffix)) return false;
    std::int64_t meterIndex = 0;
    if (!parseMeterPath(frame.path, outputBasePath, meterIndex)) return false;
    const auto found = std::find_if(channels_.begin(), channels_.end(),
                                    [&](const MeterChannel& c) { return c.meterIndex == meterIndex; });
    if (found == channels_.end()) return false;

    MeterChannel& channel = *found;
    Times& times = times_[static_cast<std::size_t>(found - channels_.begin())];
    const double level = levelOf(frame.data);
    const Clock::time_point now = queue_.now();
    channel.level = level;
    // An equal level also refreshes the hold, and decay restarts from now.
    if (level >= channel.peak) {
        channel.peak = level;
        times.peakRefreshedAt = now;
        times.lastDecayedAt = now;
    }
    // A level at or above 0 dB latches the clip; the level itself is stored on every frame.
    if (level >= 0.0) {
        channel.clip = true;
        times.clipLatchedAt = now;
    }
    dirty_ = true;
    // Listeners hear of it on the batching pass, not per frame.
    scheduleNotification();
    return true;
}

void MeterStore::clearAllClips() {
    bool changed = false;
    for (MeterChannel& channel : channels_) {
        changed = changed || channel.clip;
        channel.clip = false;
    }
    if (!changed) return;
    dirty_ = true;
    notifyNow();
}

void MeterStore::dropToFloor() {
    // A default channel supplies the floor values compared and assigned below.
    const MeterChannel floor;
    bool changed = false;
    for (MeterChannel& channel : channels_) {
        changed = changed || channel.level != floor.level || channel.peak != floor.peak || channel.clip;
        channel.level = floor.level;
        channel.peak = floor.peak;
        channel.clip = false;
    }
    // The first frame after the engine is back starts a fresh hold.
    std::fill(times_.begin(), times_.end(), distantPast());
    if (!changed) return;
    // A batching pass still pending finds nothing left to tell.
    notifyNow();
}

void MeterStore::scheduleNotification() {
    // Frames arriving while a pass is pending only mark the store dirty.
    if (notifyPending_) return;
    notifyPending_ = true;
    // The task captures this; the destructor cancels it through this handle.
    pendingHandle_ = queue_.postAfter(notifyInterval, [this] { batchingPassElapsed(); });
}

void MeterStore::batchingPassElapsed() {
    notifyPending_ = false;
    pendingHandle_ = {};
    decayPeaksAndReleaseClips();
    if (dirty_) notifyNow();
}

// After the hold ends the peak falls at peakFallRateDBPerSec from the later of hold end and last
// decay, never below the current level or the floor; at 10 dB/s, a peak of -6 dB read 0.3 s after
// the hold would fall to -9 dB unless the level is higher.
void MeterStore::decayPeaksAndReleaseClips() {
    if (channels_.empty()) return;
    const Clock::time_point now = queue_.now();
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        MeterChannel& channel = channels_[i];
        Times& times = times_[i];
        const Clock::time_point holdEnd = times.peakRefreshedAt + seconds(peakHoldDuration);
        if (now > holdEnd) {
            const double dt = secondsBetween(std::max(holdEnd, times.lastDecayedAt), now);
            if (dt > 0) {
                const double candidate = channel.peak - dt * peakFallRateDBPerSec;
                // A candidate at or below the level snaps to the level instead.
                const double fallen = std::max(candidate <= channel.level ? channel.level : candidate, MeterFloor::dB);
                if (fallen != channel.peak) {
                    channel.peak = fallen;
                    dirty_ = true;
                }
                // Advanced even when the peak did not move, so the next pass measures only the new
                // gap.
                times.lastDecayedAt = now;
            }
        }
        // Release needs the flag on and a latch strictly older than clipLatchDuration.
        if (clipAutoReleaseEnabled && channel.clip && secondsBetween(times.clipLatchedAt, now) > clipLatchDuration) {
            channel.clip = false;
            dirty_ = true;
        }
    }
}

void MeterStore::notifyNow() {
    // Cleared before listeners run, so a change made while they run marks the store dirty again
    // and is not lost.
    dirty_ = false;
    // A listener may add or remove listeners; this pass keeps the table it started with.
    listeners_.notifyAsStarted(channels_);
}

}  // namespace quillmark
