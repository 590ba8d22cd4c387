/*
 * Reads one keycode's keysyms and the keyboard's current group through XKB, and returns the
 * first-level keysym of each of the key's groups.
 */
#include "platform/x11/XcbKeyboardLayout.h"

#include "platform/x11/XcbReply.h"
#include "platform/x11/XcbXkb.h"

namespace quillmark {

namespace {

// These low bits of a key's groupInfo hold its number of groups.
constexpr std::uint8_t kGroupCountBits = 0x0f;

}  // namespace

KeyboardLayout::KeySymbols XcbKeyboardLayout::symbolsAt(std::uint32_t nativeKeycode) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    if (nativeKeycode < setup->min_keycode || nativeKeycode > setup->max_keycode) return {};
    const auto keycode = static_cast<xcb_keycode_t>(nativeKeycode);
    const auto mapCookie = xcb_xkb_get_map(connection_, XCB_XKB_ID_USE_CORE_KBD, 0, XCB_XKB_MAP_PART_KEY_SYMS, 0, 0,
                                           keycode, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Both requests go out before either reply is awaited, so the two round trips overlap.
    const auto stateCookie = xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD);
    XcbReply<xcb_xkb_get_map_reply_t> map(xcb_xkb_get_map_reply(connection_, mapCookie, nullptr));
    XcbReply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(connection_, stateCookie, nullptr));
    // Only one key's symbols were asked for; any other answer leaves nothing to read.
    if (!map || !state || map->nKeySyms != 1 || !(map->present & XCB_XKB_MAP_PART_KEY_SYMS)) return {};

    xcb_xkb_get_map_map_t parts{};
    xcb_xkb_get_map_map_unpack(xcb_xkb_get_map_map(map.get()), map->nTypes, map->nKeySyms, map->nKeyActions,
                               map->totalActions, map->totalKeyBehaviors, map->virtualMods, map->totalKeyExplicit,
                               map->totalModMapKeys, map->totalVModMapKeys, map->present, &parts);
    const xcb_xkb_key_sym_map_t* key = xcb_xkb_get_map_map_syms_rtrn_iterator(map.get(), &parts).data;
    const xcb_keysym_t* syms = xcb_xkb_key_sym_map_syms(key);
    const int count = xcb_xkb_key_sym_map_syms_length(key);
    KeySymbols symbols;
    symbols.activeGroup = state->group;
    // The key's symbols run group by group, `width` levels each.
    for (int group = 0; group < (key->groupInfo & kGroupCountBits); ++group) {
        // This is level one of each group: with width 2, group 1 starts at syms[2]. A group past
        // the returned symbols gives XCB_NO_SYMBOL.
        const int first = group * key->width;
        symbols.groups.push_back(first < count ? syms[first] : XCB_NO_SYMBOL);
    }
    return symbols;
}

}  // namespace quillmark
