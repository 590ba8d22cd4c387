#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// How the settings backends keep numbers and Booleans as text, and read text as a number or a Boolean.
class UserDefaultsText {
public:
    // The whole text (surrounding blanks allowed) as a finite decimal number; nothing otherwise ("nan", "inf").
    static std::optional<double> number(std::string_view text);
    // "true" or "yes" (any case), or a number that is not zero.
    static bool boolean(std::string_view text);

    // What UserDefaults::number gives for stored text: its number, 1 for "true" (a stored true), else 0.
    static double numberValue(std::string_view text);
    // The text a number is kept as: the shortest that reads back exactly, as Qt writes a number to INI.
    static std::string ofNumber(double value);
    // The text a Boolean is kept as.
    static std::string ofBoolean(bool value) { return value ? "true" : "false"; }

    UserDefaultsText() = delete;
};

}  // namespace quillmark
