#pragma once

#include <QString>

#include <optional>

namespace quillmark {

// The input rules of the preferences window's text fields. Numbers are written with "." as the decimal
// point, whatever the user's locale, as the rest of the program writes them; they are read with "." and
// with the locale's decimal separator ("," in German), since a user types the one the locale uses. The
// fields hold no number large enough for a thousands separator, so the two cannot be confused.
class PreferencesRules {
public:
    static constexpr double minimumDurationSeconds = 0.25;
    static constexpr double maximumDurationSeconds = 60;
    // A step may cross the level's whole range in one press, no more.
    static constexpr double maximumStepDB = 96;
    static constexpr int maximumLabelLength = 20;

    // The text without leading and trailing spaces and tabs (line breaks stay), read completely as one
    // floating-point number, with "." or the locale's decimal separator as the decimal point; nothing
    // when empty or anything is left over.
    static std::optional<double> parse(const QString& text);
    // The decimal separator of the C library's numeric locale, which Qt takes from the environment
    // (LC_ALL, LC_NUMERIC, LANG) when it starts.
    static QString localeDecimalPoint();
    // Whether the text holds the locale's decimal separator where it is not "."; such a number is
    // shown back in the stored form.
    static bool usesLocaleDecimalPoint(const QString& text);
    // Spaces and tabs removed from both ends; line breaks kept.
    static QString trimmed(const QString& text);

    // "1" for a whole number, otherwise two decimals: "2.50", "0.25".
    static QString fieldText(double value);
    // Rounded to a whole number: "74".
    static QString wholeText(double value);
    // One decimal: "-10.0".
    static QString oneDecimalText(double value);

    static bool isAcceptedDuration(double seconds);
    // Finite, above 0 and at most the level's range.
    static bool isAcceptedStep(double stepDB);

    // Why a text is refused as the HUD's display time or as a volume step, for the user; nothing when
    // it is accepted.
    static std::optional<QString> durationRefusal(const QString& text);
    static std::optional<QString> stepRefusal(const QString& text);

    // At most the first 20 user-perceived characters; a character is never split.
    static QString cutLabel(const QString& text);

    PreferencesRules() = delete;

private:
    static std::optional<QString> refusal(const QString& text, bool (*accepted)(double), const QString& whatIsAccepted);
};

}  // namespace quillmark
