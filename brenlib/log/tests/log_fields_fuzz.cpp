// Random bytes through both field conversions. The promises checked: the text-log line holds no
// unit that could end or forge a line and no surrogate outside a pair; the XML text is
// well-formed UTF-8 holding only characters XML 1.0 allows, no markup character and no entity
// but the escaper's own.
#include "brenlib/core/blcore.h"
#include "brenlib/log/log_fields.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        abort();
    }
}

bool IsLineSafe(uint32_t c) {
    return (c >= 0x20 || c == '\t') && c != 0x7F && !(c >= 0x80 && c <= 0x9F) && c != 0x2028 &&
           c != 0x2029 && c != 0xFFFE && c != 0xFFFF;
}

void CheckTextLine(const std::string& text) {
    BLWChar out[2048];
    uint32_t units = 0;
    if (bllog::TextLogLine(text.c_str(), out, 2047, &units) != BLS_OK) {
        return;
    }
    Require(out[units] == 0);
    for (uint32_t i = 0; i < units; ++i) {
        const uint32_t unit = out[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            Require(i + 1 < units && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF);
            ++i;
            continue;
        }
        Require(!(unit >= 0xDC00 && unit <= 0xDFFF));
        Require(IsLineSafe(unit));
    }
}

void CheckXmlText(const std::string& text) {
    TextBuffer out{};
    if (BLTextBufferInit(&out, 16) == nullptr) {
        return;
    }
    Require(bllog::AppendXmlText(&out, text.data(), text.size()));
    const auto* bytes = reinterpret_cast<const unsigned char*>(out.data);
    for (size_t at = 0; at < out.length;) {
        uint32_t c = 0;
        const uint32_t used = bllog::DecodeUtf8(bytes + at, out.length - at, &c);
        Require(c != bllog::kReplacement || used == 3); // well-formed, or a real U+FFFD
        Require(c != '<' && c != '>' && c != '"' && c != '\'' && c != '\r');
        Require(c >= 0x20 || c == '\t' || c == '\n');
        Require(c != 0xFFFE && c != 0xFFFF);
        if (c == '&') { // only the entities the escaper writes
            const std::string rest(out.data + at, std::min<size_t>(6, out.length - at));
            Require(rest.rfind("&amp;", 0) == 0 || rest.rfind("&lt;", 0) == 0 ||
                    rest.rfind("&gt;", 0) == 0 || rest.rfind("&quot;", 0) == 0 ||
                    rest.rfind("&apos;", 0) == 0 || rest.rfind("&#xD;", 0) == 0);
        }
        at += used;
    }
    BLTextBufferFree(&out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0')); // callers hand zero-terminated strings
    CheckTextLine(text);
    CheckXmlText(text);
    return 0;
}
