// Hex renderings of byte arrays, their parsers, the hex dump and the UTF-16 escaper.
#include "brenlib/core/memory_seam.h"
#include "brenlib/text/tests/text_test_support.h"
#include "tests/support/fault_injection.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>

using texttest::W;

namespace {

using Bytes = std::vector<uint8_t>;

// Owns a block handed out by the toolkit.
template <class T> struct Owned {
    // Copying an Owned would free the same block twice, so each one stays where it was created.
    T* block;
    ~Owned() { BLMemFree(block); }
};

TEST(TextBytesToHex, RendersUpperCaseDigitPairs) {
    struct Case {
        Bytes bytes;
        const char* hex;
        const char* list;
    };
    const Case cases[] = {
        {{0x00}, "00", "0x00"},
        {{0x01, 0xAB, 0xFF}, "01ABFF", "0x01,0xAB,0xFF"},
        {{0x7F, 0x80, 0x0a}, "7F800A", "0x7F,0x80,0x0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const uint32_t n = static_cast<uint32_t>(c.bytes.size());
        // The count goes in as a number of bytes and comes out as the size of the text with its
        // terminator, so it has to be set again before the second rendering.
        uint32_t count = n;
        Owned<char> hex{BLBytesToHex(c.bytes.data(), &count)};
        ASSERT_NE(nullptr, hex.block);
        EXPECT_STREQ(c.hex, hex.block);
        // Two digits per byte and a terminator: 3 bytes give 7.
        EXPECT_EQ(2 * n + 1, count);
        count = n;
        Owned<char> list{BLBytesToHexList(c.bytes.data(), &count)};
        ASSERT_NE(nullptr, list.block);
        EXPECT_STREQ(c.list, list.block);
        // Four characters per byte, a comma between neighbours and a terminator make 4n + (n - 1)
        // + 1 = 5n, so 3 bytes give 15. The list parser relies on this multiple of 5.
        EXPECT_EQ(5 * n, count);
        EXPECT_EQ(strlen(list.block) + 1, count);
    }
    const uint8_t byte = 1;
    uint32_t zero = 0;
    uint32_t one = 1;
    // Both renderings share one signature, so the refusals of a null array, a null count and a
    // count of 0 are checked in one loop.
    for (auto render : {BLBytesToHex, BLBytesToHexList}) {
        EXPECT_EQ(nullptr, render(nullptr, &one));
        EXPECT_EQ(nullptr, render(&byte, nullptr));
        EXPECT_EQ(nullptr, render(&byte, &zero));
    }
}

// A decoded byte array, or nothing for a refused text; *size must be 0 when refused.
std::optional<Bytes> Decode(uint8_t* (*decode)(const char*, uint32_t*), const char* text,
                            uint32_t size) {
    // The by-value parameter doubles as the in and out size: the decoder reads the text size from
    // it and leaves the number of bytes there.
    Owned<uint8_t> bytes{decode(text, &size)};
    if (bytes.block == nullptr) {
        EXPECT_EQ(0u, size);
        return std::nullopt;
    }
    // The bytes are copied into the result before the destructor of Owned frees the block. An
    // accepted text without values has a block and size 0, and so gives an empty array rather than
    // nothing.
    return Bytes(bytes.block, bytes.block + size);
}

constexpr uint32_t kTextSize = UINT32_MAX; // in the tables: strlen + 1, as callers pass it

// An empty optional means that the text is refused, while Bytes{} means that it is accepted and
// holds no values; the two must not be mixed up in a row.
struct DecodeCase {
    const char* text;
    uint32_t size;
    std::optional<Bytes> bytes;
};

void ExpectDecodes(uint8_t* (*decode)(const char*, uint32_t*), const DecodeCase& c) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" size " << c.size);
    // An exact-size copy, so that the sanitizer sees any read past the text.
    const size_t length = strlen(c.text);
    // The terminator is copied too, because the decoders may stop at it even when the size given
    // is larger.
    std::vector<char> text(c.text, c.text + length + 1);
    // A row's own size is passed on as it stands, so that it can disagree with the text.
    const uint32_t size = c.size == kTextSize ? static_cast<uint32_t>(length + 1) : c.size;
    EXPECT_EQ(c.bytes, Decode(decode, text.data(), size));
}

TEST(TextHexToBytes, ReadsPairsAsTheHexConversionDoes) {
    // The text is cut into pairs at fixed places and each pair is read by itself: "0g12" is "0g"
    // and "12", giving 0x00 and 0x12, while "12g012" stops at "g0". The size counts a terminator,
    // so 3 covers one pair.
    const DecodeCase cases[] = {
        {"01ABff", kTextSize, Bytes{0x01, 0xAB, 0xFF}},
        {"1", kTextSize, Bytes{0x01}}, // a lone last character is a byte of its own
        {"123", kTextSize, Bytes{0x12, 0x03}},
        {"", kTextSize, Bytes{}},
        {" 1+2", kTextSize, Bytes{0x01, 0x02}}, // white space and a sign are read as "%x" reads
        {"0g12", kTextSize, Bytes{0x00, 0x12}}, // the digit before a non-digit counts
        {"0x", kTextSize, Bytes{0x00}},
        {"12g012", kTextSize, Bytes{0x12}}, // a pair without a digit ends the text
        {"12  34", kTextSize, Bytes{0x12}},
        {"-1", kTextSize, std::nullopt}, // wraps above 255
        {"01-1", kTextSize, std::nullopt},
        {"010203", 3, Bytes{0x01}}, // never read past the size given
        {"010203", 0, Bytes{}},
        {"01", 40, Bytes{0x01}}, // nor past the terminator
    };
    for (const DecodeCase& c : cases) {
        ExpectDecodes(BLHexToBytes, c);
    }
    uint32_t size = 3;
    EXPECT_EQ(nullptr, BLHexToBytes(nullptr, &size));
    EXPECT_EQ(nullptr, BLHexToBytes("01", nullptr));
}

TEST(TextHexListToBytes, ReadsCommaSeparatedValuesWithinTheReservation) {
    // The size must be a multiple of 5, and a fifth of it is the number of values there is room
    // for. "0x01,0x02" has size 10 and room for two; "1,2,3,4,5" has the same size but five values
    // and is refused.
    const DecodeCase cases[] = {
        {"0x01,0x02", kTextSize, Bytes{0x01, 0x02}},
        {"0x1F,1f, 1F,,,", kTextSize, Bytes{31, 31, 31}}, // empty pieces are skipped
        {"0xFF", kTextSize, Bytes{0xFF}},
        {",,,,", kTextSize, Bytes{}},
        {"0x01,zzzz,0x03", kTextSize, Bytes{0x01}}, // a piece that does not parse ends the list
        {"0x01", 10, Bytes{0x01}},                  // the terminator ends the text
        {"0x1,0x2", kTextSize, std::nullopt},       // size 8: no multiple of 5
        {"0x100,0x1", kTextSize, std::nullopt},     // above 255
        {"-0x01,0x2", kTextSize, std::nullopt},     // wraps above 255
        {"0x000000000000001,1", kTextSize, Bytes{0x01, 0x01}},
        {"0xFFFFFFFFFFFFFFFFF", 20, std::nullopt}, // saturates, never wraps into range
        // More values than the size reserves room for: refused rather than overrun.
        {"1,2,3,4,5", kTextSize, std::nullopt},
        {"1,2,3", 5, std::nullopt},
        {"0x01,0x02,0x03", 10, Bytes{0x01, 0x02}}, // a size shorter than the text cuts it
        {"", 0, std::nullopt},
        {"", kTextSize, std::nullopt},
    };
    for (const DecodeCase& c : cases) {
        ExpectDecodes(BLHexListToBytes, c);
    }
    uint32_t size = 5;
    EXPECT_EQ(nullptr, BLHexListToBytes(nullptr, &size));
    EXPECT_EQ(nullptr, BLHexListToBytes("0x01", nullptr));
}

TEST(TextHexListToBytes, ReadsBackEveryRenderedByte) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) {
        // The array holds every byte value once, from 255 down to 0.
        all[i] = static_cast<uint8_t>(255 - i);
    }
    uint32_t count = 256;
    Owned<char> list{BLBytesToHexList(all.data(), &count)};
    // The size left by the rendering goes straight to the parser, 1280 for the list and 513 for
    // the digits below, so the two sides must agree on counting the terminator.
    EXPECT_EQ(all, Decode(BLHexListToBytes, list.block, count));
    count = 256;
    Owned<char> hex{BLBytesToHex(all.data(), &count)};
    EXPECT_EQ(all, Decode(BLHexToBytes, hex.block, count));
}

std::string Dump(const Bytes& bytes, uint32_t base) {
    TextBuffer buffer;
    // One byte holds just the terminator, so any dump that is not empty has to grow the buffer.
    BLTextBufferInit(&buffer, 1);
    EXPECT_EQ(BLS_OK, BLHexDump(&buffer, bytes.data(), static_cast<uint32_t>(bytes.size()), base));
    // Built from the length rather than up to a zero, so a stray zero inside the dump would show
    // in the comparison.
    std::string text(buffer.data, buffer.length);
    BLTextBufferFree(&buffer);
    return text;
}

// Each byte equals its index, which makes the expected dump easy to read; from 256 on the values
// would start again at 0.
Bytes Counting(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

TEST(TextHexDump, LaysOutSeventyNineColumnsPerSixteenBytes) {
    // A line is 12 columns of address, 47 of hex, 3 spaces, 16 characters and a space, 79 in all
    // before the line end. A short last line pads both the hex and the character field.
    EXPECT_EQ("0x00001000: 00 01 02 03:04 05 06 07:08 09 0A 0B:0C 0D 0E 0F   ................ \r\n"
              "0x00001010: 10                                                .                \r\n",
              Dump(Counting(17), 0x1000));
    const std::string letters = "ABCDEFGHIJKLMNOPQR";
    EXPECT_EQ("0x00000000: 41 42 43 44:45 46 47 48:49 4A 4B 4C:4D 4E 4F 50   ABCDEFGHIJKLMNOP \r\n"
              "0x00000010: 51 52                                             QR               \r\n",
              Dump(Bytes(letters.begin(), letters.end()), 0));
}

TEST(TextHexDump, ShowsSpaceThroughLowerZAsThemselves) {
    // The row sits on both edges of the range: 0x1F and '{' (0x7B) lie just outside and become
    // dots, while 0x20 and 'z' (0x7A) are kept. '~' is printable but above 'z', so it is a dot
    // too.
    const Bytes bytes = {0x1F, 0x20, 'A', 'z', '{', '~', 0x7F, 0x80,
                         0xFF, '0',  0,   'a', 'Z', '!', '}',  '|'};
    const std::string line = Dump(bytes, 0);
    ASSERT_EQ(81u, line.size());
    // Column 62 is where the character field begins; the 19 characters from there are 16 bytes, a
    // space and the line end.
    EXPECT_EQ(". Az.....0.aZ!.. \r\n", line.substr(62));
}

TEST(TextHexDump, NumbersEveryLineAndKeepsTheWidth) {
    struct Case {
        size_t count;
        uint32_t base;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        {1, 0, {"0x00000000: "}},
        {16, 0xABCDEF00, {"0xABCDEF00: "}},
        {32, 0x10, {"0x00000010: ", "0x00000020: "}},
        {33, 0xFFFFFFF0, {"0xFFFFFFF0: ", "0x00000000: ", "0x00000010: "}}, // wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string dump = Dump(Counting(c.count), c.base);
        // Each line is 79 columns and a two-character line end, 81 in all. The size has to be
        // right before the loop, since substr throws when it starts past the end.
        ASSERT_EQ(81 * c.addresses.size(), dump.size());
        for (size_t line = 0; line < c.addresses.size(); ++line) {
            EXPECT_EQ(c.addresses[line], dump.substr(81 * line, 12));
            EXPECT_EQ("\r\n", dump.substr(81 * line + 79, 2));
        }
    }
    EXPECT_EQ("", Dump(Bytes{}, 0));
    TextBuffer buffer;
    BLTextBufferInit(&buffer, 4);
    // A null array is treated as nothing to dump even with a count of 5, whereas an unallocated
    // target below is a failure.
    EXPECT_EQ(BLS_OK, BLHexDump(&buffer, nullptr, 5, 0));
    EXPECT_EQ(0u, buffer.length);
    BLTextBufferFree(&buffer);
    const uint8_t byte = 0;
    TextBuffer unallocated = {};
    EXPECT_EQ(BLS_FAILED, BLHexDump(&unallocated, &byte, 1, 0));
}

TEST(TextHexDumpAlloc, ReturnsACopyOfTheDump) {
    const Bytes bytes = Counting(17);
    uint32_t count = 17;
    Owned<char> dump{BLHexDumpAlloc(bytes.data(), &count, 0x1000)};
    ASSERT_NE(nullptr, dump.block);
    EXPECT_EQ(Dump(bytes, 0x1000), dump.block);
    // Two lines of 81 characters and a terminator.
    EXPECT_EQ(163u, count);
    // No bytes still give a block, holding an empty text of size 1, so null is left to mean
    // failure. A null count is refused.
    count = 0;
    Owned<char> empty{BLHexDumpAlloc(bytes.data(), &count, 0)};
    ASSERT_NE(nullptr, empty.block);
    EXPECT_STREQ("", empty.block);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(nullptr, BLHexDumpAlloc(bytes.data(), nullptr, 0));
}

TEST(TextEscapeWide, EscapesControlsBackslashAndNonAscii) {
    struct Case {
        const char16_t* text;
        const char* escaped;
    };
    // Units from 0x20 to 0x7F stand for themselves, apart from the backslash. Tab, line feed and
    // carriage return have short forms, and the rest become four lower-case hex digits, so a
    // surrogate pair gives two escapes of six characters.
    const Case cases[] = {
        {u"\t\u00e9A", "\\t\\u00e9A"},
        {u"a\nb\rc\\d", "a\\nb\\rc\\\\d"},
        {u" ~\x7F", " ~\x7F"},
        {u"\x01\x1F\x80\xFFFF", "\\u0001\\u001f\\u0080\\uffff"},
        {u"\U0001F600", "\\ud83d\\ude00"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        const uint32_t need = static_cast<uint32_t>(strlen(c.escaped) + 1);
        uint32_t size = 0;
        // Unlike the code-page conversions, a null output with too small a size is an error,
        // though the need is still stored. The next call depends on this: it passes that stored
        // need back in.
        EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLEscapeWide(nullptr, &size, W(c.text)));
        EXPECT_EQ(need, size);
        EXPECT_EQ(BLS_OK, BLEscapeWide(nullptr, &size, W(c.text))); // room enough: a measurement
        texttest::Guarded<char> out(need + 4);
        size = need - 1;
        EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLEscapeWide(out.data(), &size, W(c.text)));
        EXPECT_EQ(need, size);
        // A size that is one byte short leaves the output untouched, with no partial text.
        EXPECT_TRUE(out.UntouchedFrom(0));
        // Exactly enough room and four bytes to spare must give the same result, with nothing
        // written behind the terminator.
        for (uint32_t capacity : {need, need + 4}) {
            size = capacity;
            ASSERT_EQ(BLS_OK, BLEscapeWide(out.data(), &size, W(c.text)));
            EXPECT_EQ(need, size);
            EXPECT_STREQ(c.escaped, out.data());
            EXPECT_TRUE(out.UntouchedFrom(need));
        }
        // Without a size there is no limit to check against, so the array must hold the longest
        // row: four escapes and a terminator, 25 bytes.
        char roomy[64];
        EXPECT_EQ(BLS_OK, BLEscapeWide(roomy, nullptr, W(c.text)));
        EXPECT_STREQ(c.escaped, roomy);
    }
    uint32_t size = 8;
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLEscapeWide(nullptr, &size, nullptr));
}

TEST(TextEscapeWide, GrowsPastItsScratchSize) {
    const std::u16string text(3000, u'\u00e9');
    uint32_t size = 0;
    // The status is not looked at here because a size of 0 reports too little room; only the
    // stored need matters, 3000 escapes of 6 characters and a terminator.
    BLEscapeWide(nullptr, &size, W(text.c_str()));
    ASSERT_EQ(18001u, size);
    std::string out(size, 'x');
    ASSERT_EQ(BLS_OK, BLEscapeWide(out.data(), &size, W(text.c_str())));
    EXPECT_EQ("\\u00e9\\u00e9", out.substr(0, 12));
    // The escapes take up 18000 characters, so the last one starts at 17994, in front of the
    // terminator.
    EXPECT_EQ("\\u00e9", out.substr(17994, 6));
}

// Every allocating rendering under every allocation failure: null or a failing status, and no
// leak.
TEST(TextRenderings, ReportEveryAllocationFailure) {
    const Bytes bytes = Counting(40);
    const std::u16string longText(1100, u'\u00e9'); // 6600 escaped bytes: outgrows the scratch
    std::vector<char> escaped(7000);
    // Shared by the steps and the clean-up below: a step leaves its block here, and the clean-up
    // frees it.
    void* made = nullptr;
    struct Step {
        const char* name;
        std::function<bool()> run;
    };
    // Records the block even when it is null, so that a failed run does not leave an older pointer
    // behind.
    auto keep = [&](void* block) {
        made = block;
        return block != nullptr;
    };
    const Step steps[] = {
        {"hex",
         [&] {
             // The count is local to the run because the call overwrites it, and a repeated run
             // has to start from 40 again.
             uint32_t n = 40;
             return keep(BLBytesToHex(bytes.data(), &n));
         }},
        {"list",
         [&] {
             uint32_t n = 40;
             return keep(BLBytesToHexList(bytes.data(), &n));
         }},
        {"fromhex",
         [&] {
             uint32_t n = 5;
             return keep(BLHexToBytes("0102", &n));
         }},
        {"fromlist",
         [&] {
             uint32_t n = 10;
             return keep(BLHexListToBytes("0x01,0x02", &n));
         }},
        {"dumpalloc",
         [&] {
             uint32_t n = 40;
             return keep(BLHexDumpAlloc(bytes.data(), &n, 0));
         }},
        {"dup", [&] { return keep(BLStrDup("text")); }},
        {"duplen",
         [&] {
             // The 99 is only a marker: success replaces it by the size of "text" with its
             // terminator, 5, and failure by 0.
             uint32_t n = 99;
             const bool ok = keep(BLStrDupLen("text", &n));
             EXPECT_EQ(ok ? 5u : 0u, n);
             return ok;
         }},
        {"escape",
         [&] {
             uint32_t n = static_cast<uint32_t>(escaped.size());
             // The output belongs to the test and is large enough for the 6601 bytes needed, so a
             // failure can only come from the function's own memory. It has to answer BLS_FAILED
             // and not ask for a larger buffer.
             const BLStatus status = BLEscapeWide(escaped.data(), &n, W(longText.c_str()));
             EXPECT_TRUE(status == BLS_OK || status == BLS_FAILED) << status;
             return status == BLS_OK;
         }},
        {"dump",
         [&] {
             TextBuffer buffer;
             // Init is itself one of the allocations made to fail, so a null here is a reported
             // failure and leaves nothing to free.
             if (BLTextBufferInit(&buffer, 1) == nullptr) {
                 return false;
             }
             const BLStatus status = BLHexDump(&buffer, bytes.data(), 40, 0);
             // Freed before the status is judged, so that a failed dump does not leak the buffer
             // either.
             BLTextBufferFree(&buffer);
             return status == BLS_OK;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        bltest::ForEachAllocationFailure(step.run, [&] {
            BLMemFree(made);
            // The escape and dump steps record no block, so without this reset the clean-up after
            // them could free an earlier one again.
            made = nullptr;
        });
    }
}

} // namespace
