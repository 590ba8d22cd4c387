/*
 * Simulates the engine's server side on the loopback interface. listen opens the acceptor and
 * starts two coroutines on the io_context. The accept loop wraps each socket in a Session, kept in
 * sessions_ under a rising id. The meter loop ticks at the meter rate and sends levels to meter
 * subscribers. Sessions hand requests to onMessage, which dispatches gets, subscribes and sets
 * against tree_, and changes from sets fan out through report to subscribed sessions. The fault
 * controls change settings_ or the acceptor while running, and a generation counter lets an accept
 * loop started before a refusal find it is stale and stop.
 */
#include "EngineServer.h"

#include "Session.h"
#include "TaskFailure.h"

#include <iostream>

namespace quillmark::sim {

using nlohmann::json;

EngineServer::EngineServer(asio::io_context& io, PropertyTree tree, SimOutput& output, Settings settings)
    : io_(io), tree_(std::move(tree)), output_(output), settings_(settings), generator_(settings.meterRate),
      acceptor_(io), reopenTimer_(io), meterTimer_(io) {}

// Walks a copy of sessions_, as the other loops here do. onClosed erases entries, and a close or
// send that reaches it would otherwise invalidate the iterator.
EngineServer::~EngineServer() {
    // Sessions outlive the server only as suspended tasks that never resume; they must not call back.
    for (auto& [id, session] : std::map(sessions_)) session->close();
}

// The bound port is written back into settings_.port, so a reopen after refuseFor binds the same
// port even when port 0 was asked for. The meter loop is spawned here rather than in openAcceptor,
// so reopening never starts a second one.
std::uint16_t EngineServer::listen() {
    openAcceptor();
    settings_.port = acceptor_.local_endpoint().port();
    asio::co_spawn(io_, meterLoop(), reportTaskFailure("server"));
    return settings_.port;
}

// Each call starts a fresh accept loop under a new generation number. reuse_address lets the port
// be bound again at once after a close. Any step can throw asio::system_error, and a throw after
// open leaves the acceptor open.
void EngineServer::openAcceptor() {
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), settings_.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    asio::co_spawn(io_, acceptLoop(++acceptGeneration_), reportTaskFailure("server"));
}

// Stops as soon as its generation is no longer current or the acceptor is closed. The check is
// repeated after the await because a refusal closes the acceptor while an accept is pending.
asio::awaitable<void> EngineServer::acceptLoop(unsigned generation) {
    while (generation == acceptGeneration_ && acceptor_.is_open()) {
        auto [error, socket] = co_await acceptor_.async_accept(asio::experimental::as_tuple(asio::use_awaitable));
        if (generation != acceptGeneration_ || !acceptor_.is_open()) co_return;
        // An error here is not fatal. After a 50 ms pause the loop accepts again.
        if (error) {
            // Out of descriptors and the like: breathe, then go on accepting.
            asio::steady_timer pause(io_, std::chrono::milliseconds(50));
            co_await pause.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
            continue;
        }
        // Ids only increase, so the log's connected and disconnected lines pair up by number.
        const int id = nextSessionId_++;
        auto session = std::make_shared<Session>(std::move(socket), id, *this);
        sessions_[id] = session;
        output_.line("connected: " + std::to_string(id));
        session->start();
    }
}

void EngineServer::dropAll() {
    for (auto& [id, session] : std::map(sessions_)) session->close();
}

// Bumping the generation and closing the acceptor ends the running accept loop. Setting a new
// expiry cancels any earlier pending wait, whose handler then sees an error and returns, so only
// the latest refusal reopens.
void EngineServer::refuseFor(std::chrono::milliseconds duration) {
    ++acceptGeneration_;
    asio::error_code ignored;
    acceptor_.close(ignored);
    reopenTimer_.expires_after(duration);
    reopenTimer_.async_wait([this](const asio::error_code& error) {
        if (error) return;  // a later refusal replaced this one
        try {
            openAcceptor();
        } catch (const asio::system_error& failure) {
            std::cerr << "quillmark-engine-sim: cannot listen again: " << failure.what() << std::endl;
            // Closes the acceptor left open by the failed attempt and tries again in 100 ms,
            // repeating until the port can be bound.
            refuseFor(std::chrono::milliseconds(100));
        }
    });
}

void EngineServer::setAnsweringGets(bool answer) { settings_.answerGets = answer; }

void EngineServer::setRefusingUnknownPaths(bool refuse) { settings_.refuseUnknownPaths = refuse; }

void EngineServer::setWithholdingLevels(bool withhold) { settings_.withholdLevels = withhold; }

// Matches by suffix, so e.g. /devices/0/outputs/22/CRMonitorLevel is withheld on every output of
// every device.
bool EngineServer::isWithheld(const std::string& propertyPath) const {
    return settings_.withholdLevels &&
           (propertyPath.ends_with("/CRMonitorLevel") || propertyPath.ends_with("/CRMonitorLevelTapered"));
}

void EngineServer::sendToAll(const std::string& bytes) {
    for (auto& [id, session] : std::map(sessions_)) session->send(bytes);
}

bool EngineServer::setProperty(const std::string& path, const std::string& text) {
    const auto property = tree_.propertyPath(path);
    if (!property) return false;
    const auto changes = tree_.set(*property, text);
    if (!changes) return false;
    report(*changes);
    return true;
}

void EngineServer::setOnEveryDevice(const std::string& name, const json& value) {
    report(tree_.setOnEveryDevice(name, value));
}

// nlohmann::json keeps object keys sorted, so frame("/a", 1) gives {"data":1,"path":"/a"} followed
// by a NUL.
std::string EngineServer::frame(const std::string& path, const json& data) {
    std::string bytes = json{{"path", path}, {"data", data}}.dump();
    bytes.push_back('\0');
    return bytes;
}

std::string EngineServer::refusal(const std::string& path, const std::string& reason) {
    std::string bytes = json{{"path", path}, {"error", true}, {"data", reason}}.dump();
    bytes.push_back('\0');
    return bytes;
}

// The raw text is logged before parsing, so malformed requests are recorded too.
void EngineServer::onMessage(Session& session, const std::string& message) {
    output_.request(message);
    std::string reason;
    const auto request = Request::parse(message, reason);
    if (!request) {
        ignore(reason, message);
        return;
    }
    switch (request->verb) {
    case Request::Verb::get: handleGet(session, *request, message); break;
    case Request::Verb::subscribe: handleSubscribe(session, *request, message); break;
    case Request::Verb::set: handleSet(session, *request, message); break;
    }
}

// Passing empty text makes ignore print the reason alone, with no trailing ": text".
void EngineServer::onOversizedRequest(Session& session) {
    ignore("request longer than " + std::to_string(Session::kMaxRequestBytes) + " bytes on connection " +
               std::to_string(session.id()),
           "");
}

void EngineServer::onClosed(Session& session) {
    if (sessions_.erase(session.id()) > 0) output_.line("disconnected: " + std::to_string(session.id()));
}

void EngineServer::handleGet(Session& session, const Request& request, const std::string& text) {
    if (!settings_.answerGets) {
        ignore("not answering gets", text);
        return;
    }
    const auto data = tree_.get(request.path);
    if (!data) {
        unknownPath(session, request, text);
        return;
    }
    session.send(frame(request.path, *data));
}

// A meter path counts as a meter only when its output node exists; otherwise the path is tried as
// a property. A property subscription is answered at once with the current value unless that value
// is withheld.
void EngineServer::handleSubscribe(Session& session, const Request& request, const std::string& text) {
    if (const auto meter = MeterGenerator::parseMeterPath(request.path); meter && tree_.hasNode(meter->outputPath)) {
        session.subscribeMeter(*meter);
        return;
    }
    const auto property = tree_.propertyPath(request.path);
    if (!property) {
        unknownPath(session, request, text);
        return;
    }
    session.subscribe(*property);
    if (!isWithheld(*property)) session.send(frame(*property + "/value", tree_.valueOf(*property)));
}

// A set gets no direct answer, and an unknown path here is only ignored, whatever
// refuseUnknownPaths says. A successful set shows only as reports to subscribers.
void EngineServer::handleSet(Session&, const Request& request, const std::string& text) {
    if (!request.value) {
        ignore("no value", text);
        return;
    }
    const auto property = tree_.propertyPath(request.path);
    if (!property) {
        ignore("unknown path", text);
        return;
    }
    const auto changes = tree_.set(*property, *request.value);
    if (!changes) {
        ignore("value does not fit the property", text);
        return;
    }
    report(*changes);
}

// Each change's frame is built once and sent to every session subscribed to that exact property
// path. Withheld properties are skipped for all sessions.
void EngineServer::report(const std::vector<PropertyTree::Change>& changes) {
    for (const auto& change : changes) {
        if (isWithheld(change.propertyPath)) continue;
        const std::string bytes = frame(change.propertyPath + "/value", change.value);
        for (auto& [id, session] : std::map(sessions_))
            if (session->isSubscribed(change.propertyPath)) session->send(bytes);
    }
}

void EngineServer::ignore(const std::string& reason, const std::string& text) {
    output_.line("ignored: " + reason + (text.empty() ? std::string() : ": " + SimOutput::printable(text)));
}

void EngineServer::unknownPath(Session& session, const Request& request, const std::string& text) {
    if (!settings_.refuseUnknownPaths) {
        ignore("unknown path", text);
        return;
    }
    output_.line("refused: unknown path: " + SimOutput::printable(text));
    session.send(refusal(request.path, "unknown path"));
}

// Deadlines advance by a fixed period from the start rather than from each wake-up, so late
// wake-ups do not add up. At 30 frames a second the period is about 33.3 ms. A cancelled or failed
// wait ends the loop.
asio::awaitable<void> EngineServer::meterLoop() {
    const auto period = std::chrono::duration_cast<asio::steady_timer::duration>(
        std::chrono::duration<double>(1.0 / settings_.meterRate));
    auto next = asio::steady_timer::clock_type::now();
    for (std::uint64_t frameNumber = 0;; ++frameNumber) {
        next += period;
        const auto now = asio::steady_timer::clock_type::now();
        if (next < now - std::chrono::seconds(1))
            next = now;  // fell far behind (suspended): carry on from now rather than burst
        meterTimer_.expires_at(next);
        auto [error] = co_await meterTimer_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        if (error) co_return;
        sendMeters(frameNumber);
    }
}

// Skips meters at or beyond the channel count of their output's surround mode. The check runs
// every frame, so a surround change takes effect at once. With STEREO's 2 channels, meters 0 and 1
// report and meter 2 stays silent.
void EngineServer::sendMeters(std::uint64_t frameNumber) {
    for (auto& [id, session] : std::map(sessions_)) {
        for (const auto& meter : session->meters()) {
            if (meter.meterIndex >= MeterGenerator::channelCount(tree_.surroundModeOf(meter.outputPath))) continue;
            const std::string path =
                meter.outputPath + "/meters/" + std::to_string(meter.meterIndex) + "/MeterLevel/value";
            session->send(frame(path, generator_.level(meter.meterIndex, frameNumber)));
        }
    }
}

}  // namespace quillmark::sim
