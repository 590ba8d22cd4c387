#include "core/MonitorStateStore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quillmark {

namespace {

std::optional<double> asLevel(const JSONValue& data) { return data.asDouble(); }
std::optional<bool> asSwitch(const JSONValue& data) { return data.asBool(); }
// Cut after `limit` code points, never inside one; the engine's texts are UTF-8. Whatever the bytes,
// no more than four times `limit` of them are kept (as many as `limit` code points can take).
std::string firstCodePoints(const std::string& text, std::size_t limit) {
    const std::size_t bytes = std::min(text.size(), 4 * limit);
    std::size_t count = 0;
    for (std::size_t at = 0; at < bytes; ++at) {
        const bool continuation = (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
        if (!continuation && count++ == limit) return text.substr(0, at);
    }
    return text.substr(0, bytes);
}

// Every view of the mode (the HUD's chip, the meter window's header, the channel layout) gets it from
// here, so this is the one place a text of any length is cut. Only the kept start is copied.
std::optional<std::string> asModeText(const JSONValue& data) {
    const std::string* text = data.stringPointer();
    if (!text) return std::nullopt;
    return firstCodePoints(*text, MonitorStateStore::surroundModeLimit);
}

// Truncated toward zero. A number that is not finite or does not fit a signed 64-bit integer is not
// a monitor set the engine can mean: it reads as not reported rather than as some clamped set.
std::optional<std::int64_t> asSelection(const JSONValue& data) {
    const std::optional<double> number = data.asDouble();
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (!number || !std::isfinite(*number) || *number >= limit || *number < -limit) return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

struct Rule {
    const PropertyPath& (*property)(const MonitorPaths&);
    void (*store)(MonitorSnapshot&, const JSONValue&);
    MonitorEvent::Kind event;
};

constexpr Rule rules[] = {
    {[](const MonitorPaths& p) -> const PropertyPath& { return p.levelDB; },
     [](MonitorSnapshot& s, const JSONValue& v) { s.levelDB = asLevel(v); }, MonitorEvent::level},
    {[](const MonitorPaths& p) -> const PropertyPath& { return p.levelTapered; },
     [](MonitorSnapshot& s, const JSONValue& v) { s.levelTapered = asLevel(v); }, MonitorEvent::level},
    {[](const MonitorPaths& p) -> const PropertyPath& { return p.mute; },
     [](MonitorSnapshot& s, const JSONValue& v) { s.mute = asSwitch(v); }, MonitorEvent::mute},
    {[](const MonitorPaths& p) -> const PropertyPath& { return p.dim; },
     [](MonitorSnapshot& s, const JSONValue& v) { s.dim = asSwitch(v); }, MonitorEvent::dim},
    {[](const MonitorPaths& p) -> const PropertyPath& { return p.mono; },
     [](MonitorSnapshot& s, const JSONValue& v) { s.mono = asSwitch(v); }, MonitorEvent::mono},
    {[](const MonitorPaths& p) -> const PropertyPath& { return p.surroundStereoFoldDown; },
     [](MonitorSnapshot& s, const JSONValue& v) { s.surroundStereoFoldDown = asSwitch(v); }, MonitorEvent::foldDown},
    {[](const MonitorPaths& p) -> const PropertyPath& { return p.altMonSelection; },
     [](MonitorSnapshot& s, const JSONValue& v) { s.altMonSelection = asSelection(v); }, MonitorEvent::altMon},
    {[](const MonitorPaths& p) -> const PropertyPath& { return p.surroundMode; },
     [](MonitorSnapshot& s, const JSONValue& v) { s.surroundMode = asModeText(v); }, MonitorEvent::surround},
    {[](const MonitorPaths& p) -> const PropertyPath& { return p.deviceOnline; },
     [](MonitorSnapshot& s, const JSONValue& v) { s.deviceOnline = asSwitch(v); }, MonitorEvent::deviceOnline},
    {[](const MonitorPaths&) -> const PropertyPath& { return MonitorPaths::talkbackOn(); },
     [](MonitorSnapshot& s, const JSONValue& v) { s.talkback = asSwitch(v); }, MonitorEvent::talkback},
};

}  // namespace

Uuid MonitorStateStore::observe(Listener listener) { return listeners_.add(std::move(listener)); }

void MonitorStateStore::removeObserver(const Uuid& id) { listeners_.remove(id); }

std::optional<MonitorEvent> MonitorStateStore::apply(const MixerFrame& frame, const MonitorPaths& monitorPaths) {
    if (!frame.path.ends_with("/value")) return std::nullopt;
    // The first property whose value path is the frame's path decides.
    for (const Rule& rule : rules) {
        if (!rule.property(monitorPaths).isValuePath(frame.path)) continue;
        rule.store(snapshot_, frame.data);
        const MonitorEvent event = rule.event;
        // A listener may add or remove listeners; this pass keeps the table it started with.
        listeners_.notifyAsStarted(snapshot_, event);
        return event;
    }
    return std::nullopt;
}

void MonitorStateStore::forgetLevel() {
    snapshot_.levelDB.reset();
    snapshot_.levelTapered.reset();
}

}  // namespace quillmark
