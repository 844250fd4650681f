/*
 * Builds JSON text by appending to one string, with commas placed by the writer and not by its
 * callers. Each value and key passes through BeforeValue, which uses the nesting depth, a flag per
 * level and afterKey_ to decide whether a comma is due. Strings go through AppendJsonString, which
 * escapes ASCII where needed and checks the rest as UTF-8. The writer does not verify the order of
 * calls: callers must pair every Begin with its End and follow each Key with one value.
 */
#include "tools/json_writer.h"

#include <cstdio>

namespace tqvtool {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// The length of the well-formed UTF-8 sequence at `p` (1 to 4), or 0 when it is not one; then
// `*bad` is the length of its maximal ill-formed prefix, replaced by one U+FFFD.
size_t SequenceLength(const unsigned char* p, size_t left, size_t* bad) {
    const unsigned char lead = p[0];
    size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Lead bytes C0, C1 and F5 upward, and stray continuation bytes, match no branch and count as
    // one bad byte. Only the second byte has a narrowed range, kept in low and high.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        *bad = 1;
        return 0;
    }
    for (size_t i = 1; i <= need; ++i) {
        const unsigned char limitLow = i == 1 ? low : 0x80;
        const unsigned char limitHigh = i == 1 ? high : 0xBF;
        // Running out of input counts as a bad byte too. For E2 82 41 the third byte fails, so bad
        // is 2: one U+FFFD replaces E2 82, and 41 is then read as an ordinary "A".
        if (i >= left || p[i] < limitLow || p[i] > limitHigh) {
            *bad = i;
            return 0;
        }
    }
    return need + 1;
}

void AppendEscape(std::string* out, unsigned char c) {
    switch (c) {
    case '"':
        *out += "\\\"";
        return;
    case '\\':
        *out += "\\\\";
        return;
    case '\b':
        *out += "\\b";
        return;
    case '\f':
        *out += "\\f";
        return;
    case '\n':
        *out += "\\n";
        return;
    case '\r':
        *out += "\\r";
        return;
    case '\t':
        *out += "\\t";
        return;
    default: {
        char text[8];
        std::snprintf(text, sizeof text, "\\u%04x", c);
        *out += text;
    }
    }
}

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '"' || c == '\\';
}

} // namespace

void AppendJsonString(std::string* out, const char* text, size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    *out += '"';
    for (size_t i = 0; i < length;) {
        if (p[i] < 0x80) {
            if (NeedsEscape(p[i])) {
                AppendEscape(out, p[i]);
            } else {
                *out += static_cast<char>(p[i]);
            }
            ++i;
            continue;
        }
        size_t bad = 0;
        const size_t good = SequenceLength(p + i, length - i, &bad);
        if (good != 0) {
            out->append(text + i, good);
            i += good;
        } else {
            *out += kReplacement;
            i += bad;
        }
    }
    *out += '"';
}

void JsonWriter::BeforeValue() {
    // Key has already placed the comma for this member, so its value must not add a second one.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // The flag of the innermost open container sits at depth_ - 1. For [1,2] the first value
    // clears it and the second finds it clear and adds the comma.
    if (depth_ > 0 && depth_ <= kMaxDepth) {
        if (!first_[depth_ - 1]) {
            text_ += ',';
        }
        first_[depth_ - 1] = false;
    }
}

void JsonWriter::Open(char bracket) {
    BeforeValue();
    text_ += bracket;
    // The old depth is the index of the new container's flag. Depth goes on counting beyond the
    // array so that Close still balances, but no flag is touched there.
    if (depth_ < kMaxDepth) {
        first_[depth_] = true;
    }
    ++depth_;
}

void JsonWriter::Close(char bracket) {
    text_ += bracket;
    --depth_;
}

void JsonWriter::BeginObject() {
    Open('{');
}

void JsonWriter::EndObject() {
    Close('}');
}

void JsonWriter::BeginArray() {
    Open('[');
}

void JsonWriter::EndArray() {
    Close(']');
}

void JsonWriter::Key(const char* name) {
    BeforeValue();
    AppendJsonString(&text_, name, std::char_traits<char>::length(name));
    text_ += ':';
    afterKey_ = true;
}

void JsonWriter::String(const char* text) {
    if (text == nullptr) {
        Null();
        return;
    }
    String(text, std::char_traits<char>::length(text));
}

void JsonWriter::String(const char* text, size_t length) {
    BeforeValue();
    AppendJsonString(&text_, text, length);
}

void JsonWriter::Unsigned(uint64_t value) {
    BeforeValue();
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    text_ += digits;
}

void JsonWriter::Signed(int64_t value) {
    BeforeValue();
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    text_ += digits;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    text_ += "null";
}

void JsonWriter::Bytes(const char* name, const uint8_t* bytes, size_t count) {
    Key(name);
    BeginArray();
    for (size_t i = 0; i < count; ++i) {
        Unsigned(bytes[i]);
    }
    EndArray();
}

// The flags in first_ need no reset, since Open sets each one when its level is entered again.
void JsonWriter::Clear() {
    text_.clear();
    depth_ = 0;
    afterKey_ = false;
}

} // namespace tqvtool
