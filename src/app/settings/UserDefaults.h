#pragma once

#include <optional>
#include <string>

namespace quillmark {

// The settings backend: a presence test, typed reads and typed writes that persist across launches.
// The settings file keeps no kinds, so every backend answers as the file does once it is read again: a
// number is kept as its shortest text that reads back exactly ("-2.25", "1e+21"), a Boolean as "true" or
// "false", text and bytes as they are. A read sees the same whether the value was written by this run or
// by an earlier one. Reads never fail: a value of another kind converts as each read says, else gives the
// neutral value.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // Whether anything is stored under `key`, whatever its kind.
    virtual bool contains(const std::string& key) const = 0;
    // A number: numeric text (a stored number included) gives its number, the text "true" (a stored true)
    // 1; anything else, such as text that is no finite number ("nan", "yes"), bytes or nothing, 0.
    virtual double number(const std::string& key) const = 0;
    // A Boolean: "true" or "yes" in any case, or numeric text that is not zero (a stored number or Boolean
    // included); anything else, bytes or nothing, false.
    virtual bool boolean(const std::string& key) const = 0;
    // Text: the text stored, or the text a stored number or Boolean is kept as; nothing for bytes, a
    // missing key, or a form Quillmark never writes that the file may hold (a list, say).
    virtual std::optional<std::string> string(const std::string& key) const = 0;
    // Bytes: nothing unless bytes are stored.
    virtual std::optional<std::string> data(const std::string& key) const = 0;

    virtual void setNumber(const std::string& key, double value) = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void setData(const std::string& key, const std::string& bytes) = 0;
    virtual void remove(const std::string& key) = 0;
};

}  // namespace quillmark
