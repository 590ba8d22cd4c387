#include "platform/keys/KeyLabel.h"

#include <QChar>
#include <QString>

#include <iconv.h>

#include <array>

namespace quillmark {

namespace {

constexpr std::uint32_t kUnicodeKeysymBase = 0x01000000;

// Dead keys are named by their accent alone.
struct DeadKey {
    std::uint32_t keysym;
    char32_t accent;
};
constexpr std::array kDeadKeys{
    DeadKey{0xfe50, U'`'},      DeadKey{0xfe51, U'\u00b4'}, DeadKey{0xfe52, U'^'},      DeadKey{0xfe53, U'~'},
    DeadKey{0xfe54, U'\u00af'}, DeadKey{0xfe55, U'\u02d8'}, DeadKey{0xfe56, U'\u02d9'}, DeadKey{0xfe57, U'\u00a8'},
    DeadKey{0xfe58, U'\u02da'}, DeadKey{0xfe59, U'\u02dd'}, DeadKey{0xfe5a, U'\u02c7'}, DeadKey{0xfe5b, U'\u00b8'},
    DeadKey{0xfe5c, U'\u02db'},
};

// The legacy keysyms of Latin-2, -3 and -4 are 0x100, 0x200 and 0x300 above their ISO 8859 byte.
std::optional<char32_t> fromLegacyLatin(std::uint32_t keysym) {
    static constexpr std::array kCharsets{"ISO-8859-2", "ISO-8859-3", "ISO-8859-4"};
    const std::uint32_t page = keysym >> 8;
    const std::uint32_t byte = keysym & 0xff;
    if (page < 1 || page > 3 || byte < 0xa0) return std::nullopt;
    iconv_t converter = iconv_open("UTF-32LE", kCharsets[page - 1]);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* inCursor = &in;
    char* outCursor = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    const std::size_t converted = iconv(converter, &inCursor, &inLeft, &outCursor, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1) || outLeft != 0) return std::nullopt;
    return char32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

bool isLatin(char32_t character) {
    switch (QChar::script(character)) {
    case QChar::Script_Latin:
    case QChar::Script_Common:
    case QChar::Script_Inherited: return true;
    default: return false;
    }
}

// A character of its own, upper-cased one for one ("ß" stays, where a word would become "SS").
std::string upperCased(char32_t character) {
    const char32_t upper = QChar::toUpper(character);
    return QString::fromUcs4(&upper, 1).toStdString();
}

}  // namespace

std::optional<char32_t> KeyLabel::characterOf(std::uint32_t keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return char32_t(keysym);
    if (keysym >= kUnicodeKeysymBase + 0x20 && keysym <= kUnicodeKeysymBase + 0x10ffff)
        return char32_t(keysym - kUnicodeKeysymBase);
    // Latin-9's three and the currency signs EcuSign ... EuroSign.
    if (keysym == 0x13bc) return U'\u0152';
    if (keysym == 0x13bd) return U'\u0153';
    if (keysym == 0x13be) return U'\u0178';
    if (keysym >= 0x20a0 && keysym <= 0x20ac) return char32_t(keysym);
    for (const DeadKey& dead : kDeadKeys)
        if (dead.keysym == keysym) return dead.accent;
    return fromLegacyLatin(keysym);
}

std::optional<std::string> KeyLabel::of(const KeyboardLayout::KeySymbols& symbols) {
    if (symbols.groups.empty()) return std::nullopt;
    // A key with fewer groups than the one in use takes its symbol from a group it has, as X wraps it.
    const std::size_t active = symbols.activeGroup % symbols.groups.size();
    if (const auto character = characterOf(symbols.groups[active]); character && isLatin(*character))
        return upperCased(*character);
    for (const std::uint32_t keysym : symbols.groups)
        if (const auto character = characterOf(keysym); character && isLatin(*character)) return upperCased(*character);
    return std::nullopt;
}

}  // namespace quillmark
