// Code-page conversions through the operating system. The test wrapper runs Wine under
// C.UTF-8, which makes the ANSI code page 1252.
#include "brenlib/text/tests/text_test_support.h"

#include <windows.h>

#include <cstring>
#include <string>

using texttest::Guarded;
using texttest::Units;
using texttest::W;

namespace {

using NarrowToWide = BLStatus (*)(BLWChar*, uint32_t*, const char*);
using WideToNarrow = BLStatus (*)(char*, uint32_t*, const BLWChar*);

// A row gives the same text in both encodings, without terminators, so that one table can drive
// both directions.
struct CodePageCase {
    const char* name;
    NarrowToWide toWide;
    WideToNarrow toNarrow;
    std::string narrow;
    Units wide;
};

class TextCodePage : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so under another ANSI code page the
        // tests are passed over rather than failed.
        if (GetACP() != 1252) {
            GTEST_SKIP() << "the ANSI rows are written for code page 1252, not " << GetACP();
        }
    }
};

// "café" and the euro sign in each code page; 0x82 is é in code page 437, 0x80 € in 1252.
const CodePageCase kCases[] = {
    {"ansi", BLAnsiToWide, BLWideToAnsi, "caf\xE9 \x80", {'c', 'a', 'f', 0xE9, ' ', 0x20AC}},
    {"oem", BLOemToWide, BLWideToOem, "caf\x82 \x9C", {'c', 'a', 'f', 0xE9, ' ', 0xA3}},
};

TEST_F(TextCodePage, ToWideConvertsMeasuresAndFailsWhenShort) {
    for (const CodePageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Sizes are in bytes and include the terminator: six units and a zero give 14.
        const uint32_t need = static_cast<uint32_t>((c.wide.size() + 1) * 2);
        Guarded<BLWChar> out(need);
        uint32_t size = 0;
        ASSERT_EQ(BLS_OK, c.toWide(out.data(), &size, c.narrow.c_str())); // zero size measures
        EXPECT_EQ(need, size);
        EXPECT_TRUE(out.UntouchedFrom(0));
        // Without an output the size on entry does not matter: 99 is replaced by the need just as
        // 0 was.
        size = 99;
        ASSERT_EQ(BLS_OK, c.toWide(nullptr, &size, c.narrow.c_str()));
        EXPECT_EQ(need, size);
        // One unit short, 12 bytes of 14. The call fails, and only the bytes beyond those 12 are
        // checked, which leaves open what may have been written before them.
        size = need - 2;
        EXPECT_EQ(BLS_FAILED, c.toWide(out.data(), &size, c.narrow.c_str()));
        EXPECT_TRUE(out.UntouchedFrom(need - 2));
        size = need;
        ASSERT_EQ(BLS_OK, c.toWide(out.data(), &size, c.narrow.c_str()));
        EXPECT_EQ(need, size);
        EXPECT_EQ(c.wide, texttest::UnitsOf(out.data()));
        EXPECT_TRUE(out.UntouchedFrom(need));
        // An empty source is one terminator unit.
        size = 8;
        ASSERT_EQ(BLS_OK, c.toWide(out.data(), &size, ""));
        EXPECT_EQ(2u, size);
        EXPECT_EQ(0, out.data()[0]);
        size = 1; // room for no unit: measured, nothing written
        Guarded<BLWChar> tiny(1);
        ASSERT_EQ(BLS_OK, c.toWide(tiny.data(), &size, ""));
        EXPECT_EQ(2u, size);
        EXPECT_TRUE(tiny.UntouchedFrom(0));
    }
}

TEST_F(TextCodePage, ToNarrowConvertsMeasuresAndFailsWhenShort) {
    for (const CodePageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Units wide = texttest::Terminated(c.wide);
        // These code pages use one byte for a character, so six characters and a terminator need 7
        // bytes.
        const uint32_t need = static_cast<uint32_t>(c.narrow.size() + 1);
        Guarded<char> out(need);
        uint32_t size = 0;
        ASSERT_EQ(BLS_OK, c.toNarrow(out.data(), &size, wide.data()));
        EXPECT_EQ(need, size);
        EXPECT_TRUE(out.UntouchedFrom(0));
        size = need - 1;
        EXPECT_EQ(BLS_FAILED, c.toNarrow(out.data(), &size, wide.data()));
        EXPECT_TRUE(out.UntouchedFrom(need - 1));
        size = need;
        ASSERT_EQ(BLS_OK, c.toNarrow(out.data(), &size, wide.data()));
        EXPECT_EQ(need, size);
        EXPECT_EQ(c.narrow, std::string(out.data()));
        size = 8;
        ASSERT_EQ(BLS_OK, c.toNarrow(out.data(), &size, W(u"")));
        // An empty text still has its terminator, so the size is 1.
        EXPECT_EQ(1u, size);
        EXPECT_EQ(0, out.data()[0]);
    }
}

TEST_F(TextCodePage, ANullOutMeasuresForOemAndFailsForAnsi) {
    const BLWChar* text = W(u"abc");
    // Three characters and a terminator measure 4. The size is set again before each call because
    // a measuring call overwrites it.
    uint32_t size = 16;
    EXPECT_EQ(BLS_OK, BLWideToOem(nullptr, &size, text));
    EXPECT_EQ(4u, size);
    size = 16;
    // With a non-zero size the ANSI conversion needs a real output and fails on null; it measures
    // when the size is 0. The OEM conversion above measures with the same 16.
    EXPECT_EQ(BLS_FAILED, BLWideToAnsi(nullptr, &size, text));
    size = 0;
    EXPECT_EQ(BLS_OK, BLWideToAnsi(nullptr, &size, text));
    EXPECT_EQ(4u, size);
}

TEST_F(TextCodePage, UnmappableUnitsBecomeTheSystemDefaultCharacter) {
    char out[8];
    uint32_t size = sizeof(out);
    // U+4E00 has no place in code page 1252. The conversion still succeeds and puts '?' in its
    // stead.
    ASSERT_EQ(BLS_OK, BLWideToAnsi(out, &size, W(u"a\u4E00")));
    EXPECT_STREQ("a?", out);
    uint32_t wideSize = 4;
    // A null source or a null size is refused with a failing status, not taken as a request to
    // measure.
    EXPECT_EQ(BLS_FAILED, BLAnsiToWide(nullptr, &wideSize, nullptr));
    EXPECT_EQ(BLS_FAILED, BLOemToWide(nullptr, nullptr, "a"));
    EXPECT_EQ(BLS_FAILED, BLWideToOem(out, nullptr, W(u"a")));
}

} // namespace
