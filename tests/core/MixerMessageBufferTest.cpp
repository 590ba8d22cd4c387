/*
 * Checks two stages of reading the mixer engine's stream. MixerMessageBuffer gathers raw reads and
 * hands each NUL-terminated message to a callback; it keeps any unterminated tail and drops one
 * that grows past maximumUnterminatedBytes. MixerMessageDecoder turns one message into a
 * MixerFrame of path and data, or into nothing. Table-driven cases pin the split and the
 * rejections, and the decoder is compared against a full nlohmann::json parse over fixed and
 * seeded random inputs. The last test bounds how many values data may hold and checks that
 * exceeding it is logged once.
 */
#include "core/MixerMessageBuffer.h"
#include "core/MixerMessageDecoder.h"
#include "log/SystemLog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <random>

namespace quillmark::testing {
namespace {

using namespace std::string_literals;
using Object = JSONValue::Object;

// Feeds each read to the same buffer in order and collects every message the callback receives, so
// a message split across reads shows up whole once its NUL arrives. The buffer keeps its tail
// afterwards, where pendingBytes can inspect it.
std::vector<std::string> split(MixerMessageBuffer& buffer, const std::vector<std::string>& reads) {
    std::vector<std::string> messages;
    for (const auto& read : reads) buffer.ingest(read, [&](std::string_view m) { messages.emplace_back(m); });
    return messages;
}

TEST(MixerMessageBufferTest, SplitsAtNulWhateverTheReadBoundaries) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> messages;
        // Bytes still held after the last read, which is the length of the text after the final
        // NUL.
        std::size_t pending;
    };
    // The s suffix keeps the embedded NULs inside the strings; a plain literal would end at the
    // first one. In "tail finished by the next read", "bc" waits until the second read supplies
    // "d" and a NUL, giving "bcd".
    const std::vector<Case> cases = {
        {"two in one read", {"a\0b\0"s}, {"a", "b"}, 0},
        {"one over three reads", {"ab", "cd", "e\0"s}, {"abcde"}, 0},
        {"empty between nuls", {"a\0\0b\0"s}, {"a", "", "b"}, 0},
        {"tail kept", {"a\0bc"s}, {"a"}, 2},
        {"tail finished by the next read", {"a\0bc"s, "d\0e\0"s}, {"a", "bcd", "e"}, 0},
        {"nul alone ends pending", {"abc", "\0"s}, {"abc"}, 0},
        {"empty reads", {"", "a", "", "\0"s}, {"a"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh buffer per case, since a tail left by one case would otherwise prefix the next
        // case's first message.
        MixerMessageBuffer buffer;
        EXPECT_EQ(split(buffer, c.reads), c.messages);
        EXPECT_EQ(buffer.pendingBytes(), c.pending);
    }
}

TEST(MixerMessageBufferTest, DiscardsUnterminatedDataAboveTheCap) {
    const std::size_t cap = MixerMessageBuffer::maximumUnterminatedBytes;
    {
        MixerMessageBuffer buffer;
        // Exactly cap bytes without a NUL: nothing is delivered and all of them stay pending.
        EXPECT_TRUE(split(buffer, {std::string(cap, 'x')}).empty());
        EXPECT_EQ(buffer.pendingBytes(), cap);  // at the cap is still kept
    }
    {
        // Growing past the cap over several reads, then the rest of that message and a valid one.
        MixerMessageBuffer buffer;
        // cap - 1 bytes are kept, then "yy" makes cap + 1, which is over the cap, so the whole
        // tail is dropped and pendingBytes falls to 0.
        EXPECT_TRUE(split(buffer, {std::string(cap - 1, 'x'), "yy"}).empty());
        EXPECT_EQ(buffer.pendingBytes(), 0u);
        // The dropped message's remainder is not skipped: "zz", up to the next NUL, comes out as a
        // message of its own, and the buffer then splits normally.
        EXPECT_EQ(split(buffer, {"zz\0ok\0"s}), (std::vector<std::string>{"zz", "ok"}));
    }
    {
        // Past the cap within one read, after a complete message.
        MixerMessageBuffer buffer;
        // The message before the NUL is delivered first. The cap + 1 bytes after it exceed the cap
        // within the same read and are dropped, leaving nothing pending.
        EXPECT_EQ(split(buffer, {"first\0"s + std::string(cap + 1, 'x')}), (std::vector<std::string>{"first"}));
        EXPECT_EQ(buffer.pendingBytes(), 0u);
    }
}

// Builds depth levels of nested empty arrays: depth 1 gives [] and depth 3 gives [[[]]]. Depth 0
// also gives [], since the loop does not run.
JSONValue nested(std::size_t depth) {
    JSONValue value = JSONValue::Array{};
    for (std::size_t level = 1; level < depth; ++level) value = JSONValue::Array{value};
    return value;
}

TEST(MixerMessageDecoderTest, DecodesObjectsWithAStringPath) {
    struct Case {
        const char* name;
        std::string message;
        // nullopt where the decoder must refuse the message.
        std::optional<MixerFrame> frame;
    };
    // A missing data decodes as null, and the path must be a string in a top-level object. An
    // error member of true suppresses the frame, while false leaves it. Exactly maximumDataDepth
    // nested arrays are accepted and a million are rejected.
    const std::vector<Case> cases = {
        {"path and data", R"({"path":"/a/value","data":-12.5})", MixerFrame{"/a/value", -12.5}},
        {"no data is null", R"({"path":"/a"})", MixerFrame{"/a", nullptr}},
        {"other members ignored", R"({"x":1,"path":"/a","data":{"children":{}}})",
         MixerFrame{"/a", Object{{"children", Object{}}}}},
        {"empty", "", std::nullopt},
        {"not json", "{path", std::nullopt},
        {"empty object", "{}", std::nullopt},
        {"no path", R"({"data":1})", std::nullopt},
        {"path not a string", R"({"path":1,"data":1})", std::nullopt},
        {"array", R"([{"path":"/a"}])", std::nullopt},
        {"bare string", R"("/a")", std::nullopt},
        {"bare number", "1", std::nullopt},
        {"trailing garbage", R"({"path":"/a"} x)", std::nullopt},
        {"invalid utf-8", "{\"path\":\"/\xff\"}", std::nullopt},
        {"nested to the limit",
         R"({"path":"/a","data":)" + std::string(MixerMessageDecoder::maximumDataDepth, '[') +
             std::string(MixerMessageDecoder::maximumDataDepth, ']') + "}",
         MixerFrame{"/a", nested(MixerMessageDecoder::maximumDataDepth)}},
        // Far deeper than any stack could convert recursively.
        {"nested too deep", R"({"path":"/a","data":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}",
         std::nullopt},
        {"refusal gives no frame", R"({"path":"/a/value","error":true,"data":0})", std::nullopt},
        {"error false is a report", R"({"path":"/a/value","error":false,"data":0})", MixerFrame{"/a/value", 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MixerMessageDecoder::decode(c.message), c.frame);
    }
}

TEST(MixerMessageDecoderTest, TellsRefusalsFromReportsByTheirErrorMember) {
    struct Case {
        const char* error;  // the member's JSON, or nothing for no member
        bool refusal;
    };
    // True and any nonzero number are refusals. False, 0, null, arrays and objects are not, even
    // non-empty ones.
    const std::vector<Case> cases = {
        {nullptr, false}, {"true", true},  {"false", false},  {"1", true},           {"-0.5", true},
        {"0", false},     {"null", false}, {"[true]", false}, {R"({"a":1})", false},
    };
    for (const auto& c : cases) {
        // Appends the error member after data, or nothing when the case has none.
        const std::string error = c.error ? std::string(R"(,"error":)") + c.error : std::string();
        SCOPED_TRACE(error);
        const auto decoded = MixerMessageDecoder::decodeMessage(R"({"path":"/a","data":-3)" + error + "}");
        ASSERT_TRUE(decoded);
        // The frame comes back whatever the error member says; only isRefusal differs.
        EXPECT_EQ(decoded->frame, (MixerFrame{"/a", -3.0}));
        EXPECT_EQ(decoded->isRefusal, c.refusal);
    }
    // The error member is not depth-checked as data is: a deep one must not be converted at all.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    // A million nested arrays as error, with no data. Data this deep would be rejected, but here
    // the message still decodes and is no refusal.
    const auto decoded = MixerMessageDecoder::decodeMessage(R"({"path":"/a","error":)" + deep + "}");
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->isRefusal);
}

// What the general parser makes of a report, read straight from its document.
std::optional<MixerFrame> parsedByTheDocument(const std::string& message) {
    // Parsing with exceptions off yields a discarded value on malformed input, which fails
    // is_object and so gives nullopt, as the decoder does. Duplicate keys resolve however
    // nlohmann::json resolves them, and that is the reference. None of the decoder's depth, count
    // or error rules apply here, so comparisons use only messages where those rules do not fire.
    const nlohmann::json document = nlohmann::json::parse(message, nullptr, false);
    if (!document.is_object() || document.empty()) return std::nullopt;
    const auto path = document.find("path");
    if (path == document.end() || !path->is_string()) return std::nullopt;
    const auto data = document.find("data");
    // A missing data becomes a default JSONValue, the null the decoder gives in that case.
    return MixerFrame{path->get<std::string>(), data == document.end() ? JSONValue() : JSONValue::fromJSON(*data)};
}

// Equal, and numbers equal to the bit (so that -0 and 0 differ).
void expectSameDecoding(const std::string& message) {
    SCOPED_TRACE(message);
    const std::optional<MixerFrame> expected = parsedByTheDocument(message);
    const std::optional<MixerFrame> decoded = MixerMessageDecoder::decode(message);
    // Both must accept or both refuse; the details are compared only when both accept.
    ASSERT_EQ(decoded.has_value(), expected.has_value());
    if (!expected) return;
    EXPECT_EQ(decoded->path, expected->path);
    // Numbers are compared by their bits, so 0 against -0, or two roundings of one long decimal,
    // count as different. Anything else falls back to JSONValue equality.
    const auto number = decoded->data.doubleValue(), expectedNumber = expected->data.doubleValue();
    if (number && expectedNumber) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*number), std::bit_cast<std::uint64_t>(*expectedNumber));
    } else {
        EXPECT_EQ(decoded->data, expected->data);
    }
}

// Everyday reports are read without building a document; whatever their form, they must decode as
// the document reads them.
TEST(MixerMessageDecoderTest, PlainReportsDecodeExactlyAsTheGeneralParserReadsThem) {
    // Valid numbers at the integer and double limits, overflowing and underflowing ones, the three
    // literals, and text that is no valid JSON number. The decoder's number reading must match
    // nlohmann's both on acceptance and on value.
    const std::vector<std::string> data = {"0",
                                           "-0",
                                           "0.0",
                                           "-0.0",
                                           "1",
                                           "-1",
                                           "12",
                                           "-12.5",
                                           "1e3",
                                           "1E+3",
                                           "1e-3",
                                           "-29.883743497776145",
                                           "9223372036854775807",
                                           "9223372036854775808",
                                           "-9223372036854775808",
                                           "-9223372036854775809",
                                           "18446744073709551615",
                                           "18446744073709551616",
                                           "123456789012345678901234567890",
                                           "1e308",
                                           "1e309",
                                           "-1e400",
                                           "4.9e-324",
                                           "1e-400",
                                           "0.1",
                                           "true",
                                           "false",
                                           "null",
                                           "01",
                                           "-",
                                           "+1",
                                           "1.",
                                           ".5",
                                           "1e",
                                           "1e+",
                                           "-01",
                                           "NaN",
                                           "Infinity",
                                           "0x10",
                                           "1.5.2",
                                           "--1",
                                           "tru",
                                           "nul",
                                           "\"x\"",
                                           "[1]",
                                           "{}",
                                           " 1",
                                           "1 "};
    // Paths with escapes, raw UTF-8, a byte that is not UTF-8, a raw tab, and an empty one, so
    // string handling must agree as well as numbers.
    const std::vector<std::string> paths = {"/a",         "/devices/0/outputs/22/meters/3/MeterLevel/value",
                                            "",           "/a b",
                                            R"(/\u00e9)", R"(/\/x)",
                                            "/\xc3\xa9",  "/\xff",
                                            "/\t",        R"(a\"b)",
                                            "/~"};
    for (const std::string& value : data) {
        for (const std::string& path : paths) {
            const std::string pathMember = R"("path":")" + path + "\"";
            const std::string dataMember = R"("data":)" + value;
            // Both member orders, since data may come before path.
            expectSameDecoding("{" + dataMember + "," + pathMember + "}");
            expectSameDecoding("{" + pathMember + "," + dataMember + "}");
        }
        // Unusual wrappings: an extra brace, a trailing comma, an unknown member, duplicate data,
        // duplicate path, surrounding whitespace, data with no path, and path with no data.
        expectSameDecoding(R"({"data":)" + value + R"(,"path":"/a"}})");
        expectSameDecoding(R"({"data":)" + value + R"(,"path":"/a",})");
        expectSameDecoding(R"({"data":)" + value + R"(,"path":"/a","x":1})");
        expectSameDecoding(R"({"data":)" + value + R"(,"data":2,"path":"/a"})");
        expectSameDecoding(R"({"path":"/a","path":"/b","data":)" + value + "}");
        expectSameDecoding(R"( {"data":)" + value + R"(, "path":"/a"} )");
        expectSameDecoding(R"({"data":)" + value + "}");
        expectSameDecoding(R"({"path":"/a"})");
    }
    // Numbers of every shape, well formed or not.
    std::mt19937 random(7);
    // The fixed seed makes the 5000 strings the same on each run, so a mismatch reproduces. Each
    // string is 1 to 24 characters drawn only from those a number may contain.
    const std::string alphabet = "0123456789-+.eE";
    for (int i = 0; i < 5000; ++i) {
        std::string value(std::uniform_int_distribution<std::size_t>(1, 24)(random), '0');
        for (char& c : value) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        expectSameDecoding(R"({"data":)" + value + R"(,"path":"/a"})");
    }
}

// Read in one pass without a document, any data must still come out as the document reads it.
TEST(MixerMessageDecoderTest, StructuredMessagesDecodeAsTheGeneralParserReadsThem) {
    // Nested objects and arrays, escapes and a surrogate pair, duplicate keys inside and outside
    // data, and a non-string path beside a string one. Also path and data nested under other
    // members, and broken or trailing structure.
    const std::vector<std::string> messages = {
        R"({"path":"/a","data":{"children":{"2":{},"10":{}},"properties":{"Type":{"value":"device"}}}})",
        R"({"path":"/a","data":[1,-0,2.5,"x",true,false,null,[],{},[[1],[2,[3]]],{"k":[{"l":0}]}]})",
        R"({"path":"/a","data":{"k":1,"k":{"m":2},"k":3}})",
        R"({"path":"/a","data":{"k":[1],"j":{"k":2}}})",
        R"( { "data" : [ 1 , { "\u00e9\n" : "\ud83d\ude00" } ] , "path" : "/b" } )",
        R"({"data":[1],"path":"/a","data":{"x":2}})",
        R"({"data":{"x":2},"path":"/a","data":[1]})",
        R"({"path":{"p":"/a"},"data":1})",
        R"({"path":{"p":"/a"},"path":"/b","data":1})",
        R"({"path":"/b","path":["/a"],"data":1})",
        R"({"path":"/b","path":null,"data":1})",
        R"({"x":{"path":"/a","data":[1]},"path":"/b","y":[{"data":2}]})",
        R"({"path":"/a","error":{"a":[1]},"data":[2]})",
        R"({"path":"/a","data":[1,2,]})",
        R"({"path":"/a","data":[1,2})",
        R"({"path":"/a","data":{"k"}})",
        R"({"path":"/a","data":[1]}{"path":"/b"})",
        R"([{"path":"/a","data":[1]}])",
        R"({})",
        R"({"data":[{}]})",
    };
    for (const std::string& message : messages) expectSameDecoding(message);
}

// Builds a JSON array text of count copies of element separated by commas; count 0 gives [].
std::string arrayOf(std::size_t count, std::string_view element) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += element;
    }
    return text + "]";
}

// Each value costs far more decoded than on the wire, so what data may hold is bounded by a count, far
// above any engine tree; only data counts, since nothing else is built.
TEST(MixerMessageDecoderTest, DataHoldingMoreValuesThanAnyEngineTreeGivesNothing) {
    // An array of n elements counts n + 1 values, the array included. arrayOf(cap - 1, "0") is
    // exactly cap values and decodes; arrayOf(cap, "0") is cap + 1 and fails. Under "k", the
    // object, the array and cap - 1 objects also make cap + 1.
    const std::size_t cap = MixerMessageDecoder::maximumDataValues;
    struct Case {
        const char* name;
        std::string message;
        bool decodes;
    };
    // The last case has (maximumUnterminatedBytes - 40) / 3 elements, three bytes each with its
    // comma, so the message fits the buffer's cap yet holds far more values than the count allows.
    const std::vector<Case> cases = {
        {"at the cap", R"({"path":"/a","data":)" + arrayOf(cap - 1, "0") + "}", true},
        {"one past the cap", R"({"path":"/a","data":)" + arrayOf(cap, "0") + "}", false},
        {"past the cap in members", R"({"path":"/a","data":{"k":)" + arrayOf(cap - 1, "{}") + "}}", false},
        {"the cap is of data alone", R"({"path":"/a","x":)" + arrayOf(2 * cap, "{}") + R"(,"data":1})", true},
        {"a later data is counted afresh",
         R"({"path":"/a","data":)" + arrayOf(cap - 1, "0") + R"(,"data":)" + arrayOf(cap - 1, "1") + "}", true},
        {"eight MiB of empty objects",
         R"({"path":"/x/big","data":)" + arrayOf((MixerMessageBuffer::maximumUnterminatedBytes - 40) / 3, "{}") + "}",
         false},
    };
    std::vector<std::string> logged;
    // Collects log lines for the length of the test, so the lines the rejections by count produce
    // can be counted.
    const SystemLog::Capture capture([&](std::string_view line) { logged.emplace_back(line); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MixerFrame> frame = MixerMessageDecoder::decode(c.message);
        ASSERT_EQ(frame.has_value(), c.decodes);
        // Every case that decodes with array data holds cap - 1 elements, including the
        // duplicate-data case, whichever of its two arrays is kept.
        if (frame && frame->data.arrayValue()) {
            EXPECT_EQ(frame->data.arrayValue()->size(), cap - 1);
        }
    }
    // Said once, whatever a peer sends after.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged.front().find("more than 100000 values"), std::string::npos) << logged.front();
}

}  // namespace
}  // namespace quillmark::testing
