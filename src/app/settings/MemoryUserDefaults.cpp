/*
 * Keeps each written value in a map as a variant of its own kind. Reads first turn a stored number
 * or Boolean into the text UserDefaultsText keeps, then parse that text back, so a test sees the
 * conversions the settings file gives. Bytes come back only through data(). Every store and remove
 * also counts against its key, so tests can check how many writes reached a key.
 */
#include "app/settings/MemoryUserDefaults.h"

#include "app/settings/UserDefaultsText.h"

namespace quillmark {

namespace {

// Lets std::visit take one lambda for each alternative of Value.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
// clang before 17 deduces no aggregate's arguments by itself.
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace

const MemoryUserDefaults::Value* MemoryUserDefaults::find(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

// Reads answer as the settings file does once read again: numbers and Booleans are kept there as text.
std::optional<std::string> MemoryUserDefaults::textOf(const std::string& key) const {
    const Value* value = find(key);
    if (!value) return std::nullopt;
    // Bytes have no text, so number(), boolean() and string() treat them like a missing key.
    return std::visit(
        Overloaded{[](double number) -> std::optional<std::string> { return UserDefaultsText::ofNumber(number); },
                   [](bool flag) -> std::optional<std::string> { return UserDefaultsText::ofBoolean(flag); },
                   [](const std::string& text) -> std::optional<std::string> { return text; },
                   [](const Bytes&) -> std::optional<std::string> { return std::nullopt; }},
        *value);
}

bool MemoryUserDefaults::contains(const std::string& key) const { return find(key) != nullptr; }

double MemoryUserDefaults::number(const std::string& key) const {
    const auto text = textOf(key);
    // A missing key or bytes reads as 0.
    return text ? UserDefaultsText::numberValue(*text) : 0;
}

bool MemoryUserDefaults::boolean(const std::string& key) const {
    const auto text = textOf(key);
    return text && UserDefaultsText::boolean(*text);
}

std::optional<std::string> MemoryUserDefaults::string(const std::string& key) const { return textOf(key); }

std::optional<std::string> MemoryUserDefaults::data(const std::string& key) const {
    const Value* value = find(key);
    // Only a value stored by setData counts as data; a string stored by setString gives nothing
    // here.
    if (const auto* bytes = value ? std::get_if<Bytes>(value) : nullptr) return bytes->bytes;
    return std::nullopt;
}

void MemoryUserDefaults::store(const std::string& key, Value value) {
    values_[key] = std::move(value);
    // Every write counts, even one that stores an equal value.
    ++writes_[key];
}

void MemoryUserDefaults::setNumber(const std::string& key, double value) { store(key, value); }
void MemoryUserDefaults::setBool(const std::string& key, bool value) { store(key, value); }
void MemoryUserDefaults::setString(const std::string& key, const std::string& value) { store(key, value); }
void MemoryUserDefaults::setData(const std::string& key, const std::string& bytes) { store(key, Bytes{bytes}); }

void MemoryUserDefaults::remove(const std::string& key) {
    values_.erase(key);
    // Removing counts as a write too, even for a key that held nothing.
    ++writes_[key];
}

int MemoryUserDefaults::writeCount(const std::string& key) const {
    const auto found = writes_.find(key);
    return found == writes_.end() ? 0 : found->second;
}

}  // namespace quillmark
