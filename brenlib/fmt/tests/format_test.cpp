// BLFormat and BLFormatV: single conversions, flags, width and precision, the sink's limits and
// truncation flag, %S, %n and the engine's allocations.
#include "brenlib/core/memory_seam.h"
#include "brenlib/fmt/blformat.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// text holds exactly the stored bytes rather than the bytes up to the first zero, so a zero
// written into the middle of the output stays visible to the checks.
struct Result {
    std::string text;
    int32_t stored;
    uint32_t truncated;
};

// Bridges a plain argument list to the va_list that BLFormatV takes, since BLFormat has no
// parameter for the truncation flag. The default promotions apply on the way: a char arrives as an
// int and a float as a double.
int32_t FormatInto(char* buffer, uint32_t size, uint32_t* truncated, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t stored = BLFormatV(buffer, size, truncated, format, args);
    va_end(args);
    return stored;
}

// Formats into a roomy buffer through BLFormatV; the flag starts at 7 to show it is reset.
template <class... Args> Result FormatWithFlag(const char* format, Args... args) {
    char buffer[4096];
    uint32_t truncated = 7;
    const int32_t stored = FormatInto(buffer, sizeof buffer, &truncated, format, args...);
    // A negative count is clamped to 0 before the cast; as a size_t it would become a huge length
    // and the string would be built from bytes far outside the buffer.
    return {std::string(buffer, static_cast<size_t>(stored > 0 ? stored : 0)), stored, truncated};
}

// The common path for tests that expect complete output. It fails if the flag was set or not reset
// from 7, and the strlen comparison fails if a zero byte lies inside the stored text.
template <class... Args> std::string Format(const char* format, Args... args) {
    const Result result = FormatWithFlag(format, args...);
    EXPECT_EQ(0u, result.truncated) << format;
    EXPECT_EQ(result.text.size(), std::strlen(result.text.c_str())) << format;
    return result.text;
}

// A table has one argument type because the value travels through a variadic call, where it must
// have the type that the conversion reads: int32_t, double or a pointer.
template <class Arg> struct Case {
    const char* format;
    Arg argument;
    const char* expected;
};

// Arg and N are deduced from the array, so a new row needs no count updated. Format returns a
// std::string, which makes the comparison one of contents, not of pointers.
template <class Arg, size_t N> void ExpectAll(const Case<Arg> (&cases)[N]) {
    for (const Case<Arg>& row : cases) {
        EXPECT_EQ(row.expected, Format(row.format, row.argument)) << row.format;
    }
}

TEST(FormatConversionTest, Integers) {
    // The unsigned conversions read the same 32 bits, so -1 prints as 4294967295. With h the low
    // 16 bits count: 0x18000 leaves 0x8000, which %hi shows as -32768. A precision switches the 0
    // flag off, so %08.3d of 5 is five blanks and 005, while %#08x of 255 spends two of its eight
    // places on 0x and fills six with digits.
    const Case<int32_t> cases[] = {
        {"%d", 0, "0"},
        {"%d", -2147483647 - 1, "-2147483648"},
        {"%i", 2147483647, "2147483647"},
        {"%D", -3, "-3"},
        {"%ld", -7, "-7"},
        {"%lld", 9, "9"}, // "ll" reads 32 bits like "l"
        {"%u", -1, "4294967295"},
        {"%U", 3, "3"},
        {"%o", -1, "37777777777"},
        {"%O", 8, "10"},
        {"%x", static_cast<int32_t>(0xDEADBEEF), "deadbeef"},
        {"%X", static_cast<int32_t>(0xDEADBEEF), "DEADBEEF"},
        {"%#x", 0, "0"},
        {"%#x", 255, "0xff"},
        {"%#X", 255, "0XFF"},
        {"%#o", 8, "010"},
        {"%#o", 0, "0"},
        {"%#.0o", 0, "0"},
        {"%#.3o", 8, "010"},
        {"%#.5o", 8, "00010"},
        {"%08.3d", 5, "     005"},
        {"%.0d", 0, ""},
        {"%5.0d", 0, "     "},
        {"%+.0d", 0, "+"},
        {"%.0x", 0, ""},
        {"%#5.0x", 0, "     "},
        {"%+d", 5, "+5"},
        {"% d", 5, " 5"},
        {"%+ d", 5, "+5"},
        {"% d", -5, "-5"},
        {"%+u", 5, "5"},
        {"% x", 5, "5"},
        {"%hd", 65535, "-1"},
        {"%hi", 0x18000, "-32768"},
        {"%hu", 65536, "0"},
        {"%hx", 0x12345, "2345"},
        {"%5d", 42, "   42"},
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%-05d|", 7, "7    |"},
        {"%0-5d|", 7, "7    |"},
        {"%5-d|", 7, "7    |"},
        {"%05.1d", 7, "    7"},
        {"%2d", 12345, "12345"},
        {"%#08x", 255, "0x0000ff"},
        {"%+06d", 42, "+00042"},
        // The precision counts digits alone: sign and prefix come before its zeros.
        {"%.3d", -5, "-005"},
        {"%+.3d", 5, "+005"},
        {"%08.3d", -5, "    -005"},
        {"%-+7.3d|", 5, "+005   |"},
        {"%#.3x", 5, "0x005"},
        {"%#8.3X", 5, "   0X005"},
        // Any order, and overflowing digits.
        {"%.2 5d", 7, "   07"},
        {"%l-4hd|", 65535, "-1  |"},
        {"%.99999999999d", 5, "5"},
        {"%99999999999d", 5, "5"},
        {"%c", 0x141, "A"},
        {"%5c", 'x', "    x"},
        {"%-3c|", 'x', "x  |"},
        {"%+c", 'x', "x"},
        {"%03c", 'x', "00x"},
    };
    ExpectAll(cases);
}

TEST(FormatConversionTest, FloatingPoint) {
    // Rounding works on the exact binary value, with true ties going to the even digit: 2.5 gives
    // 2, 3.5 gives 4, and %.0e of 9.5 carries into 1e+01. %g turns to exponent form once the
    // exponent reaches the precision, so 100000 stays plain and 1000000 becomes 1e+06. A value
    // that merely rounds to zero keeps its sign, as -0.04 shows with -0.0, unlike negative zero
    // itself.
    const Case<double> cases[] = {
        {"%5.1f", 3.14159, "  3.1"},
        {"%.0f", 2.5, "2"},
        {"%.0f", 3.5, "4"},
        {"%.0f", 0.5, "0"},
        {"%.0f", 1.5, "2"},
        {"%.3f", 0.0005, "0.001"},
        {"%.2f", 0.125, "0.12"},
        {"%.2f", 0.375, "0.38"},
        {"%.1f", 0.35, "0.3"},   // the double is slightly below 0.35
        {"%.2f", 9.995, "9.99"}, // and this one below 9.995
        {"%.1f", 9.96, "10.0"},
        {"%.1f", -0.04, "-0.0"},
        {"%f", 1e-7, "0.000000"},
        {"%f", 123.456, "123.456000"},
        {"%.60f", 0.1, "0.100000000000000005551115123125782702118158340454101562500000"},
        {"%.3Lf", 1.0, "1.000"},
        {"%lf", 1.5, "1.500000"},
        {"%#.0f", 3.0, "3."},
        {"%+08.2f", -1.005, "-0001.00"},
        {"%+06.1f", 2.25, "+002.2"},
        {"%-8.2f|", 1.5, "1.50    |"},
        {"% .1f", 1.0, " 1.0"},
        {"%e", 1.0, "1.000000e+00"},
        {"%.2E", 12345.678, "1.23E+04"},
        {"%e", 1e100, "1.000000e+100"},
        {"%.3e", 1e-10, "1.000e-10"},
        {"%.0e", 9.5, "1e+01"},
        {"%.0e", 8.5, "8e+00"},
        {"%.1e", 9.96, "1.0e+01"},
        {"%#.0e", 3.0, "3.e+00"},
        {"%.3e", 4.9406564584124654e-324, "4.941e-324"},
        {"%.20e", 4.9406564584124654e-324, "4.94065645841246544177e-324"},
        {"%12.3e", -0.00012345, "  -1.234e-04"},
        {"%g", 100000.0, "100000"},
        {"%g", 1000000.0, "1e+06"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 0.00001, "1e-05"},
        {"%g", 123456789.0, "1.23457e+08"},
        {"%g", 0.5, "0.5"},
        {"%G", 1.5e-7, "1.5E-07"},
        {"%#g", 1.0, "1.00000"},
        {"%#g", 1e-5, "1.00000e-05"},
        {"%#.3g", 100.0, "100."},
        {"%.3g", 100.0, "100"},
        {"%.3g", 1000.0, "1e+03"},
        {"%.16g", 0.1, "0.1"},
        {"%.17g", 0.1, "0.10000000000000001"},
        {"%.17g", 1e23, "9.9999999999999992e+22"},
        {"%.0g", 5.0, "5"}, // a %g precision of 0 counts as 1
        {"%.0G", 0.000012345, "1E-05"},
        {"%.0g", 25.0, "2e+01"},
        // Zero: no "-" for negative zero.
        {"%f", -0.0, "0.000000"},
        {"%e", -0.0, "0.000000e+00"},
        {"%+g", -0.0, "+0"},
        {"%g", 0.0, "0"},
        {"%#g", 0.0, "0.00000"},
        {"%#.3g", 0.0, "0.00"},
        {"%.0f", 0.0, "0"},
        // Infinities and NaNs: the engine's words, padded like numbers.
        {"%f", kInf, "Inf"},
        {"%f", -kInf, "-Inf"},
        {"%f", kNaN, "NaN"},
        {"%f", -kNaN, "NaN"},
        {"%5f", kInf, "  Inf"},
        {"%E", kInf, "Inf"},
        {"%G", kNaN, "NaN"},
        {"%.2e", -kInf, "-Inf"},
        {"%05f", kInf, "00Inf"},
        {"%+06g", kInf, "+00Inf"},
        {"%+f", kNaN, "+NaN"},
        {"% f", -kNaN, " NaN"},
        {"%-6f|", -kInf, "-Inf  |"},
    };
    ExpectAll(cases);
}

TEST(FormatConversionTest, StringsPointersAndOthers) {
    // A null string is replaced by a word that then obeys the precision like ordinary text, hence
    // "(nu" for %.3s. The 0 flag pads strings with zeros too.
    const Case<const char*> strings[] = {
        {"%s", "abc", "abc"},      {"%s", nullptr, "(null)"},
        {"%.3s", nullptr, "(nu"},  {"%.3s", "abcdef", "abc"},
        {"%.0s", "ab", ""},        {"%5s", "ab", "   ab"},
        {"%-5s|", "ab", "ab   |"}, {"%05s", "ab", "000ab"},
        {"%+s", "ab", "ab"},       {"%s", "", ""},
    };
    ExpectAll(strings);

    // %p keeps its prefix even for null, whereas %#x of 0 prints a bare 0. Zeros asked for by the
    // flag go between prefix and digits: %08p of 0x1F is 0x and six digits, 00001f.
    const Case<void*> pointers[] = {
        {"%p", nullptr, "0x0"},
        {"%p", reinterpret_cast<void*>(0x1234), "0x1234"},
        {"%p", reinterpret_cast<void*>(0xDEADBEEF), "0xdeadbeef"},
        {"%10p", reinterpret_cast<void*>(0xABC), "     0xabc"},
        {"%-8p|", reinterpret_cast<void*>(0xABC), "0xabc   |"},
        {"%08p", reinterpret_cast<void*>(0x1F), "0x00001f"},
        {"%+p", reinterpret_cast<void*>(0x1F), "0x1f"},
        {"%.4p", reinterpret_cast<void*>(0x1F), "0x001f"},
    };
    ExpectAll(pointers);

    struct Plain {
        const char* format;
        const char* expected;
    };
    // These formats are passed without arguments, so none of them may make the engine fetch one.
    // An unknown letter prints as itself and still obeys the width, while a conversion cut off by
    // the end of the format prints nothing.
    const Plain plain[] = {
        {"%y", "y"},       {"%%", "%"},
        {"%5%", "    %"},  {"%-3y|", "y  |"},
        {"%+y", "y"},      {"abc%", "abc"},
        {"abc%-5", "abc"}, {"abc%.", "abc"},
        {"", ""},          {"plain text", "plain text"},
    };
    for (const Plain& row : plain) {
        EXPECT_EQ(row.expected, Format(row.format)) << row.format;
    }
}

TEST(FormatConversionTest, StarWidthAndPrecision) {
    // A negative star width means left adjustment in a field of its magnitude, so -5 acts like
    // %-5d.
    EXPECT_EQ("7    |", Format("%*d|", -5, 7));
    EXPECT_EQ("    7", Format("%*d", 5, 7));
    EXPECT_EQ("3.14", Format("%.*f", 2, 3.14159));
    // A negative star precision counts as not given, which brings back the default of six
    // decimals.
    EXPECT_EQ("3.141590", Format("%.*f", -1, 3.14159));
    EXPECT_EQ("  3.1", Format("%*.*f", 5, 1, 3.14159));
    // This width has no positive counterpart in 32 bits, so negating it cannot yield a usable
    // field.
    EXPECT_EQ("7|", Format("%*d|", -2147483647 - 1, 7)); // no width, but left-adjusted
    // Mixed types in one call show that each conversion takes exactly its own argument; reading
    // one with the wrong size would spoil those after it.
    EXPECT_EQ("a 1 b c", Format("%c %d %s %s", 'a', 1, "b", "c"));
}

TEST(FormatConversionTest, StringNeedNotBeTerminatedWithinThePrecision) {
    // There is no zero after the third byte, so the engine must stop by count. Measuring the
    // string first and applying the precision afterwards would read outside the array.
    const char unterminated[3] = {'x', 'y', 'z'};
    EXPECT_EQ("xyz", Format("%.3s", unterminated));
    EXPECT_EQ("xy", Format("%.2s", unterminated));
}

// ---- The sink --------------------------------------------------------------------------------

struct Sized {
    // The size handed to the engine, terminator included: a size of 10 leaves room for nine
    // characters.
    uint32_t size;
    const char* stored;
    uint32_t truncated;
};

// Runs one conversion with a chosen size inside a larger buffer filled with '#'. The byte at index
// size must still be '#' afterwards, so size has to stay below 80. For a size above 0 there must
// be a terminator directly after the stored characters.
template <class Argument> Result FormatSized(uint32_t size, const char* format, Argument argument) {
    char buffer[80]; // room beyond the largest size tried, to see a write past it
    std::memset(buffer, '#', sizeof buffer);
    uint32_t truncated = 7;
    const int32_t stored = FormatInto(buffer, size, &truncated, format, argument);
    EXPECT_EQ('#', buffer[size]) << "wrote past the buffer";
    if (size > 0) {
        EXPECT_EQ('\0', buffer[stored]) << "not terminated";
    } else {
        EXPECT_EQ('#', buffer[0]) << "size 0 stores nothing";
    }
    return {std::string(buffer, static_cast<size_t>(stored)), stored, truncated};
}

TEST(FormatSinkTest, RoomyExactAndOneShort) {
    // Ten characters need a size of 11, the smallest that leaves the flag clear. Size 1 has room
    // for the terminator alone and size 0 not even for that, yet both still report the cut.
    const Sized rows[] = {
        {64, "abcdefghij", 0},
        {11, "abcdefghij", 0},
        {10, "abcdefghi", 1},
        {8, "abcdefg", 1},
        {2, "a", 1},
        {1, "", 1},
        {0, "", 1},
    };
    for (const Sized& row : rows) {
        const Result result = FormatSized(row.size, "%s", "abcdefghij");
        EXPECT_EQ(row.stored, result.text) << "size " << row.size;
        EXPECT_EQ(static_cast<int32_t>(std::strlen(row.stored)), result.stored);
        EXPECT_EQ(row.truncated, result.truncated) << "size " << row.size;
    }
}

// Numbers that fit are written straight into the buffer, the others piece by piece: at every
// size around the text's length the result is the same cut of the same text.
TEST(FormatSinkTest, FloatsAreCutAlikeAtEverySize) {
    const struct {
        const char* format;
        double value;
    } cases[] = {{"%e", -1.25e-300}, {"%.17g", 0.1}, {"%f", 123456.5}, {"%.3f", -0.0005},
                 {"%g", 1e-5},       {"%#.0f", 2.5}, {"%+E", 6.02e23}, {"%.20f", 1.0 / 3}};
    for (const auto& c : cases) {
        // 79 is the largest size that leaves the guard byte at index 79 inside the 80-byte buffer.
        const Result full = FormatSized(79, c.format, c.value);
        // The full text is the reference for the cuts below, so a truncated one ends the test
        // here.
        ASSERT_EQ(0u, full.truncated) << c.format;
        // The range runs past the exact fit: %e of -1.25e-300 gives 14 characters, so size 14
        // keeps 13 and sets the flag, size 15 keeps them all, and size 16 has a byte to spare.
        for (uint32_t size = 0; size <= full.text.size() + 2; ++size) {
            const Result cut = FormatSized(size, c.format, c.value);
            // Size 0 is handled apart because size - 1 would wrap to 4294967295, and the minimum
            // would then claim the whole text.
            const size_t kept = size == 0 ? 0 : std::min<size_t>(size - 1, full.text.size());
            EXPECT_EQ(full.text.substr(0, kept), cut.text) << c.format << " size " << size;
            EXPECT_EQ(kept < full.text.size() ? 1u : 0u, cut.truncated)
                << c.format << " size " << size;
        }
    }
}

TEST(FormatSinkTest, CutsInsidePaddingAndLiteralText) {
    // Size 4 stores three characters, so the cut falls in the eight leading blanks, then in the
    // trailing ones, then inside the inserted string.
    EXPECT_EQ("   ", FormatSized(4, "%10s", "ab").text);
    EXPECT_EQ("ab ", FormatSized(4, "%-10s", "ab").text);
    EXPECT_EQ("x a", FormatSized(4, "x %s yz", "ab").text);
}

TEST(FormatSinkTest, BlFormatReturnsTheCountWithoutAFlag) {
    char buffer[8];
    // The result is the number of characters stored, not the length the full text would have had
    // as with C's snprintf: 7 here, not 10.
    EXPECT_EQ(7, BLFormat(buffer, sizeof buffer, "%s", "abcdefghij"));
    EXPECT_STREQ("abcdefg", buffer);
    EXPECT_EQ(3, BLFormat(buffer, sizeof buffer, "abc%"));
    EXPECT_STREQ("abc", buffer);
}

// Without a buffer the size still limits the count, with one place kept for the terminator. Size 3
// therefore counts two of the five digits and sets the flag, and size 0 counts none.
TEST(FormatSinkTest, NullBufferCountsWhatWouldBeStored) {
    uint32_t truncated = 7;
    EXPECT_EQ(5, BLFormat(nullptr, 100, "%d", 12345));
    EXPECT_EQ(2, FormatInto(nullptr, 3, &truncated, "%d", 12345));
    EXPECT_EQ(1u, truncated);
    EXPECT_EQ(0, BLFormat(nullptr, 0, "%d", 12345));
}

TEST(FormatSinkTest, NullFormatPrintsNothing) {
    // The old contents show that a null format still writes the terminator.
    char buffer[4] = "xyz";
    EXPECT_EQ(0, BLFormat(buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("", buffer);
}

TEST(FormatSinkTest, SizeBeyondTheSignedRangeStillStores) {
    char buffer[16];
    // As a signed number this size would be -1. It also exceeds the real buffer, so the engine may
    // touch nothing beyond the text and its terminator.
    EXPECT_EQ(3, BLFormat(buffer, 0xFFFFFFFFu, "%s", "abc"));
    EXPECT_STREQ("abc", buffer);
}

TEST(FormatSinkTest, HugeWidthsAndPrecisionsAreCutQuickly) {
    char buffer[16];
    int32_t total = 0;
    // The format ends in %n, so total shows the length the text would have had, while the return
    // value shows the 15 characters that fit.
    EXPECT_EQ(15, BLFormat(buffer, sizeof buffer, "%2000000000d%n", 5, &total));
    EXPECT_EQ(std::string(15, ' '), buffer);
    EXPECT_EQ(2000000000, total);
    EXPECT_EQ(15, BLFormat(buffer, sizeof buffer, "%.2000000000f%n", 1.0, &total));
    EXPECT_STREQ("1.0000000000000", buffer);
    // One digit, the point and 2000000000 decimals make 2000000002.
    EXPECT_EQ(2000000002, total);
    // The total saturates instead of wrapping.
    BLFormat(buffer, sizeof buffer, "%2000000000d%2000000000d%n", 1, 2, &total);
    // The two widths add up to 4000000000, above the int32_t maximum of 2147483647.
    EXPECT_EQ(INT32_MAX, total);
}

// ---- %n --------------------------------------------------------------------------------------

TEST(FormatCountTest, StoresTheTotalIncludingDroppedCharacters) {
    char buffer[4];
    int32_t total = -1;
    uint32_t truncated = 0;
    // The buffer is full after three characters, but the format is still worked through to its
    // end, so %n is reached and stores 10.
    const int32_t stored = FormatInto(buffer, sizeof buffer, &truncated, "abcdefghij%n", &total);
    EXPECT_EQ(3, stored);
    EXPECT_STREQ("abc", buffer);
    EXPECT_EQ(10, total);
    EXPECT_EQ(1u, truncated);
}

TEST(FormatCountTest, CountsWidthsAndStoresSixteenBitsWithH) {
    char buffer[64];
    int32_t total = -1;
    // %n sees what comes before it, the five characters of %5d. The padded "x " that follows
    // brings the returned count to 7.
    EXPECT_EQ(7, BLFormat(buffer, sizeof buffer, "%5d%n%-2s", 1, &total, "x"));
    EXPECT_EQ(5, total);
    // The second word is a guard: a 32-bit store through %hn would overwrite 0xBBBB.
    uint16_t words[2] = {0xAAAA, 0xBBBB};
    BLFormat(buffer, sizeof buffer, "abc%hn", &words[0]);
    EXPECT_EQ(3, words[0]);
    EXPECT_EQ(0xBBBB, words[1]);
    // A null target is skipped and the text after it still appears.
    EXPECT_EQ(3, BLFormat(buffer, sizeof buffer, "ab%nc", static_cast<int32_t*>(nullptr)));
    EXPECT_STREQ("abc", buffer);
}

// ---- %S --------------------------------------------------------------------------------------

const BLWChar kWide[] = {'h', 0xE9, 'l', 0xD83D, 0xDE00, 0}; // "hél😀"

TEST(FormatWideTest, ConvertsUtf16ToUtf8) {
    // 0xE9 becomes the two bytes C3 A9, and the surrogate pair D83D DE00 joins into one character
    // of four bytes, F0 9F 98 80.
    EXPECT_EQ("h\xC3\xA9l\xF0\x9F\x98\x80", Format("%S", kWide));
    EXPECT_EQ("h\xC3", Format("%.2S", kWide)); // at most precision bytes of the UTF-8 text
    // The width counts bytes as well: three bytes of text in a field of five get two blanks,
    // although they show as two characters.
    EXPECT_EQ("  h\xC3\xA9", Format("%5.3S", kWide));
    EXPECT_EQ("(null)", Format("%S", static_cast<const BLWChar*>(nullptr)));
    EXPECT_EQ("(n", Format("%.2S", static_cast<const BLWChar*>(nullptr)));
    const BLWChar empty[] = {0};
    EXPECT_EQ("[]", Format("[%S]", empty));
}

TEST(FormatWideTest, InvalidTextEndsTheOutput) {
    // 0xDC00 is the second half of a surrogate pair with no first half before it, so the text is
    // not valid UTF-16.
    const BLWChar lone[] = {'a', 0xDC00, 'b', 0};
    const Result result = FormatWithFlag("ab%Scd%d", lone, 5);
    // Not even the valid 'a' ahead of the bad unit is stored, and the rest of the format is
    // dropped. The flag stays 0 because the buffer had room.
    EXPECT_EQ("ab", result.text);
    EXPECT_EQ(2, result.stored);
    EXPECT_EQ(0u, result.truncated);
}

TEST(FormatWideTest, NoMemoryEndsTheOutputAndLeaksNothing) {
    char buffer[64];
    bltest::ForEachAllocationFailure(
        [&] {
            const int32_t stored = BLFormat(buffer, sizeof buffer, "x%Sy", kWide);
            // When the conversion gets no memory, the text before %S remains, terminated, and the
            // y after it is not printed.
            if (stored == 1) {
                EXPECT_STREQ("x", buffer);
            }
            // Reports success once the complete text came out: x, the eight UTF-8 bytes of kWide,
            // and y.
            return std::strcmp(buffer, "xh\xC3\xA9l\xF0\x9F\x98\x80y") == 0;
        },
        [] {});
}

// ---- Allocation ------------------------------------------------------------------------------

TEST(FormatAllocationTest, OrdinaryConversionsAllocateNothing) {
    char buffer[2048];
    BLMemResetCount();
    // The live count is taken before the call, so blocks held elsewhere in the process do not
    // disturb the comparison.
    const int32_t live = BLMemLiveBlocks();
    // The values are extremes, where an engine would be most tempted to allocate: the smallest
    // denormal with 40 decimals, and the largest double under %f with 309 digits before the point.
    // %S is left out because it can fail for lack of memory.
    BLFormat(buffer, sizeof buffer, "%d %5u %#x %o %c %s %p %.40e %.17g %f %.30f %g %%", -1, 2u, 3u,
             4u, 'c', "str", static_cast<void*>(buffer), 4.9406564584124654e-324,
             1.7976931348623157e308, 1.7976931348623157e308, 1e-300, 0.1);
    EXPECT_EQ(0u, BLMemAllocCount());
    EXPECT_EQ(live, BLMemLiveBlocks());
}

} // namespace
