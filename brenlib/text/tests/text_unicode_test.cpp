// UTF-8 and UTF-16 codecs and the string conversions between them.
#include "brenlib/text/tests/text_test_support.h"

#include <cstring>

using texttest::Guarded;
using texttest::Terminated;
using texttest::Units;

namespace {

// Exercises the code-point codecs and the string conversions between UTF-8 and UTF-16 with valid,
// malformed and undersized input. Two templates hold the shared steps: ExpectEncodes for single
// code points and ExpectConversion for strings both measure with a null output, then offer too
// little room, then enough, with a Guarded area to reveal stray writes. Encoders count units
// without a terminator, while string conversions count bytes and include it. Further tests check
// that undecodable text leaves the size as it was passed in, and the last sends the scalar values
// from 1 up to UTF-16 and back.
struct Utf8Sequence {
    const char* bytes;
    BLStatus status;
    int32_t codePoint;
    uint32_t length;
};

TEST(TextUtf8ToCodePoint, DecodesEachSequenceForm) {
    // The lead byte gives its low bits and each further byte adds six: E2 82 AC goes 0x2, 0x82,
    // 0x20AC. A failed decode still reports the lead byte and a length of 1, so a caller can step
    // over it. The empty text decodes its own terminator.
    const Utf8Sequence cases[] = {
        {"", BLS_OK, 0, 1},
        {"A", BLS_OK, 0x41, 1},
        {"\x7F", BLS_OK, 0x7F, 1},
        {"\xC3\xA9", BLS_OK, 0xE9, 2},
        {"\xE2\x82\xAC", BLS_OK, 0x20AC, 3},
        {"\xF0\x9F\x98\x80", BLS_OK, 0x1F600, 4},
        {"\xF8\x88\x80\x80\x80", BLS_OK, 0x200000, 5},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", BLS_OK, 0x7FFFFFFF, 6},
        {"\xC0\x80", BLS_OK, 0, 2},           // overlong forms are accepted
        {"\xC3\x41", BLS_OK, 0xC1, 2},        // continuation bytes are not checked
        {"\xE2\x82\xACz", BLS_OK, 0x20AC, 3}, // stops after the sequence
        {"\xC3", BLS_BAD_STATE, 0xC3, 1},     // cut by the terminator
        {"\xE2\x00\xAC", BLS_BAD_STATE, 0xE2, 1},
        {"\xFD\xBF\xBF\xBF\xBF", BLS_BAD_STATE, 0xFD, 1},
        {"\x80", BLS_BAD_STATE, 0x80, 1},
        {"\xBF", BLS_BAD_STATE, 0xBF, 1},
        {"\xFE", BLS_BAD_STATE, 0xFE, 1},
        {"\xFF", BLS_BAD_STATE, 0xFF, 1},
    };
    for (const Utf8Sequence& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        // Neither -5 nor 99 occurs in the table, so an output left unwritten fails, in the error
        // rows too.
        int32_t codePoint = -5;
        uint32_t length = 99;
        EXPECT_EQ(c.status, BLUtf8ToCodePoint(&codePoint, c.bytes, &length));
        EXPECT_EQ(c.codePoint, codePoint);
        EXPECT_EQ(c.length, length);
    }
}

// An encoder measured, one unit short, and exact; nothing may be written past the count given.
template <class Unit, class CodePoint>
void ExpectEncodes(BLStatus (*encode)(Unit*, uint32_t*, CodePoint), CodePoint codePoint,
                   const std::vector<Unit>& expected) {
    SCOPED_TRACE(codePoint);
    const uint32_t need = static_cast<uint32_t>(expected.size());
    uint32_t count = 0;
    // With a null output the call only measures, so the incoming count of 0 is no error.
    ASSERT_EQ(BLS_OK, encode(nullptr, &count, codePoint));
    EXPECT_EQ(need, count);
    // Six units hold the longest encoding, a six-byte UTF-8 sequence; Guarded adds eight more
    // behind them.
    Guarded<Unit> out(6);
    // One unit short, which is 0 for a one-unit code point. The call must put the needed count in
    // place and write nothing, not even the part that would fit.
    count = need - 1;
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, encode(out.data(), &count, codePoint));
    EXPECT_EQ(need, count);
    EXPECT_TRUE(out.UntouchedFrom(0));
    count = need;
    ASSERT_EQ(BLS_OK, encode(out.data(), &count, codePoint));
    EXPECT_EQ(need, count);
    EXPECT_EQ(expected, std::vector<Unit>(out.data(), out.data() + need));
    // UntouchedFrom takes a byte offset, hence the multiplication: a surrogate pair occupies bytes
    // 0 to 3 and the check starts at 4.
    EXPECT_TRUE(out.UntouchedFrom(need * sizeof(Unit)));
}

TEST(TextCodePointToUtf8, EncodesSixByteSchemeAndDecodesBack) {
    struct Case {
        int32_t codePoint;
        const char* bytes;
    };
    // The rows sit mostly at the edges of the sequence lengths: 0x7F is the last one-byte value
    // and 0x80 the first with two, split into 0xC0 | 2 and 0x80 | 0. This encoder goes on past
    // U+10FFFF up to 0x7FFFFFFF.
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        // No row contains a zero byte, so strlen gives the full sequence length.
        const uint32_t need = static_cast<uint32_t>(strlen(c.bytes));
        ExpectEncodes<char, int32_t>(BLCodePointToUtf8, c.codePoint,
                                     std::vector<char>(c.bytes, c.bytes + need));
        int32_t decoded = 0;
        uint32_t length = 0;
        EXPECT_EQ(BLS_OK, BLUtf8ToCodePoint(&decoded, c.bytes, &length));
        EXPECT_EQ(c.codePoint, decoded);
        EXPECT_EQ(need, length);
    }
    uint32_t count = 6;
    char out[6];
    // A negative value is refused before the output is looked at, so measuring fails as well.
    EXPECT_EQ(BLS_BAD_STATE, BLCodePointToUtf8(out, &count, -1));
    EXPECT_EQ(BLS_BAD_STATE, BLCodePointToUtf8(nullptr, &count, INT32_MIN));
}

TEST(TextCodePointToUtf16, EncodesPairsAndRefusesBeyondUnicode) {
    struct Case {
        uint32_t codePoint;
        Units units;
    };
    // Above 0xFFFF, 0x10000 is subtracted and the rest split into two ten-bit halves: 0x1F600
    // leaves 0xF600, whose halves 0x3D and 0x200 give 0xD83D and 0xDE00.
    const Case cases[] = {
        {0x41, {0x41}},
        {0xD800, {0xD800}}, // a surrogate value is encoded as it is
        {0xFFFF, {0xFFFF}},
        {0x10000, {0xD800, 0xDC00}},
        {0x1F600, {0xD83D, 0xDE00}},
        {0x10FFFF, {0xDBFF, 0xDFFF}},
    };
    for (const Case& c : cases) {
        ExpectEncodes<BLWChar, uint32_t>(BLCodePointToUtf16, c.codePoint, c.units);
    }
    uint32_t count = 2;
    // 0x10FFFF is the last value accepted; the next one is refused even when only measuring.
    EXPECT_EQ(BLS_BAD_STATE, BLCodePointToUtf16(nullptr, &count, 0x110000));
    EXPECT_EQ(BLS_BAD_STATE, BLCodePointToUtf16(nullptr, &count, 0xFFFFFFFF));
}

TEST(TextUtf16ToCodePoint, DecodesPairsAndReportsLoneSurrogates) {
    struct Case {
        Units text; // terminated by the test
        BLStatus status;
        uint32_t codePoint;
    };
    const Case cases[] = {
        {{}, BLS_OK, 0},
        {{0x41, 0x42}, BLS_OK, 0x41},
        {{0xFFFF}, BLS_OK, 0xFFFF},
        {{0xD83D, 0xDE00}, BLS_OK, 0x1F600},
        {{0xDBFF, 0xDFFF}, BLS_OK, 0x10FFFF},
        {{0xDC00}, BLS_BAD_STATE, 0xDC00},         // low surrogate first
        {{0xDC00, 0xD800}, BLS_BAD_STATE, 0xDC00}, // reversed pair
        {{0xD800, 0x41}, BLS_BAD_STATE, 0xD800},   // high surrogate, no low one
        {{0xD800, 0xD800}, BLS_BAD_STATE, 0xD800},
        {{0xD800}, BLS_BAD_STATE, 0xD800}, // high surrogate, then the terminator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // The decoder looks at a second unit after a high surrogate, so the text needs its
        // terminator: for a lone 0xD800 that unit is 0, which is no low surrogate.
        const Units text = Terminated(c.text);
        // 7 is in no row. On failure too the first unit must be stored as the code point.
        uint32_t codePoint = 7;
        EXPECT_EQ(c.status, BLUtf16ToCodePoint(&codePoint, text.data()));
        EXPECT_EQ(c.codePoint, codePoint);
    }
}

// Every conversion is tried measuring, with every capacity below the need, exact and roomy.
template <class Out, class In, class Convert>
void ExpectConversion(Convert convert, const In* text, const std::vector<Out>& expected) {
    // Sizes are in bytes and include the terminator: three UTF-16 units need (3 + 1) * 2 = 8.
    const uint32_t need = static_cast<uint32_t>((expected.size() + 1) * sizeof(Out));
    uint32_t size = 12345;
    ASSERT_EQ(BLS_OK, convert(nullptr, &size, text));
    EXPECT_EQ(need, size);
    // Goes up byte by byte, so wide output also meets odd capacities. With 7 of 8 bytes the three
    // units fit but the terminator doesn't, and the call must still report 8.
    for (uint32_t capacity = 0; capacity < need; ++capacity) {
        SCOPED_TRACE(capacity);
        Guarded<Out> out(need);
        size = capacity;
        EXPECT_EQ(BLS_BUFFER_TOO_SMALL, convert(out.data(), &size, text));
        EXPECT_EQ(need, size);
        // A failed conversion may leave part of the text below the capacity; only the bytes from
        // there on must be intact.
        EXPECT_TRUE(out.UntouchedFrom(capacity));
    }
    for (uint32_t capacity : {need, need + 1, need + 64}) {
        SCOPED_TRACE(capacity);
        Guarded<Out> out(need + 64);
        size = capacity;
        ASSERT_EQ(BLS_OK, convert(out.data(), &size, text));
        // The size must come back as the bytes used, not as the larger capacity passed in.
        EXPECT_EQ(need, size);
        EXPECT_EQ(expected, std::vector<Out>(out.data(), out.data() + expected.size()));
        // `expected` holds no terminator, so that unit is checked on its own.
        EXPECT_EQ(Out{0}, out.data()[expected.size()]);
        EXPECT_TRUE(out.UntouchedFrom(need));
    }
}

TEST(TextUtf8ToWide, ConvertsMeasuresAndNeverWritesPastTheCapacity) {
    struct Case {
        const char* text;
        Units units;
    };
    // The mixed row takes 1 + 2 + 3 + 4 + 1 bytes and gives six units, so its size is 14 with the
    // terminator.
    const Case cases[] = {
        {"", {}},
        {"abc", {'a', 'b', 'c'}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", {'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 'z'}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        {"\xED\xA0\x80", {0xD800}}, // an encoded surrogate passes as one unit
        {"\xC0\x80x", {0, 'x'}},    // an overlong NUL is a unit, not the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        ExpectConversion<BLWChar>(BLUtf8ToWide, c.text, c.units);
    }
}

TEST(TextUtf8ToWide, RefusesUndecodableTextWithoutTouchingTheSize) {
    // The last three rows are sequences that BLUtf8ToCodePoint would decode; they fail here
    // because UTF-16 has no form for values above U+10FFFF.
    const char* cases[] = {
        "a\xC3",                    // cut by the terminator
        "\xE2\x82",                 //
        "ab\x80",                   // stray continuation byte
        "\xFE",                     //
        "\xF8\x88\x80\x80\x80",     // five bytes: above U+10FFFF
        "\xFD\xBF\xBF\xBF\xBF\xBF", // six bytes
        "\xF4\x90\x80\x80",         // U+110000
    };
    for (const char* text : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        // Measuring must find the fault too, or a caller would get a size for a text that then
        // fails to convert.
        for (bool measure : {true, false}) {
            BLWChar out[16];
            uint32_t size = sizeof(out);
            EXPECT_EQ(BLS_BAD_STATE, BLUtf8ToWide(measure ? nullptr : out, &size, text));
            EXPECT_EQ(sizeof(out), size);
        }
    }
    // A full buffer does not hide the fault: a retry with more room would fail the same way.
    uint32_t size = 2;
    BLWChar out[1];
    // There is room for 'a' only. The walk goes on past the full buffer and reaches 0xFF, so the
    // result is BLS_BAD_STATE and not BLS_BUFFER_TOO_SMALL.
    EXPECT_EQ(BLS_BAD_STATE, BLUtf8ToWide(out, &size, "abc\xFF"));
    EXPECT_EQ(BLS_INVALID_PARAM, BLUtf8ToWide(out, nullptr, "a"));
    EXPECT_EQ(BLS_INVALID_PARAM, BLUtf8ToWide(out, &size, nullptr));
}

TEST(TextWideToUtf8, ConvertsMeasuresAndNeverWritesPastTheCapacity) {
    struct Case {
        Units units;
        std::string bytes;
    };
    // In the fourth row the units take 2, 3, 1 and 3 bytes, which makes a size of 10 with the
    // terminator.
    const Case cases[] = {
        {{}, ""},
        {{'A', 'B'}, "AB"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xE9, 0x20AC, 'x', 0xFFFF},
         "\xC3\xA9\xE2\x82\xAC"
         "x\xEF\xBF\xBF"},
        {{0xDBFF, 0xDFFF, 0x7F}, "\xF4\x8F\xBF\xBF\x7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Units text = Terminated(c.units);
        ExpectConversion<char>(BLWideToUtf8, text.data(),
                               std::vector<char>(c.bytes.begin(), c.bytes.end()));
    }
}

TEST(TextWideToUtf8, RefusesLoneSurrogates) {
    // Where valid units come before the fault, output may already have been written when it is
    // found, yet the size must stay unchanged. In the last row the high surrogate meets the
    // terminator.
    const Units cases[] = {
        {0xDC00}, {'a', 0xDE00}, {0xD83D}, {0xD83D, 'a'}, {0xDE00, 0xD83D}, {'a', 'b', 0xDBFF},
    };
    for (const Units& units : cases) {
        SCOPED_TRACE(testing::PrintToString(units));
        const Units text = Terminated(units);
        for (bool measure : {true, false}) {
            char out[16];
            uint32_t size = sizeof(out);
            EXPECT_EQ(BLS_BAD_STATE, BLWideToUtf8(measure ? nullptr : out, &size, text.data()));
            EXPECT_EQ(sizeof(out), size);
        }
    }
    uint32_t size = 4;
    EXPECT_EQ(BLS_INVALID_PARAM, BLWideToUtf8(nullptr, nullptr, texttest::W(u"a")));
    EXPECT_EQ(BLS_INVALID_PARAM, BLWideToUtf8(nullptr, &size, nullptr));
}

TEST(TextUtf8ToWide, RoundTripsEveryScalarValue) {
    // Every Unicode scalar value through both conversions, in blocks of text.
    std::string utf8;
    // Starts at 1 because a zero byte would end the text early.
    for (int32_t codePoint = 1; codePoint <= 0x10FFFF; ++codePoint) {
        // Surrogates are not scalar values. U+D800 would enter the wide text as a lone unit, and
        // the conversion back would refuse it.
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            continue;
        }
        char bytes[6];
        // Set anew for each code point, since the call replaces the capacity with the number of
        // bytes written.
        uint32_t count = sizeof(bytes);
        ASSERT_EQ(BLS_OK, BLCodePointToUtf8(bytes, &count, codePoint));
        utf8.append(bytes, count);
    }
    uint32_t size = 0;
    ASSERT_EQ(BLS_OK, BLUtf8ToWide(nullptr, &size, utf8.c_str()));
    // The measured size is in bytes and includes the terminator, so half of it is the exact number
    // of units. The terminator must stay, as the conversion back stops at it.
    Units wide(size / 2);
    ASSERT_EQ(BLS_OK, BLUtf8ToWide(wide.data(), &size, utf8.c_str()));
    // Room for the original length plus a terminator, so a longer result would fail with
    // BLS_BUFFER_TOO_SMALL.
    std::string back(utf8.size() + 1, '\0');
    size = static_cast<uint32_t>(back.size());
    ASSERT_EQ(BLS_OK, BLWideToUtf8(back.data(), &size, wide.data()));
    // Drops the terminator, which `size` counts but `utf8` doesn't hold as part of its length.
    back.resize(size - 1);
    // Comparing inside EXPECT_TRUE keeps two strings of over four million bytes out of the failure
    // message.
    EXPECT_TRUE(back == utf8);
}

} // namespace
