// The engine against the C library's snprintf (glibc rounds correctly from the exact binary
// value): random doubles through e, E, f, g and G, random integers through d, i, u, o, x and X,
// all with random flags, widths and precisions, byte for byte.
//
// Where the engine differs from the C library on purpose, the test does not skip the case but
// asks the C library for the engine's answer:
//   1. "l" and "ll" read 32 bits and "L" changes nothing: the C library gets the format without
//      them ("h" is the same in both and is kept).
//   2. D, U and O are d, u and o: the C library gets the lower-case letter.
//   3. Negative zero prints without "-": the C library formats +0.0 instead.
//   4. Infinities and NaNs print "Inf", "-Inf" and "NaN" (never "-NaN") and take zeros under "0";
//      they are not drawn here, the conversion table checks them.
//   5. %p ignores "+" and " " and prints "0x0" for null; %s and %c take zeros under "0": those
//      flags and null pointers are not drawn here, the conversion table checks them.
//   6. glibc's %#g loses its trailing zeros when rounding carries into a new leading digit
//      (%#g of 999999.9 gives "1.e+06" where C requires "1.00000e+06"): for %#g and %#G the C
//      library gets the equivalent %#e or %#f, chosen by the exponent of its own rounding.
#include "brenlib/fmt/blformat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

using Random = std::mt19937_64;

uint32_t Below(Random& random, uint32_t limit) {
    return static_cast<uint32_t>(random() % limit);
}

// A format for the engine and the same request in the C library's terms.
struct FormatPair {
    std::string ours;
    std::string theirs;
    void Add(const std::string& both) {
        ours += both;
        theirs += both;
    }
};

void AddFlags(Random& random, const char* allowed, FormatPair* format) {
    const size_t count = std::strlen(allowed);
    for (uint32_t n = Below(random, 4); n > 0; --n) {
        format->Add(std::string(1, allowed[Below(random, static_cast<uint32_t>(count))]));
    }
}

void AddWidthAndPrecision(Random& random, int32_t precision, FormatPair* format) {
    if (Below(random, 2) == 0) {
        format->Add(std::to_string(1 + Below(random, 60)));
    }
    if (precision >= 0) {
        format->Add("." + std::to_string(precision));
    }
}

// A random precision from 0 to 40, or none (-1).
int32_t RandomPrecision(Random& random) {
    return Below(random, 5) == 0 ? -1 : static_cast<int32_t>(Below(random, 41));
}

// The decimal exponent of value rounded to `significant` digits, as the C library rounds it.
int32_t RoundedExponent(double value, int32_t significant) {
    char text[1200]; // room for the longest precision drawn
    std::snprintf(text, sizeof text, "%.*e", significant - 1, value);
    return std::atoi(std::strchr(text, 'e') + 1);
}

// What %#g means, in terms of %#e and %#f (difference 6).
FormatPair AlternateG(const FormatPair& format, char conversion, int32_t precision, double value) {
    const int32_t significant = precision < 0 ? 6 : (precision == 0 ? 1 : precision);
    const int32_t exponent = value == 0 ? 0 : RoundedExponent(value, significant);
    std::string theirs = format.theirs.substr(0, format.theirs.size() - 1); // no conversion
    theirs = theirs.substr(0, theirs.find('.'));
    if (exponent < -4 || exponent >= significant) {
        theirs += "." + std::to_string(significant - 1) + (conversion == 'G' ? "E" : "e");
    } else {
        theirs += "." + std::to_string(significant - 1 - exponent) + "f";
    }
    return {format.ours, theirs};
}

FormatPair FloatFormat(Random& random, char conversion, int32_t precision, double value) {
    FormatPair format;
    format.Add("%");
    AddFlags(random, "#-+ 0", &format);
    AddWidthAndPrecision(random, precision, &format);
    const char* lengths[] = {"", "", "l", "L"};
    format.ours += lengths[Below(random, 4)];
    format.Add(std::string(1, conversion));
    const bool alternate = format.theirs.find('#') != std::string::npos;
    if (alternate && (conversion == 'g' || conversion == 'G')) {
        return AlternateG(format, conversion, precision, value);
    }
    return format;
}

char RandomFloatConversion(Random& random) {
    return "eEfgG"[Below(random, 5)];
}

// Counts the failures and stops the test after a few, so one fault does not flood the log.
class Comparer {
public:
    template <class Ours, class Theirs>
    void Expect(const FormatPair& format, Ours ours, Theirs theirs) {
        char mine[4096];
        char reference[4096];
        const int32_t stored = BLFormat(mine, sizeof mine, format.ours.c_str(), ours);
        const int expected =
            std::snprintf(reference, sizeof reference, format.theirs.c_str(), theirs);
        if (stored != expected || std::strcmp(mine, reference) != 0) {
            ++failures_;
            ADD_FAILURE() << "format \"" << format.ours << "\": engine \"" << mine
                          << "\", C library \"" << reference << "\"";
        }
        ++compared_;
    }
    bool Stop() const { return failures_ >= 10; }
    uint64_t Compared() const { return compared_; }

private:
    int failures_ = 0;
    uint64_t compared_ = 0;
};

void CompareDouble(Comparer* comparer, Random& random, char conversion, int32_t precision,
                   double value) {
    const FormatPair format = FloatFormat(random, conversion, precision, value);
    const double theirs = value == 0 ? 0.0 : value; // difference 3
    comparer->Expect(format, value, theirs);
}

double FromBits(uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool IsFinite(uint64_t bits) {
    return ((bits >> 52) & 0x7FF) != 0x7FF;
}

// A random bit pattern that is finite (difference 4).
double RandomFinite(Random& random) {
    for (;;) {
        const uint64_t bits = random();
        if (IsFinite(bits)) {
            return FromBits(bits);
        }
    }
}

TEST(FormatDifferentialTest, RandomBitPatterns) {
    Random random(1);
    Comparer comparer;
    while (comparer.Compared() < 500000 && !comparer.Stop()) {
        const double value = RandomFinite(random);
        const char conversion = RandomFloatConversion(random);
        CompareDouble(&comparer, random, conversion, RandomPrecision(random), value);
    }
}

TEST(FormatDifferentialTest, SubnormalsAndExtremes) {
    Random random(2);
    Comparer comparer;
    const uint64_t extremes[] = {0x0000000000000000u, 0x8000000000000000u, 0x0000000000000001u,
                                 0x000FFFFFFFFFFFFFu, 0x0010000000000000u, 0x7FEFFFFFFFFFFFFFu,
                                 0xFFEFFFFFFFFFFFFFu, 0x3FF0000000000000u, 0x3FEFFFFFFFFFFFFFu};
    for (const uint64_t bits : extremes) {
        for (int i = 0; i < 200; ++i) {
            const char conversion = RandomFloatConversion(random);
            CompareDouble(&comparer, random, conversion, RandomPrecision(random), FromBits(bits));
        }
    }
    while (comparer.Compared() < 100000 && !comparer.Stop()) {
        const uint64_t sign = random() & 0x8000000000000000u;
        const uint64_t fraction = random() >> (12 + Below(random, 52));
        const char conversion = RandomFloatConversion(random);
        CompareDouble(&comparer, random, conversion, RandomPrecision(random),
                      FromBits(sign | fraction));
    }
}

// Long expansions, where the exact method makes every digit: up to 800 significant digits and
// up to 1100 places after the point (past the last digit of every double's expansion).
TEST(FormatDifferentialTest, LongExpansions) {
    Random random(7);
    Comparer comparer;
    while (comparer.Compared() < 20000 && !comparer.Stop()) {
        const double value = RandomFinite(random);
        const char conversion = "efg"[Below(random, 3)];
        const uint32_t limit = conversion == 'f' ? 1101 : 801;
        CompareDouble(&comparer, random, conversion, static_cast<int32_t>(Below(random, limit)),
                      value);
    }
}

TEST(FormatDifferentialTest, NearPowersOfTen) {
    Random random(3);
    Comparer comparer;
    for (int exponent = -323; exponent <= 308 && !comparer.Stop(); ++exponent) {
        const double power = std::strtod(("1e" + std::to_string(exponent)).c_str(), nullptr);
        double below = power;
        double above = power;
        double values[7] = {power};
        for (int step = 1; step <= 3; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, HUGE_VAL);
            values[2 * step - 1] = below;
            values[2 * step] = above;
        }
        for (const double value : values) {
            for (int i = 0; i < 40; ++i) {
                const char conversion = RandomFloatConversion(random);
                const double signedValue = Below(random, 2) == 0 ? value : -value;
                CompareDouble(&comparer, random, conversion, RandomPrecision(random), signedValue);
            }
        }
    }
}

// Significant decimal digits of a * 5^j, the digits of a / 2^j.
int32_t SignificantDigits(uint64_t a, int32_t j) {
    __extension__ typedef unsigned __int128 Wide;
    Wide value = a;
    for (int32_t i = 0; i < j; ++i) {
        value *= 5;
    }
    while (value % 10 == 0) {
        value /= 10;
    }
    int32_t digits = 0;
    for (; value != 0; value /= 10) {
        ++digits;
    }
    return digits;
}

// a / 2^j has exactly j digits after the point (a odd), so rounding it one digit short is an
// exact tie; its neighbours one unit away are the nearest non-ties.
TEST(FormatDifferentialTest, NearTies) {
    Random random(4);
    Comparer comparer;
    while (comparer.Compared() < 250000 && !comparer.Stop()) {
        const uint64_t a = (random() >> 40) | 1;
        const int32_t j = 1 + static_cast<int32_t>(Below(random, 30));
        double value = std::ldexp(static_cast<double>(a), -j);
        const uint32_t neighbour = Below(random, 4);
        if (neighbour == 1) {
            value = std::nextafter(value, 0.0);
        } else if (neighbour == 2) {
            value = std::nextafter(value, HUGE_VAL);
        }
        const char conversion = RandomFloatConversion(random);
        const int32_t digits = SignificantDigits(a, j);
        int32_t precision = j - 1;
        if (conversion == 'e' || conversion == 'E') {
            precision = digits - 2;
        } else if (conversion == 'g' || conversion == 'G') {
            precision = digits - 1;
        }
        precision += static_cast<int32_t>(Below(random, 5) == 0 ? Below(random, 3) : 1) - 1;
        if (precision < 0 || precision > 40) {
            continue;
        }
        CompareDouble(&comparer, random, conversion, precision,
                      Below(random, 2) == 0 ? value : -value);
    }
}

uint32_t RandomInteger(Random& random) {
    switch (Below(random, 3)) {
    case 0:
        return static_cast<uint32_t>(random());
    case 1:
        return static_cast<uint32_t>(static_cast<int32_t>(Below(random, 2001)) - 1000);
    default:
        return (uint32_t{1} << Below(random, 32)) + Below(random, 3) - 1;
    }
}

// e-style text and f-style text of whole numbers go straight into the buffer when the room
// allows: at every buffer size around that limit the text and its terminator must be the C
// library's, cut at the same place, and nothing may be written past the size (the room after
// the terminator may serve as scratch).
TEST(FormatDifferentialTest, DirectTextAtEveryBufferSize) {
    const char* formats[] = {"%e",   "%.0e", "%#.0e", "%+.17e", "% .5E", "ab%.16ecd", "%e%e",
                             "%.3f", "%.0f", "%#.0f", "%.17f",  "%.18f", "%+.20f",    "ab%fcd"};
    const double values[] = {0.0,       1.5,    2.5,     -1e-300,     -9.9999995e-300,
                             0x1p-1074, 0x1p53, -0x1p60, 999999.5e10, 1.7976931348623157e308};
    for (const char* format : formats) {
        for (const double value : values) {
            char reference[400];
            const int full = std::snprintf(reference, sizeof reference, format, value, value);
            for (uint32_t size = 0; size <= static_cast<uint32_t>(full) + 340; ++size) {
                char mine[800];
                char theirs[800];
                std::memset(mine, '#', sizeof mine);
                std::memset(theirs, '#', sizeof theirs);
                const int32_t stored = BLFormat(mine, size, format, value, value);
                std::snprintf(theirs, size, format, value, value);
                const int32_t expected = size == 0 ? 0 : std::min<int32_t>(full, size - 1);
                EXPECT_EQ(expected, stored) << format << " size " << size;
                const size_t compared = size == 0 ? 0 : static_cast<size_t>(stored) + 1;
                EXPECT_EQ(0, std::memcmp(mine, theirs, compared)) << format << " size " << size;
                EXPECT_EQ('#', mine[size]) << format << " wrote past size " << size;
            }
        }
    }
}

FormatPair IntegerFormat(Random& random) {
    FormatPair format;
    format.Add("%");
    AddFlags(random, "#-+ 0", &format);
    AddWidthAndPrecision(random, RandomPrecision(random), &format);
    switch (Below(random, 6)) {
    case 0:
        format.Add("h");
        break;
    case 1:
        format.ours += "l";
        break; // difference 1
    case 2:
        format.ours += "ll";
        break;
    default:
        break;
    }
    const char conversion = "diuoxX"[Below(random, 6)];
    const bool capital = (conversion == 'd' || conversion == 'u' || conversion == 'o') &&
                         Below(random, 8) == 0; // difference 2
    format.ours += capital ? static_cast<char>(conversion - 'a' + 'A') : conversion;
    format.theirs += conversion;
    return format;
}

TEST(FormatDifferentialTest, Integers) {
    Random random(5);
    Comparer comparer;
    while (comparer.Compared() < 300000 && !comparer.Stop()) {
        const uint32_t value = RandomInteger(random);
        const FormatPair format = IntegerFormat(random);
        const char conversion = format.theirs.back();
        if (conversion == 'd' || conversion == 'i') {
            comparer.Expect(format, static_cast<int32_t>(value), static_cast<int32_t>(value));
        } else {
            comparer.Expect(format, value, value);
        }
    }
}

TEST(FormatDifferentialTest, PointersCharactersAndStrings) {
    Random random(6);
    Comparer comparer;
    const char* texts[] = {"", "a", "hello", "a longer piece of text"};
    while (comparer.Compared() < 50000 && !comparer.Stop()) {
        FormatPair format;
        format.Add("%");
        const uint32_t kind = Below(random, 3);
        AddFlags(random, kind == 0 ? "-0#" : "-", &format); // difference 5
        AddWidthAndPrecision(random, kind == 1 ? -1 : RandomPrecision(random), &format);
        format.Add(kind == 0 ? "p" : (kind == 1 ? "c" : "s"));
        if (kind == 0) {
            void* pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(random() >> 20) | 1);
            comparer.Expect(format, pointer, pointer);
        } else if (kind == 1) {
            const int32_t character = 32 + static_cast<int32_t>(Below(random, 95));
            comparer.Expect(format, character, character);
        } else {
            const char* text = texts[Below(random, 4)];
            comparer.Expect(format, text, text);
        }
    }
}

} // namespace
