/*
 * Checks the pure rules behind the preferences window's number fields and labels, with no widgets
 * involved. The rules cover reading typed text as a number, the refusal message for each kind of
 * bad entry, the accepted ranges, how numbers are written back and where long labels are cut. Some
 * tests install the comma-decimal locale through `CommaLocale`, which changes how `parse` and the
 * refusals behave. The other tests rely on the default locale using a full stop.
 */
#include "app/preferences/PreferencesRules.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace quillmark {
namespace {

// Leading and trailing spaces and tabs are trimmed, but a newline on either side is refused. Any
// leftover character, a second point, a group separator or a comma under this locale makes the
// result empty.
TEST(PreferencesRules, ParsingReadsOneWholeNumberBetweenSpaces) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"3", 3},      {" 3 ", 3},  {"\t0.25\t", 0.25}, {"1e3", 1000}, {"-1", -1}, {"+2.5", 2.5},
        {".5", 0.5},   {"", {}},    {"   ", {}},        {"abc", {}},   {"3x", {}}, {"1,5", {}},
        {"1.5.2", {}}, {"\n3", {}}, {"3\n", {}},        {"1 000", {}}, {"٣", {}},  {"3\xC2\xA0", 3},
    };
    // SCOPED_TRACE puts the text of a failing case into the gtest message, so one loop still shows
    // which row failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PreferencesRules::parse(QString::fromUtf8(c.text)), c.value);
    }
    // Infinity and NaN are checked apart from the table because NaN never compares equal to
    // itself, so EXPECT_EQ could not match it. The `parse` rule itself accepts both words.
    EXPECT_TRUE(std::isinf(*PreferencesRules::parse(QStringLiteral("inf"))));
    EXPECT_TRUE(std::isnan(*PreferencesRules::parse(QStringLiteral("nan"))));
}

// A German user types a decimal comma; the full stop still reads, and numbers are written with it.
TEST(PreferencesRules, NumbersReadTheLocalesDecimalCommaAndAFullStopAndAreWrittenWithAFullStop) {
    // If the comma locale cannot be made active on this machine, the test stops and reports why,
    // instead of checking commas under the wrong locale.
    testing::CommaLocale comma;
    ASSERT_TRUE(comma.isActive()) << comma.failure();
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1,5", 1.5}, {" 2,5 ", 2.5}, {",5", 0.5},     {"-0,25", -0.25}, {"1.5", 1.5},  {"1,5e1", 15},
        {"3", 3},     {"1,5,2", {}},  {"1.000,5", {}}, {"1,", 1},        {"1,5 0", {}}, {",", {}},
    };
    // A comma is read as the decimal point, so ",5" is 0.5 and "1," is 1. A comma used as a
    // thousands separator, as in "1.000,5", or a second comma is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PreferencesRules::parse(QString::fromUtf8(c.text)), c.value);
    }
    // This tells the view whether the user typed the locale's decimal comma, so the field can be
    // rewritten in the stored, full-stop form.
    EXPECT_TRUE(PreferencesRules::usesLocaleDecimalPoint(QStringLiteral("2,5")));
    EXPECT_FALSE(PreferencesRules::usesLocaleDecimalPoint(QStringLiteral("2.5")));
    // Numbers are written with a full stop even under the comma locale. The value -10.25 comes out
    // as "-10.2".
    EXPECT_EQ(PreferencesRules::fieldText(2.5), QStringLiteral("2.50"));
    EXPECT_EQ(PreferencesRules::oneDecimalText(-10.25), QStringLiteral("-10.2"));
}

TEST(PreferencesRules, WithoutADecimalCommaInTheLocaleACommaIsNoDecimalPoint) {
    // The test depends on the process's default locale using a full stop as its decimal point.
    EXPECT_EQ(PreferencesRules::localeDecimalPoint(), QStringLiteral("."));
    EXPECT_EQ(PreferencesRules::parse(QStringLiteral("1,5")), std::nullopt);
    EXPECT_FALSE(PreferencesRules::usesLocaleDecimalPoint(QStringLiteral("1,5")));
}

TEST(PreferencesRules, ARefusedDurationOrStepSaysWhyAndWhatIsAccepted) {
    using Rule = std::optional<QString> (*)(const QString&);
    // Both refusal rules share one signature. Each returns an empty optional when it accepts and a
    // message when it refuses, so one table can drive both.
    const Rule duration = &PreferencesRules::durationRefusal;
    const Rule step = &PreferencesRules::stepRefusal;
    const struct {
        Rule rule;
        const char* text;
        const char* why;  // nullptr: accepted
    } cases[] = {
        {duration, "2.5", nullptr},
        {duration, " 60 ", nullptr},
        {duration, "0.2", "“0.2” is out of range: enter 0.25 to 60 seconds."},
        {duration, "61", "“61” is out of range: enter 0.25 to 60 seconds."},
        {duration, " two ", "“two” is not a number: enter 0.25 to 60 seconds."},
        {duration, "nan", "“nan” is not a number: enter 0.25 to 60 seconds."},
        {duration, "1,5", "“1,5” is not a number: enter 0.25 to 60 seconds."},
        {duration, " ", "Nothing entered: enter 0.25 to 60 seconds."},
        {step, "0.5", nullptr},
        {step, "96", nullptr},
        {step, "0", "“0” is out of range: enter a step above 0, up to 96."},
        {step, "-1", "“-1” is out of range: enter a step above 0, up to 96."},
        {step, "inf", "“inf” is out of range: enter a step above 0, up to 96."},
        {step, "1e3", "“1e3” is out of range: enter a step above 0, up to 96."},
        {step, "x", "“x” is not a number: enter a step above 0, up to 96."},
        {step, "", "Nothing entered: enter a step above 0, up to 96."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each message quotes the text with its surrounding spaces trimmed, so " two " is quoted
        // as “two”. Blank input gives the "Nothing entered" wording instead of a quote.
        const auto why = c.rule(QString::fromUtf8(c.text));
        if (!c.why) EXPECT_EQ(why, std::nullopt);
        else EXPECT_EQ(why, QString::fromUtf8(c.why));
    }
    testing::CommaLocale comma;
    ASSERT_TRUE(comma.isActive()) << comma.failure();
    // Under the comma locale "1,5" and "0,1" are accepted. A refusal still quotes the text as
    // typed, with its comma, while the range in the message keeps the full stop.
    EXPECT_EQ(PreferencesRules::durationRefusal(QStringLiteral("1,5")), std::nullopt);
    EXPECT_EQ(PreferencesRules::stepRefusal(QStringLiteral("0,1")), std::nullopt);
    EXPECT_EQ(PreferencesRules::durationRefusal(QStringLiteral("0,2")),
              QStringLiteral("“0,2” is out of range: enter 0.25 to 60 seconds."));
}

TEST(PreferencesRules, FieldTextsShowWholeNumbersBareAndOthersWithTwoDecimals) {
    // Whole values are shown bare, as in "1" and "1000". Any other value gets two decimals, so 2.5
    // becomes "2.50".
    EXPECT_EQ(PreferencesRules::fieldText(1), QStringLiteral("1"));
    EXPECT_EQ(PreferencesRules::fieldText(2.5), QStringLiteral("2.50"));
    EXPECT_EQ(PreferencesRules::fieldText(0.25), QStringLiteral("0.25"));
    EXPECT_EQ(PreferencesRules::fieldText(1000), QStringLiteral("1000"));
    // wholeText rounds to the nearest whole number, so 73.6 shows as 74. oneDecimalText always
    // writes one decimal, even for a whole value.
    EXPECT_EQ(PreferencesRules::wholeText(73.6), QStringLiteral("74"));
    EXPECT_EQ(PreferencesRules::oneDecimalText(-12), QStringLiteral("-12.0"));
}

TEST(PreferencesRules, DurationsAndStepsInRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The duration bounds 0.25 and 60 are both inclusive. NaN and infinity fail the range check.
    for (double accepted : {0.25, 3.0, 60.0}) EXPECT_TRUE(PreferencesRules::isAcceptedDuration(accepted)) << accepted;
    for (double refused : {0.2, 61.0, nan, inf}) EXPECT_FALSE(PreferencesRules::isAcceptedDuration(refused)) << refused;
    // A step must be above zero, so 0 is refused, while 96 is the largest step accepted.
    for (double accepted : {0.5, 1.0, 96.0}) EXPECT_TRUE(PreferencesRules::isAcceptedStep(accepted)) << accepted;
    // A step beyond the level's whole range, infinity above all, would take the level to an end in one press.
    for (double refused : {0.0, -1.0, 96.5, 1000.0, inf, -inf, nan})
        EXPECT_FALSE(PreferencesRules::isAcceptedStep(refused)) << refused;
}

TEST(PreferencesRules, LabelsAreCutAtTwentyCharactersAsTheUserSeesThem) {
    EXPECT_EQ(PreferencesRules::cutLabel(QStringLiteral("Reference 1")), QStringLiteral("Reference 1"));
    // A plain ASCII label longer than 20 characters keeps exactly its first 20.
    EXPECT_EQ(PreferencesRules::cutLabel(QString(25, QLatin1Char('x'))), QString(20, QLatin1Char('x')));
    // A flag is two code points, an accented letter may be a letter and a combining mark: never split.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");  // 🇩🇪
    const QString accented = QString::fromUtf8("e\xCC\x81");                     // é as e + U+0301
    QString long_;
    // The label holds 12 flag-plus-accented pairs, which is 24 user-visible characters. The cut
    // keeps 20 of them, which is the first 10 pairs.
    for (int i = 0; i < 12; ++i) long_ += flag + accented;
    const QString cut = PreferencesRules::cutLabel(long_);
    QString expected;
    for (int i = 0; i < 10; ++i) expected += flag + accented;
    EXPECT_EQ(cut, expected);
    // Nineteen letters plus a decomposed é make 20 visible characters but 21 UTF-16 units. The
    // label is kept whole, which shows the limit counts what the user sees.
    EXPECT_EQ(PreferencesRules::cutLabel(QString(19, QLatin1Char('a')) + accented),
              QString(19, QLatin1Char('a')) + accented);
}

}  // namespace
}  // namespace quillmark
