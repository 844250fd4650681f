// The field conversions on their own: the UTF-8 decoder's rule for ill-formed input (one U+FFFD
// for the longest well-formed start), the text-log line's room, and an XML text that cannot grow.
#include "brenlib/core/memory_seam.h"
#include "brenlib/log/log_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One decoder case: the input bytes, the code point expected and how many bytes the decoder must
// report as consumed.
struct Decoded {
    const char* what;
    std::string bytes;
    uint32_t codePoint;
    uint32_t used;
};

TEST(LogFieldDecoder, WellFormedAndIllFormedSequences) {
    const Decoded cases[] = {
        {"ASCII", "A", 'A', 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"highest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"overlong NUL", "\xC0\x80", 0xFFFD, 1},
        {"overlong three", "\xE0\x80\x80", 0xFFFD, 1},
        {"overlong four", "\xF0\x80\x80\x80", 0xFFFD, 1},
        {"encoded surrogate", "\xED\xA0\x80", 0xFFFD, 1},
        {"last before surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1},
        {"lead F5", "\xF5\x80\x80\x80", 0xFFFD, 1},
        {"lone continuation", "\x80", 0xFFFD, 1},
        {"cut three-byte", "\xE2\x82", 0xFFFD, 2},
        {"cut four-byte before ASCII",
         "\xF0\x9F\x98"
         "A",
         0xFFFD, 3},
    };
    // The consumed count shows where decoding resumes. After ED the byte A0 is not allowed, so
    // only ED is used up; F0 9F 98 is a valid start, so all three bytes go and the "A" behind them
    // is kept. That literal is split because the hex escape would otherwise take in the A.
    for (const Decoded& c : cases) {
        uint32_t codePoint = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(c.used, bllog::DecodeUtf8(bytes, c.bytes.size(), &codePoint)) << c.what;
        EXPECT_EQ(c.codePoint, codePoint) << c.what;
    }
}

TEST(LogFieldTextLine, RoomIsCountedInUnitsAndAPairIsNeverSplit) {
    BLWChar out[8];
    uint32_t units = 0;
    // Three letters and a surrogate pair fill the room of 5 exactly; the terminating zero is not
    // counted.
    EXPECT_EQ(BLS_OK, bllog::TextLogLine("abc\xF0\x9F\x98\x80", out, 5, &units));
    EXPECT_EQ(5u, units);
    EXPECT_EQ(0xD83D, out[3]);
    EXPECT_EQ(0xDE00, out[4]);
    // Four letters leave one unit for a pair that needs two, so the call fails instead of writing
    // half of it.
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, bllog::TextLogLine("abcd\xF0\x9F\x98\x80", out, 5, &units));
    EXPECT_EQ(BLS_INVALID_PARAM, bllog::TextLogLine(nullptr, out, 5, &units));
    EXPECT_EQ(BLS_OK, bllog::TextLogLine("", out, 5, &units));
    EXPECT_EQ(0u, units);
}

TEST(LogFieldXmlText, ATextThatCannotGrowLeavesTheBufferAsItWas) {
    TextBuffer out{};
    ASSERT_NE(nullptr, BLTextBufferInit(&out, 8));
    BLTextBufferAppend(&out, "<a>", 3);
    BLMemFailFrom(1);
    // Eight ampersands grow to 40 bytes, far more than the small buffer holds, so the append must
    // allocate and fails.
    EXPECT_FALSE(bllog::AppendXmlText(&out, "&&&&&&&&", 8));
    BLMemFailFrom(0);
    EXPECT_EQ(std::string("<a>"), std::string(out.data, out.length));
    // Appending works again once failures are switched off. CR is written as a character reference
    // because an XML parser would turn a raw one into LF.
    EXPECT_TRUE(bllog::AppendXmlText(&out, "x&\r", 3));
    EXPECT_EQ(std::string("<a>x&amp;&#xD;"), std::string(out.data, out.length));
    BLTextBufferFree(&out);
}

} // namespace
