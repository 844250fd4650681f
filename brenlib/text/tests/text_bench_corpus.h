// Texts and the reference loop shared by the conversion benchmarks of both targets.
#ifndef BRENLIB_TEXT_TESTS_TEXT_BENCH_CORPUS_H
#define BRENLIB_TEXT_TESTS_TEXT_BENCH_CORPUS_H

#include "brenlib/text/bltext.h"

#include <string>

namespace textbench {

// About 4 KiB of each kind: log-like ASCII, and text mixing Latin, CJK and emoji.
inline std::string Corpus(bool mixed) {
    const std::string piece = mixed ? "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 ok, "
                                    : "EventID: 1042 Source: tqvexa32 ok, ";
    std::string text;
    while (text.size() < 4096) {
        text += piece;
    }
    return text;
}

// The plain loop: a straightforward decoder of well-formed UTF-8 that checks nothing, the floor
// of what any conversion costs.
inline size_t PlainUtf8ToUtf16(const char* text, BLWChar* out) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    BLWChar* start = out;
    while (*in != 0) {
        uint32_t c = *in++;
        if (c >= 0xF0) {
            c = ((c & 0x07) << 18) | ((in[0] & 0x3Fu) << 12) | ((in[1] & 0x3Fu) << 6) |
                (in[2] & 0x3Fu);
            in += 3;
        } else if (c >= 0xE0) {
            c = ((c & 0x0F) << 12) | ((in[0] & 0x3Fu) << 6) | (in[1] & 0x3Fu);
            in += 2;
        } else if (c >= 0xC0) {
            c = ((c & 0x1F) << 6) | (in[0] & 0x3Fu);
            in += 1;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            *out++ = static_cast<BLWChar>(0xD800 | (c >> 10));
            *out++ = static_cast<BLWChar>(0xDC00 | (c & 0x3FF));
        } else {
            *out++ = static_cast<BLWChar>(c);
        }
    }
    *out = 0;
    return static_cast<size_t>(out - start);
}

} // namespace textbench

#endif
