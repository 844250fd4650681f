// Drives the XML builder with random sequences of elements, attributes and typed values, and
// random text through BLXmlEscape. Every value sits in a block of exactly its size so that the
// sanitizer sees any read past it; the checks are the promises callers rely on: the text stays
// terminated with no zero inside, and escaping is undone exactly by reading the entities back.
#include "brenlib/log/blxml.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) {
        abort();
    }
}

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t Byte() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
    // A run of up to 31 bytes.
    std::vector<uint8_t> Bytes() {
        const size_t count = Byte() % 32;
        const size_t taken = count < size ? count : size;
        std::vector<uint8_t> out(data, data + taken);
        data += taken;
        size -= taken;
        return out;
    }
};

void RequireSound(const XmlDocument* doc) {
    if (doc->data == nullptr) {
        return;
    }
    Require(doc->length + 1 <= doc->capacity);
    Require(doc->data[doc->length] == '\0');
    Require(strlen(doc->data) == doc->length);
}

std::string Unescape(const std::string& text) {
    static const char* const kEntities[][2] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool matched = false;
        for (const auto& entity : kEntities) {
            const size_t n = strlen(entity[0]);
            if (text.compare(i, n, entity[0]) == 0) {
                out += entity[1];
                i += n;
                matched = true;
                break;
            }
        }
        if (!matched) {
            Require(strchr("<>\"'", text[i]) == nullptr);
            out += text[i++];
        }
    }
    return out;
}

void FuzzEscape(const std::vector<uint8_t>& bytes, uint8_t passes) {
    const std::string text(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
    uint32_t length = static_cast<uint32_t>(bytes.size());
    const uint8_t rounds = passes % 4;
    char* out = BLXmlEscape(text.c_str(), &length, rounds);
    // A pass given no capacity yields nothing, so an empty text survives one pass only.
    if (rounds == 0 || bytes.empty() || (text.empty() && rounds > 1)) {
        Require(out == nullptr);
        return;
    }
    Require(out != nullptr && strlen(out) == length);
    std::string back(out, length);
    for (uint8_t i = 0; i < rounds; ++i) {
        back = Unescape(back);
    }
    Require(back == text);
    BLXmlFreeText(out);
}

void AddValue(XmlDocument* doc, XmlDocument* attrs, Input& in, uint8_t op) {
    std::vector<uint8_t> value = in.Bytes();
    const uint8_t type = in.Byte() % 52;
    const XmlValueOptions options{static_cast<uint16_t>((in.Byte() % 5) << 8),
                                  static_cast<uint8_t>(in.Byte() % 3)};
    // Strings must be terminated within their block; wide ones in whole units.
    if (type == 13 || type == 48 || type == 50) {
        value.push_back(0);
    } else if (type == 14 || type == 49) {
        value.resize(value.size() / 2 * 2);
        value.push_back(0);
        value.push_back(0);
    } else if (value.size() < 8) {
        value.resize(8); // room for the widest fixed type
    }
    const uint8_t* block = value.data();
    const void* address = block;
    if (type >= 48 && type <= 50) {
        address = &block;
    }
    const uint32_t size = static_cast<uint32_t>(in.Byte() % (value.size() + 1));
    if (op % 3 == 0) {
        BLXmlAddAttribute(attrs, "a", address, size, type, &options);
    } else if (op % 3 == 1) {
        BLXmlAddElement(doc, "e", attrs, address, size, type, &options);
    } else {
        BLXmlAddValue(doc, address, size, type, &options);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    XmlDocument* doc = BLXmlCreate(in.Byte(), in.Byte() & 1);
    XmlDocument* attrs = BLXmlCreate(0, 0);
    Require(doc != nullptr && attrs != nullptr);
    while (in.size > 0) {
        const uint8_t op = in.Byte();
        switch (op % 6) {
        case 0:
            BLXmlOpenElement(doc, "o", attrs);
            break;
        case 1:
            BLXmlEmptyElement(doc, "m", attrs);
            break;
        case 2:
            BLXmlCloseElement(doc, "o");
            break;
        case 3:
            FuzzEscape(in.Bytes(), in.Byte());
            break;
        case 4:
            BLXmlReset(attrs, 1 + in.Byte(), 0);
            break;
        default:
            AddValue(doc, attrs, in, op / 6);
            break;
        }
        RequireSound(doc);
        RequireSound(attrs);
    }
    BLXmlDestroy(attrs, 0);
    char* text = BLXmlDestroy(doc, 1);
    Require(text != nullptr);
    BLXmlFreeText(text);
    return 0;
}
