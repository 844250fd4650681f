// JSON text for scripts (RFC 8259): objects, arrays, strings, integers, booleans and null,
// written into a string. Every string is escaped so that no text (firmware strings, file
// contents, command-line values) can break the document: quotes, backslashes and control bytes
// are escaped and invalid UTF-8 becomes U+FFFD.
#ifndef TOOLS_JSON_WRITER_H
#define TOOLS_JSON_WRITER_H

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace tqvtool {

// Appends `text` as a JSON string, quotes included.
void AppendJsonString(std::string* out, const char* text, size_t length);

// Documents nest at most kMaxDepth (32) levels; the tool's need a handful.
class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the open object.
    void Key(const char* name);

    void String(const char* text); // null for a null pointer
    void String(const char* text, size_t length);
    void Unsigned(uint64_t value);
    void Signed(int64_t value);
    void Bool(bool value);
    void Null();

    // "name": value, in one call.
    void Member(const char* name, const char* text) {
        Key(name);
        String(text);
    }
    void Member(const char* name, bool value) {
        Key(name);
        Bool(value);
    }
    template <std::integral T>
    requires(!std::same_as<T, bool>) void Member(const char* name, T value) {
        Key(name);
        if constexpr (std::is_signed_v<T>) {
            Signed(value);
        } else {
            Unsigned(value);
        }
    }
    void NullMember(const char* name) {
        Key(name);
        Null();
    }
    // "name": [bytes as numbers]
    void Bytes(const char* name, const uint8_t* bytes, size_t count);

    // True once one value is written and every object and array is closed again.
    bool Complete() const { return depth_ == 0 && !text_.empty(); }
    const std::string& Text() const { return text_; }
    void Clear();

private:
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);

    static constexpr int kMaxDepth = 32;
    std::string text_;
    int depth_ = 0;
    bool first_[kMaxDepth] = {}; // no member or element yet at this depth
    bool afterKey_ = false;
};

} // namespace tqvtool

#endif
