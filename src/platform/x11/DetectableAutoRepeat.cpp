/*
 * Asks the X server, through XKB on `connection`, to report a held key as repeated presses and one
 * release, and returns whether the server confirmed it.
 */
#include "platform/x11/DetectableAutoRepeat.h"

#include "platform/x11/XcbReply.h"
#include "platform/x11/XcbXkb.h"

namespace quillmark {

bool enableDetectableAutoRepeat(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!extension || !extension->present) return false;
    XcbReply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!use || !use->supported) return false;

    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    XcbReply<xcb_xkb_per_client_flags_reply_t> reply(xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    // The reply's value holds the per-client flags now in force; success means the
    // detectable-auto-repeat bit came back set.
    return reply && (reply->value & flag);
}

}  // namespace quillmark
