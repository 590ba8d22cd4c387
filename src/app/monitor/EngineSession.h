#pragma once

#include "app/monitor/MeterSubscriptionManager.h"
#include "base/MainQueue.h"
#include "base/WeakGuard.h"
#include "core/MeterChannelOrder.h"
#include "core/MixerEngineClient.h"
#include "core/MonitorPaths.h"

#include <functional>
#include <optional>
#include <string>

namespace quillmark {

class MeterStore;
class MonitorController;
class MonitorStateStore;

// What the application does as the engine's connection comes and goes. Every state goes to the monitor's
// controller; away from ready the meters fall to the floor. At every ready it discovers the control-room
// output (keeping the paths it has when it finds none), subscribes the monitor's paths there, then the
// meters subscribed before. The meters are laid out for the surround mode and the channel order, and
// subscribed while their window shows. Frames go to the controller. Main thread only; every reference
// must outlive the session.
class EngineSession {
public:
    // What the session asks of the application's windows and settings.
    struct Callbacks {
        // Every connection state, before the monitor hears of it: the tray's title.
        std::function<void(const MixerEngineClient::ConnectionState&)> onState;
        // The order the meters' channels are laid out in.
        std::function<MeterChannelOrder()> channelOrder;
        // Whether the meter window shows.
        std::function<bool()> metersVisible;
        // The meter window's header shows this surround mode (none: not reported).
        std::function<void(const std::optional<std::string>& surroundMode)> showSurroundMode;
        // Opens the meter window.
        std::function<void()> showMeters;
    };

    EngineSession(MixerEngineClient& client, MainQueue& queue, MonitorStateStore& state, MeterStore& meters,
                  MonitorController& monitor, MonitorPaths paths, Callbacks callbacks);
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // Starts the state and frame loops; called once, before the client connects.
    void start();
    // The meter window opens at the next ready (not at later ones).
    void showMetersAtNextReady() { pendingShowMeters_ = true; }

    // Lays the meter channels out for the current surround mode and subscribes their meters.
    void ensureMeterSubscriptions();
    // Lays the meter channels out in `order`; subscribes only while the meter window shows.
    void applyChannelOrder(MeterChannelOrder order);
    // A new surround mode: the meters' channels and header follow it.
    void relayMeters();

    // The control-room output's paths: the discovered ones, else those given at construction.
    const MonitorPaths& paths() const { return paths_; }
    MeterSubscriptionManager& meterSubscriber() { return meterSubscriber_; }

private:
    void handleState(const MixerEngineClient::ConnectionState& state);
    // At every ready: discovery, the monitor subscriptions, the meters subscribed before.
    void handleConnection();
    void subscribeMonitor(const std::optional<MonitorPaths>& discovered);
    void resubscribeMeters();

    MixerEngineClient& client_;
    MainQueue& queue_;
    MonitorStateStore& state_;
    MeterStore& meters_;
    MonitorController& monitor_;
    MonitorPaths paths_;
    Callbacks callbacks_;
    MeterSubscriptionManager meterSubscriber_;
    bool pendingShowMeters_ = false;
    MixerEngineClient::Stream stateStream_;
    MixerEngineClient::Stream frameStream_;
    // Closures posted or stored elsewhere hold this weakly.
    WeakGuard guard_;
};

}  // namespace quillmark
