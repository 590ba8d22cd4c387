#include "core/FrameBacklog.h"

#include "core/FreedMemory.h"
#include "core/MeterFloor.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quillmark {

namespace {

constexpr std::string_view kValueSuffix = "/value";
constexpr std::string_view kMeterLevelSuffix = "/MeterLevel/value";

// As the meter store reads a level.
double meterLevel(const MixerFrame& frame) { return frame.data.asDouble().value_or(MeterFloor::dB); }

// What stays of one path's values: its newest, and the highest level of those dropped when that is
// above every newer one.
struct Kept {
    double highestLevel;
    std::optional<std::size_t> highest;
};

// About what a frame's data holds in memory: each value and member with its bookkeeping, and its text.
// Decoded, a value can take eighty times its bytes on the wire.
std::size_t heldBytes(const JSONValue& data) {
    constexpr std::size_t perValue = 64;   // the value, and the shared block of an array or object
    constexpr std::size_t perMember = 96;  // a map node with its key
    std::size_t held = 0;
    std::vector<const JSONValue*> pending{&data};
    while (!pending.empty()) {
        const JSONValue& value = *pending.back();
        pending.pop_back();
        held += perValue;
        if (const std::string* text = value.stringPointer()) {
            held += text->size();
        } else if (const JSONValue::Array* elements = value.arrayValue()) {
            for (const JSONValue& element : *elements) pending.push_back(&element);
        } else if (const JSONValue::Object* members = value.objectValue()) {
            for (const auto& [key, member] : *members) {
                held += perMember + key.size();
                pending.push_back(&member);
            }
        }
    }
    return held;
}

}  // namespace

std::pair<std::shared_ptr<FrameBacklog>, Stream> FrameBacklog::open(MainQueue& queue,
                                                                    std::function<void(MixerFrame)> consumer,
                                                                    Limits limits) {
    auto closed = std::make_shared<std::atomic<bool>>(false);
    auto backlog = std::make_shared<FrameBacklog>(queue, std::move(consumer), closed, limits);
    return {std::move(backlog), Stream(std::move(closed))};
}

FrameBacklog::FrameBacklog(MainQueue& queue, std::function<void(MixerFrame)> consumer,
                           std::shared_ptr<std::atomic<bool>> closed, Limits limits)
    : queue_(queue), consumer_(std::move(consumer)), closed_(std::move(closed)), limits_(limits) {}

bool FrameBacklog::add(std::vector<Entry>& entries) {
    if (closed_->load()) {
        entries.clear();
        return false;
    }
    if (entries.empty()) return true;
    bool needsPost = false;
    {
        std::lock_guard lock(mutex_);
        if (segments_.empty() || segments_.back().sealed) {
            segments_.emplace_back();
            needsPost = true;
        }
        std::vector<Entry>& waiting = segments_.back().entries;
        for (Entry& entry : entries) {
            // A scalar holds about what its message took; only structured data can hold far more.
            const JSONValue& data = entry.frame.data;
            if (data.arrayValue() || data.objectValue()) entry.bytes = std::max(entry.bytes, heldBytes(data));
            ++frames_;
            bytes_ += entry.bytes;
            waiting.push_back(std::move(entry));
        }
        if (overLimits()) {
            dropSupersededValues();
            full_ = overHalfLimits();
        }
    }
    entries.clear();
    // The segment cannot be taken before this post runs: the engine thread is the only one adding.
    if (needsPost) queue_.post([self = shared_from_this()] { self->deliverNext(); });
    return true;
}

void FrameBacklog::seal() {
    std::lock_guard lock(mutex_);
    if (!segments_.empty()) segments_.back().sealed = true;
}

bool FrameBacklog::isFull() const {
    std::lock_guard lock(mutex_);
    return full_;
}

void FrameBacklog::setOnDrained(std::function<void()> onDrained) {
    std::lock_guard lock(mutex_);
    onDrained_ = std::move(onDrained);
}

void FrameBacklog::detach() { setOnDrained({}); }

std::size_t FrameBacklog::waitingFrames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::size_t FrameBacklog::waitingBytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

void FrameBacklog::deliverNext() {
    Segment taken;
    {
        std::lock_guard lock(mutex_);
        if (segments_.empty()) return;
        taken = std::move(segments_.front());
        segments_.pop_front();
        frames_ -= taken.entries.size();
        for (const Entry& entry : taken.entries) bytes_ -= entry.bytes;
        const bool wasFull = full_;
        full_ = full_ && overHalfLimits();
        // Called under the lock so that detach() cannot return while it runs.
        if (wasFull && !full_ && onDrained_) onDrained_();
    }
    std::size_t largest = 0;
    for (Entry& entry : taken.entries) {
        if (closed_->load()) break;
        consumer_(std::move(entry.frame));
        largest = std::max(largest, entry.bytes);
    }
    // The consumer has let go of the frames by now, and a large one leaves much memory free.
    FreedMemory::giveBackAfter(largest);
}

void FrameBacklog::dropSupersededValues() {
    for (Segment& segment : segments_) {
        std::vector<Entry>& entries = segment.entries;
        std::vector<bool> dropped(entries.size(), false);
        // From the newest back: the first value met of a path is its newest and stays.
        std::unordered_map<std::string_view, Kept> keptOf;
        for (std::size_t i = entries.size(); i-- > 0;) {
            const std::string& path = entries[i].frame.path;
            if (!path.ends_with(kValueSuffix)) continue;
            const bool meter = path.ends_with(kMeterLevelSuffix);
            const double level = meter ? meterLevel(entries[i].frame) : 0.0;
            const auto [found, isNewest] = keptOf.try_emplace(path, Kept{level, std::nullopt});
            if (isNewest) continue;
            dropped[i] = true;
            Kept& kept = found->second;
            // Of equal levels the newer one stays.
            if (!meter || level <= kept.highestLevel) continue;
            if (kept.highest) dropped[*kept.highest] = true;
            kept = {level, i};
            dropped[i] = false;
        }
        std::size_t next = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (dropped[i]) {
                --frames_;
                bytes_ -= entries[i].bytes;
                continue;
            }
            if (next != i) entries[next] = std::move(entries[i]);
            ++next;
        }
        entries.resize(next);
    }
}

bool FrameBacklog::overLimits() const noexcept { return frames_ > limits_.frames || bytes_ > limits_.bytes; }

bool FrameBacklog::overHalfLimits() const noexcept {
    return frames_ > limits_.frames / 2 || bytes_ > limits_.bytes / 2;
}

}  // namespace quillmark
