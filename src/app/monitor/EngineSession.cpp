/*
 * Connects the engine client to the monitor controller and the meter store. start() opens a state
 * stream and a frame stream: each state goes through handleState(), and each frame goes straight
 * to the controller. Each ready posts discovery. Its result updates the paths of the monitor
 * control and the meter subscriber, subscribes every monitor path, and then asks again for the
 * meters counted before. Meter layouts come from ChannelLayout, using the snapshot's surround mode
 * and the callback's channel order.
 */
#include "app/monitor/EngineSession.h"

#include "app/monitor/MonitorController.h"
#include "core/ChannelLayout.h"
#include "core/MeterStore.h"
#include "core/MonitorPathDiscovery.h"
#include "core/MonitorStateStore.h"
#include "log/SystemLog.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

// -1 for an empty list. For meter indexes {0, 1, 4} it gives 4, so meters 0 to 4 are subscribed,
// including the unused 2 and 3.
std::int64_t highestMeterIndex(const std::vector<MeterChannelDefinition>& channels) {
    std::int64_t highest = -1;
    for (const auto& channel : channels) highest = std::max(highest, channel.meterIndex);
    return highest;
}

}  // namespace

EngineSession::EngineSession(MixerEngineClient& client, MainQueue& queue, MonitorStateStore& state, MeterStore& meters,
                             MonitorController& monitor, MonitorPaths paths, Callbacks callbacks)
    : client_(client), queue_(queue), state_(state), meters_(meters), monitor_(monitor), paths_(std::move(paths)),
      callbacks_(std::move(callbacks)), meterSubscriber_(client, queue, paths_.crOutputBase) {}

EngineSession::~EngineSession() = default;

void EngineSession::start() {
    // Both streams are kept in members for the session's life.
    stateStream_ =
        client_.states(queue_, guard_.wrap([this](MixerEngineClient::ConnectionState state) { handleState(state); }));
    frameStream_ = client_.frames(queue_, guard_.wrap([this](MixerFrame frame) { monitor_.handleFrame(frame); }));
}

// MARK: meters

void EngineSession::ensureMeterSubscriptions() {
    const auto& mode = state_.snapshot().surroundMode;
    const auto channels = ChannelLayout::channels(mode, callbacks_.channelOrder());
    meters_.setChannels(channels);
    callbacks_.showSurroundMode(mode);
    // Subscribes whether or not the meter window shows, unlike applyChannelOrder().
    if (!channels.empty()) meterSubscriber_.ensureSubscribed(highestMeterIndex(channels));
}

void EngineSession::applyChannelOrder(MeterChannelOrder order) {
    const auto channels = ChannelLayout::channels(state_.snapshot().surroundMode, order);
    meters_.setChannels(channels);
    if (callbacks_.metersVisible() && !channels.empty()) meterSubscriber_.ensureSubscribed(highestMeterIndex(channels));
}

void EngineSession::relayMeters() {
    applyChannelOrder(callbacks_.channelOrder());
    callbacks_.showSurroundMode(state_.snapshot().surroundMode);
}

// MARK: connection

void EngineSession::handleState(const MixerEngineClient::ConnectionState& state) {
    callbacks_.onState(state);
    // The application's callback hears the state before the monitor does.
    const bool ready = state.kind() == MixerEngineClient::ConnectionState::Kind::ready;
    monitor_.setConnectionState(state);
    if (!ready) {
        // Without the engine nothing is metered: the strips fall until the first frames after re-subscribing.
        meters_.dropToFloor();
        return;
    }
    // Posted, so discovery begins after this state callback has returned.
    queue_.post(guard_.wrap([this] { handleConnection(); }));
    if (pendingShowMeters_) {
        pendingShowMeters_ = false;
        callbacks_.showMeters();
    }
}

void EngineSession::handleConnection() {
    MonitorPathDiscovery::start(
        client_, queue_, guard_.wrap([this](std::optional<MonitorPaths> discovered) { subscribeMonitor(discovered); }));
}

void EngineSession::subscribeMonitor(const std::optional<MonitorPaths>& discovered) {
    if (discovered) {
        // The control and the meter subscriber both take the new base, so frames are matched
        // against it and later meter paths are built on it.
        paths_ = *discovered;
        monitor_.control().setPaths(paths_);
        meterSubscriber_.outputBase = paths_.crOutputBase;
        SystemLog::write("Quillmark: discovered Control Room output at " + paths_.crOutputBase);
    } else {
        // Keeps the paths already held: those from construction or from an earlier discovery.
        SystemLog::write("Quillmark: monitor-path discovery did not complete — using the Apollo x8 fallback (" +
                         paths_.crOutputBase + ").");
    }
    // Sent at every ready, because a new connection starts with no subscriptions.
    for (const auto& path : paths_.allSubscriptions()) client_.send(MixerRequest::subscribe(path));
    resubscribeMeters();
}

void EngineSession::resubscribeMeters() {
    // The count survives the reconnect. Resetting it to 0 makes ensureSubscribed() send them again
    // under the current base; for a count of 8, meters 0 to 7 go out.
    const std::int64_t count = meterSubscriber_.subscribedCount;
    if (count < 1) return;
    meterSubscriber_.subscribedCount = 0;
    meterSubscriber_.ensureSubscribed(count - 1);
}

}  // namespace quillmark
