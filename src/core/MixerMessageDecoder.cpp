#include "core/MixerMessageDecoder.h"

#include "log/SystemLog.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace quillmark {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A JSON number at the front of `text` (no sign other than a leading minus, no leading zeros, digits
// on both sides of a point); its length, or 0 when there is none.
std::size_t jsonNumberLength(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == '-') ++i;
    if (i < text.size() && text[i] == '0') ++i;
    else if (digits() == 0) return 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0) return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return 0;
    }
    return i;
}

// The number as the general parser reads it: integers through 64-bit integers (so "-0" is 0), others
// correctly rounded. Nothing where the two could differ (out of range), which the general parser settles.
std::optional<double> jsonNumberValue(std::string_view number) {
    const char* first = number.data();
    const char* last = first + number.size();
    if (number.find_first_of(".eE") == std::string_view::npos) {
        if (number.front() == '-') {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(first, last, value);
            if (error != std::errc() || end != last) return std::nullopt;
            return static_cast<double>(value);
        }
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last) return std::nullopt;
        return static_cast<double>(value);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

bool takePrefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// A string of printable ASCII without escapes, the quotes included; the text between them.
std::optional<std::string_view> takePlainString(std::string_view& text) {
    if (text.empty() || text.front() != '"') return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::string_view inner = text.substr(1, i - 1);
            text.remove_prefix(i + 1);
            return inner;
        }
        if (c < 0x20 || c > 0x7e || c == '\\') return std::nullopt;
    }
    return std::nullopt;
}

// A scalar at the front of `text` into `value`; false when there is none.
bool takePlainScalar(std::string_view& text, JSONValue& value) {
    if (takePrefix(text, "true")) value = true;
    else if (takePrefix(text, "false")) value = false;
    else if (takePrefix(text, "null")) value = nullptr;
    else {
        const std::size_t length = jsonNumberLength(text);
        if (length == 0) return false;
        const std::optional<double> number = jsonNumberValue(text.substr(0, length));
        if (!number) return false;
        text.remove_prefix(length);
        value = *number;
    }
    return true;
}

// The engine's everyday report, a path and a scalar value with nothing else and no white space, read
// without building a document: {"data":<scalar>,"path":"<plain text>"} or the same members the other
// way round. Nothing for any other message, which the general parser then reads: this gives exactly
// what the general parser would, only sooner.
std::optional<MixerMessageDecoder::Message> decodePlainReport(std::string_view text) {
    std::optional<std::string_view> path;
    JSONValue data;
    bool hasData = false;
    if (!takePrefix(text, "{")) return std::nullopt;
    for (int member = 0; member < 2; ++member) {
        if (member == 1 && !takePrefix(text, ",")) return std::nullopt;
        if (!path && takePrefix(text, R"("path":)")) {
            path = takePlainString(text);
            if (!path) return std::nullopt;
        } else if (!hasData && takePrefix(text, R"("data":)")) {
            hasData = takePlainScalar(text, data);
            if (!hasData) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (text != "}") return std::nullopt;
    return MixerMessageDecoder::Message{{std::string(*path), std::move(data)}, false};
}

// Reads a message in one pass, keeping only what a frame needs: the path, the data and whether the error
// member reads as true. Nothing else is built, and data that holds too much ends the reading at once, so
// a message costs at most its data's values and strings, never a whole document besides.
class MessageReader {
public:
    // Whether `message` read as an object whose data stays within the limits.
    bool read(std::string_view message) { return nlohmann::json::sax_parse(message.begin(), message.end(), this); }
    // Whether the reading ended because the data held more values than a message may.
    bool heldTooMany() const noexcept { return dataValues_ > MixerMessageDecoder::maximumDataValues; }
    std::optional<MixerMessageDecoder::Message> message() && {
        if (!path_) return std::nullopt;
        return MixerMessageDecoder::Message{{std::move(*path_), std::move(data_)}, error_.asBool().value_or(false)};
    }

    // The parser's events; false ends the reading with nothing.
    bool null() { return scalar(JSONValue()); }
    bool boolean(bool value) { return scalar(JSONValue(value)); }
    bool number_integer(std::int64_t value) { return scalar(JSONValue(static_cast<double>(value))); }
    bool number_unsigned(std::uint64_t value) { return scalar(JSONValue(static_cast<double>(value))); }
    bool number_float(double value, const std::string&) { return scalar(JSONValue(value)); }
    bool string(std::string& value) { return scalar(JSONValue(std::move(value))); }
    bool binary(nlohmann::json::binary_t&) { return scalar(JSONValue()); }  // JSON text holds none
    bool start_object(std::size_t) { return start(true); }
    bool start_array(std::size_t) { return start(false); }
    bool key(std::string& key) {
        if (depth_ == 1) member_ = memberNamed(key);
        else if (!open_.empty()) open_.back().key = std::move(key);
        return true;
    }
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    enum class Member { path, data, error, other };
    // A container of the data being read.
    struct Open {
        bool isObject = false;
        JSONValue::Array elements;
        JSONValue::Object members;
        std::string key;  // of the member whose value comes next
    };

    static Member memberNamed(std::string_view key) {
        if (key == "path") return Member::path;
        if (key == "data") return Member::data;
        if (key == "error") return Member::error;
        return Member::other;
    }

    // A value of the data at `depth` (1 for the data itself): false when that is more than data may hold.
    bool counted(std::size_t depth) {
        return ++dataValues_ <= MixerMessageDecoder::maximumDataValues && depth <= MixerMessageDecoder::maximumDataDepth;
    }

    bool scalar(JSONValue value) {
        if (depth_ == 0) return false;  // a bare scalar is no message
        if (!open_.empty()) {
            if (!counted(open_.size() + 1)) return false;
            place(std::move(value));
            return true;
        }
        if (depth_ > 1) return true;  // inside a member that is not read
        switch (member_) {
        case Member::path:
            path_.reset();
            if (const std::string* text = value.stringPointer()) path_ = *text;
            break;
        case Member::data:
            dataValues_ = 0;
            if (!counted(1)) return false;
            data_ = std::move(value);
            break;
        case Member::error: error_ = std::move(value); break;
        case Member::other: break;
        }
        return true;
    }

    bool start(bool isObject) {
        ++depth_;
        if (depth_ == 1) return isObject;  // the message itself must be an object
        if (!open_.empty()) {
            if (!counted(open_.size() + 1)) return false;
        } else if (depth_ == 2) {
            // Only a scalar path names anything, and only a scalar error can read as true.
            if (member_ == Member::path) path_.reset();
            if (member_ == Member::error) error_ = JSONValue();
            if (member_ != Member::data) return true;
            dataValues_ = 0;
            if (!counted(1)) return false;
        } else {
            return true;  // inside a member that is not read
        }
        open_.push_back({isObject, {}, {}, {}});
        return true;
    }

    bool end() {
        --depth_;
        if (open_.empty()) return true;  // while data is read, every container is open_'s
        Open closed = std::move(open_.back());
        open_.pop_back();
        JSONValue value = closed.isObject ? JSONValue(std::move(closed.members)) : JSONValue(std::move(closed.elements));
        if (open_.empty()) data_ = std::move(value);
        else place(std::move(value));
        return true;
    }

    // Into the innermost open container; of members with the same key the last one counts.
    void place(JSONValue value) {
        Open& parent = open_.back();
        if (parent.isObject) parent.members.insert_or_assign(std::move(parent.key), std::move(value));
        else parent.elements.push_back(std::move(value));
    }

    std::size_t depth_ = 0;  // of the document: 1 inside the message's own object
    Member member_ = Member::other;
    std::vector<Open> open_;
    std::size_t dataValues_ = 0;
    std::optional<std::string> path_;
    JSONValue data_;
    JSONValue error_;
};

// One line for the life of the process: a peer can send such messages back to back.
void reportTooMany() {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) return;
    SystemLog::write("MixerMessageDecoder: dropped a message whose data holds more than " +
                     std::to_string(MixerMessageDecoder::maximumDataValues) +
                     " values, more than any engine tree; later ones are dropped without a word");
}

}  // namespace

std::optional<MixerMessageDecoder::Message> MixerMessageDecoder::decodeMessage(std::string_view message) {
    if (message.empty()) return std::nullopt;
    // Meter levels stream by the hundred per second, all of this form.
    if (std::optional<Message> plain = decodePlainReport(message)) return plain;
    MessageReader reader;
    if (reader.read(message)) return std::move(reader).message();
    if (reader.heldTooMany()) reportTooMany();
    return std::nullopt;
}

std::optional<MixerFrame> MixerMessageDecoder::decode(std::string_view message) {
    std::optional<Message> decoded = decodeMessage(message);
    if (!decoded || decoded->isRefusal) return std::nullopt;
    return std::move(decoded->frame);
}

}  // namespace quillmark
