// Field texts for the two log files. Both walk the caller's UTF-8 one code point at a time, so
// that nothing ill-formed can reach a file whatever the input.
#include "brenlib/log/log_fields.h"

#include <cstring>

namespace bllog {

namespace {

constexpr uint32_t kControlPictures = 0x2400; // U+2400 SYMBOL FOR NULL and the 31 after it
constexpr uint32_t kDeletePicture = 0x2421;

// Unicode's table of well-formed UTF-8: the allowed range of the second byte depends on the lead.
struct LeadRule {
    uint32_t continuations;
    uint32_t valueBits;
    unsigned char secondLow;
    unsigned char secondHigh;
};

bool RuleFor(unsigned char lead, LeadRule* rule) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        *rule = {1, 0x1Fu & lead, 0x80, 0xBF};
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        *rule = {2, 0x0Fu & lead, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                 static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        *rule = {3, 0x07u & lead, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                 static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
    } else {
        return false;
    }
    return true;
}

// What a code point becomes on a text-log line: a control as its picture, anything a line-based
// reader may take as a line break, or that is no character, as U+FFFD.
uint32_t TextLogCharacter(uint32_t c) {
    if (c < 0x20 && c != '\t') {
        return kControlPictures + c;
    }
    if (c == 0x7F) {
        return kDeletePicture;
    }
    if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFFFE || c == 0xFFFF) {
        return kReplacement;
    }
    return c;
}

// The characters XML 1.0 allows are TAB, LF, CR, U+0020-U+D7FF, U+E000-U+FFFD and above U+FFFF;
// surrogates cannot come out of the decoder.
uint32_t XmlCharacter(uint32_t c) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        return kControlPictures + c;
    }
    if (c == 0xFFFE || c == 0xFFFF) {
        return kReplacement;
    }
    return c;
}

const char* XmlEntity(uint32_t c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    case '\r': // a reader would turn a bare CR into LF
        return "&#xD;";
    default:
        return nullptr;
    }
}

uint32_t EncodeUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

} // namespace

uint32_t DecodeUtf8(const unsigned char* text, size_t available, uint32_t* codePoint) {
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    LeadRule rule{};
    *codePoint = kReplacement;
    if (!RuleFor(lead, &rule)) {
        return 1;
    }
    uint32_t value = rule.valueBits;
    unsigned char low = rule.secondLow;
    unsigned char high = rule.secondHigh;
    uint32_t used = 1;
    for (uint32_t i = 0; i < rule.continuations; ++i) {
        if (used >= available || text[used] < low || text[used] > high) {
            return used;
        }
        value = (value << 6) | (text[used] & 0x3Fu);
        ++used;
        low = 0x80;
        high = 0xBF;
    }
    *codePoint = value;
    return used;
}

BLStatus TextLogLine(const char* text, BLWChar* out, uint32_t capacity, uint32_t* units) {
    *units = 0;
    if (text == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t length = std::strlen(text);
    uint32_t count = 0;
    for (size_t at = 0; at < length;) {
        uint32_t c = 0;
        at += DecodeUtf8(bytes + at, length - at, &c);
        c = TextLogCharacter(c);
        const uint32_t needed = c >= 0x10000 ? 2 : 1;
        if (count + needed > capacity) {
            out[0] = 0;
            return BLS_BUFFER_TOO_SMALL;
        }
        if (needed == 2) {
            out[count++] = static_cast<BLWChar>(0xD800 + ((c - 0x10000) >> 10));
            out[count++] = static_cast<BLWChar>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[count++] = static_cast<BLWChar>(c);
        }
    }
    out[count] = 0;
    *units = count;
    return BLS_OK;
}

bool AppendXmlText(TextBuffer* out, const char* text, size_t length) {
    const TextBuffer before = *out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t at = 0; at < length;) {
        uint32_t c = 0;
        at += DecodeUtf8(bytes + at, length - at, &c);
        c = XmlCharacter(c);
        const char* entity = XmlEntity(c);
        char encoded[4];
        const uint32_t count =
            entity != nullptr ? static_cast<uint32_t>(std::strlen(entity)) : EncodeUtf8(c, encoded);
        const uint32_t grown = out->length + count;
        BLTextBufferAppend(out, entity != nullptr ? entity : encoded, count);
        if (out->length != grown) {
            // Cut back to where this field began: a half-escaped field would change the text.
            out->length = before.length;
            if (out->data != nullptr) {
                out->data[out->length] = '\0';
            }
            return false;
        }
    }
    return true;
}

} // namespace bllog
