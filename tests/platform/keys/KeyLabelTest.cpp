/*
 * Tests KeyLabel::of, which names a key from its keysyms in each layout group and the index of the
 * group in use. A letter is shown upper-case, a dead key by its accent, and legacy, Latin-9 and
 * Unicode keysyms by their character. When the group in use is not Latin, the label comes from
 * another group's symbol. With nothing Latin, no symbol at all, or only a function key, there is
 * no label.
 */
#include "platform/keys/KeyLabel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillmark {
namespace {

TEST(KeyLabel, NamesAKeyAsTheLayoutInUseShowsIt) {
    constexpr std::uint32_t Cyrillic_ie = 0x6c5, Cyrillic_zhe_unicode = 0x1000436, Greek_tau = 0x7f4;
    struct Case {
        const char* name;
        KeyboardLayout::KeySymbols symbols;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {"French key of 1", {{'&'}, 0}, "&"},
        {"French key of 2", {{0xe9}, 0}, "É"},
        {"German key of ;", {{0xf6}, 0}, "Ö"},
        {"German sharp s stays one letter", {{0xdf}, 0}, "ß"},
        {"a dead key by its accent", {{0xfe52}, 0}, "^"},
        {"German dead acute", {{0xfe51}, 0}, "´"},
        {"Czech e with caron (a legacy Latin-2 keysym)", {{0x1ec}, 0}, "Ě"},
        {"Latin-9 oe", {{0x13bd}, 0}, "Œ"},
        {"a Unicode keysym", {{0x1000259}, 0}, "Ə"},
        {"Cyrillic in use: the Latin twin of the next group", {{Cyrillic_ie, 't'}, 0}, "T"},
        {"the Latin group in use", {{Cyrillic_ie, 't'}, 1}, "T"},
        {"Latin first, Cyrillic in use", {{'t', Cyrillic_ie}, 1}, "T"},
        {"a Unicode Cyrillic letter", {{Cyrillic_zhe_unicode, ';'}, 0}, ";"},
        {"Greek", {{Greek_tau, 't'}, 0}, "T"},
        {"a digit of a Cyrillic group is its own", {{'1', '1'}, 0}, "1"},
        {"a key of one group under the second", {{'a'}, 1}, "A"},
        {"no Latin group", {{Cyrillic_ie}, 0}, std::nullopt},
        {"an empty key", {{}, 0}, std::nullopt},
        {"a function key", {{0xffc9}, 0}, std::nullopt},
    };
    // Each case's symbols hold the keysyms of each group, then the group in use; an index past the
    // last group still finds the only group.
    for (const Case& c : cases) EXPECT_EQ(KeyLabel::of(c.symbols), c.label) << c.name;
}

}  // namespace
}  // namespace quillmark
