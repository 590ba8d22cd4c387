#include "app/settings/MemoryUserDefaults.h"
#include "app/settings/QSettingsUserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace quillmark {
namespace {

// The fake the other tests use: it has no file, so a later launch sees the same store.
class MemoryBackend {
public:
    UserDefaults& open() { return defaults_; }
    UserDefaults& reopen() { return defaults_; }

private:
    MemoryUserDefaults defaults_;
};

// The INI file. A reopen reads a copy of it at a new path: QSettings keeps every file it has read in a
// cache of its process, and opening the same path again would hand back what was just written.
class FileBackend {
public:
    UserDefaults& open() {
        defaults_ = std::make_unique<QSettingsUserDefaults>(pathOf(generation_));
        return *defaults_;
    }
    UserDefaults& reopen() {
        const QString written = pathOf(generation_);
        defaults_.reset();
        EXPECT_TRUE(!QFile::exists(written) || QFile::copy(written, pathOf(++generation_)));
        return open();
    }

private:
    QString pathOf(int generation) const { return dir_.filePath(QStringLiteral("Quillmark-%1.ini").arg(generation)); }

    QTemporaryDir dir_;
    int generation_ = 0;
    std::unique_ptr<QSettingsUserDefaults> defaults_;
};

template <class Backend>
class UserDefaultsContractTest : public ::testing::Test {
protected:
    Backend backend;
};

using Backends = ::testing::Types<MemoryBackend, FileBackend>;
TYPED_TEST_SUITE(UserDefaultsContractTest, Backends);

struct Reads {
    bool contains;
    double number;
    bool boolean;
    std::optional<std::string> string;
    std::optional<std::string> data;
};

struct Case {
    const char* what;
    std::function<void(UserDefaults&, const std::string&)> write;
    Reads reads;
};

auto number(double value) {
    return [value](UserDefaults& defaults, const std::string& key) { defaults.setNumber(key, value); };
}
auto flag(bool value) {
    return [value](UserDefaults& defaults, const std::string& key) { defaults.setBool(key, value); };
}
auto text(std::string value) {
    return [value](UserDefaults& defaults, const std::string& key) { defaults.setString(key, value); };
}
auto bytes(std::string value) {
    return [value](UserDefaults& defaults, const std::string& key) { defaults.setData(key, value); };
}

const std::string kBinary("{\"a\":1}\0\xff", 10);

// Each kind a setting is written as, and what every read gives for it: the same in the run that wrote
// it and in the next one, for the fake and the file alike.
const Case kCases[] = {
    {"a number", number(-2.25), {true, -2.25, true, "-2.25", std::nullopt}},
    {"zero", number(0), {true, 0, false, "0", std::nullopt}},
    {"a large number", number(1.765e21), {true, 1.765e21, true, "1.765e+21", std::nullopt}},
    {"a fraction binary cannot hold", number(0.1), {true, 0.1, true, "0.1", std::nullopt}},
    {"NaN", number(std::numeric_limits<double>::quiet_NaN()), {true, 0, false, "nan", std::nullopt}},
    {"infinity", number(std::numeric_limits<double>::infinity()), {true, 0, false, "inf", std::nullopt}},
    {"true", flag(true), {true, 1, true, "true", std::nullopt}},
    {"false", flag(false), {true, 0, false, "false", std::nullopt}},
    {"text", text("dark"), {true, 0, false, "dark", std::nullopt}},
    {"the text true", text("true"), {true, 1, true, "true", std::nullopt}},
    {"the text Yes", text("Yes"), {true, 0, true, "Yes", std::nullopt}},
    {"numeric text with blanks", text(" 1.5 "), {true, 1.5, true, " 1.5 ", std::nullopt}},
    {"the text nan", text("nan"), {true, 0, false, "nan", std::nullopt}},
    {"text as Qt would read a typed value", text("@odd, with comma"), {true, 0, false, "@odd, with comma", std::nullopt}},
    {"empty text", text(""), {true, 0, false, "", std::nullopt}},
    {"bytes", bytes(kBinary), {true, 0, false, std::nullopt, kBinary}},
    {"bytes that read as true", bytes("true"), {true, 0, false, std::nullopt, "true"}},
    {"nothing", [](UserDefaults&, const std::string&) {}, {false, 0, false, std::nullopt, std::nullopt}},
    {"a removed value",
     [](UserDefaults& defaults, const std::string& key) {
         defaults.setNumber(key, 3);
         defaults.remove(key);
     },
     {false, 0, false, std::nullopt, std::nullopt}},
};

void expectReads(const UserDefaults& defaults, const std::string& key, const Reads& reads) {
    EXPECT_EQ(defaults.contains(key), reads.contains);
    EXPECT_EQ(defaults.number(key), reads.number);
    EXPECT_EQ(defaults.boolean(key), reads.boolean);
    EXPECT_EQ(defaults.string(key), reads.string);
    EXPECT_EQ(defaults.data(key), reads.data);
}

TYPED_TEST(UserDefaultsContractTest, EveryKindReadsTheSameInTheRunThatWroteItAndTheNext) {
    UserDefaults& written = this->backend.open();
    for (std::size_t i = 0; i < std::size(kCases); ++i) kCases[i].write(written, "Quillmark.k" + std::to_string(i));
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(std::string(kCases[i].what) + ", in the run that wrote it");
        expectReads(written, "Quillmark.k" + std::to_string(i), kCases[i].reads);
    }
    const UserDefaults& reopened = this->backend.reopen();
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(std::string(kCases[i].what) + ", in the next run");
        expectReads(reopened, "Quillmark.k" + std::to_string(i), kCases[i].reads);
    }
}

// A value written over with another kind reads as the new kind only, before and after a reopen.
TYPED_TEST(UserDefaultsContractTest, AValueWrittenOverTakesTheNewKind) {
    UserDefaults& defaults = this->backend.open();
    defaults.setData("Quillmark.x", "bytes");
    defaults.setNumber("Quillmark.x", 2);
    defaults.setString("Quillmark.y", "text");
    defaults.setData("Quillmark.y", "bytes");
    const auto expectNewKinds = [](const UserDefaults& each) {
        EXPECT_EQ(each.string("Quillmark.x"), "2");
        EXPECT_EQ(each.data("Quillmark.x"), std::nullopt);
        EXPECT_EQ(each.string("Quillmark.y"), std::nullopt);
        EXPECT_EQ(each.data("Quillmark.y"), "bytes");
    };
    expectNewKinds(defaults);
    expectNewKinds(this->backend.reopen());
}

}  // namespace
}  // namespace quillmark
