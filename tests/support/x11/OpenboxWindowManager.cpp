/*
 * Starts openbox against the display given by the environment and reads window-manager state over
 * a separate XCB connection. The constructor launches the process with its home and XDG
 * directories pointed at a temporary directory. It then waits until the root names a supporting
 * window (`announced`) and a probe window gets a WM_STATE (`managesNewWindows`). `wmState` and
 * `atomNames` read the properties openbox sets on a window, `minimise` sends it the ICCCM iconify
 * request, and `intern`/`nameOf` convert between atoms and names for all of them.
 */
#include "OpenboxWindowManager.h"

#include "PollUntil.h"

#include <QDir>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace quillmark::testing {

namespace {

// XCB replies are allocated with malloc, so they are released with `std::free`.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace

OpenboxWindowManager::OpenboxWindowManager() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) {
        // A failed connection must still be freed with `xcb_disconnect`.
        xcb_disconnect(connection_);
        throw std::runtime_error("no X display");
    }
    // Uses the first screen's root window.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Its session and cache files go to a directory of the test's own, never the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(name), home_.path());
    process_.setProcessEnvironment(environment);
    // Openbox's stderr goes to the test's stderr, which helps diagnose failures.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // On failure `managing_` stays false, and `error()` says why.
    if (!process_.waitForStarted(5000)) {
        error_ = "openbox did not start: " + process_.errorString().toStdString();
        return;
    }
    using namespace std::chrono_literals;
    // Waits up to ten seconds for the announcement, then up to ten more for the probes.
    managing_ = pollUntil([this] { return announced(); }, 10s) && managesNewWindows();
    if (!managing_) error_ = "openbox did not take the screen";
}

// Openbox names itself before its start-up is over, and a window mapped meanwhile can stay unmapped and
// unmanaged for good: it is ready once it manages a window of ours. A probe lost that way is mapped anew.
bool OpenboxWindowManager::managesNewWindows() {
    using namespace std::chrono_literals;
    // At most ten probes with one second each, so this gives up after about ten seconds.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const xcb_window_t probe = xcb_generate_id(connection_);
        // A plain 8x8 window at the root's origin, with no attributes set.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 8, 8, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(connection_, probe);
        xcb_flush(connection_);
        const bool managed = pollUntil([&] { return wmState(probe).has_value(); }, 1s);
        // Destroyed whether or not it was managed, so each attempt leaves nothing behind.
        xcb_destroy_window(connection_, probe);
        xcb_flush(connection_);
        if (managed) return true;
    }
    return false;
}

OpenboxWindowManager::~OpenboxWindowManager() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        // Gives openbox three seconds to exit on SIGTERM, then kills it and waits three more.
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }
    xcb_disconnect(connection_);
}

xcb_atom_t OpenboxWindowManager::intern(const char* name) {
    // The atom is created when it does not exist yet, because `only_if_exists` is 0.
    ReplyPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    // A failed request yields XCB_ATOM_NONE.
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string OpenboxWindowManager::nameOf(xcb_atom_t atom) {
    ReplyPointer<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr), &std::free);
    // Atom names come without a terminating null, so the length from the reply bounds the copy.
    return reply ? std::string(xcb_get_atom_name_name(reply.get()),
                               static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())))
                 : std::string();
}

// EWMH: a manager names a window of its own on the root, and the same window on itself.
bool OpenboxWindowManager::announced() {
    const xcb_atom_t check = intern("_NET_SUPPORTING_WM_CHECK");
    // Reads a single 32-bit WINDOW value from the root. Only the root's property is checked, not
    // the supporting window's own.
    ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    // The value length is in bytes, so 4 means exactly one window id.
    return reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply.get()) == 4;
}

void OpenboxWindowManager::minimise(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = intern("WM_CHANGE_STATE");
    message.data.data32[0] = iconicState;
    // Sent to the root with substructure masks, as ICCCM requires for WM_CHANGE_STATE, so that the
    // manager gets it rather than the window.
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

std::optional<std::uint32_t> OpenboxWindowManager::wmState(xcb_window_t window) {
    const xcb_atom_t state = intern("WM_STATE");
    // Asks for two 32-bit values (state and icon window); only the first is returned.
    ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, state, state, 0, 2), nullptr),
        &std::free);
    // A missing property, a property of another type, or one shorter than a 32-bit value all read
    // as not yet managed.
    if (!reply || reply->type != state || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

std::vector<std::string> OpenboxWindowManager::atomNames(xcb_window_t window, const char* property) {
    ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, intern(property), XCB_ATOM_ATOM, 0, 1024), nullptr),
        &std::free);
    std::vector<std::string> names;
    if (!reply || reply->type != XCB_ATOM_ATOM) return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_atom_t));
    // Each atom's name costs one more round trip to the server; unknown atoms give empty names.
    for (int i = 0; i < count; ++i) names.push_back(nameOf(atoms[i]));
    return names;
}

}  // namespace quillmark::testing
