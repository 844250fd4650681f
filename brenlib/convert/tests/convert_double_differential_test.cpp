// The floating-point reader against glibc's strtod, which rounds correctly: a million texts of
// the kinds that reach each path of the reader, every answer compared bit for bit and every
// stopping point compared too. The kinds: %.17g of random bit patterns; the same with 1 to 800
// significant digits; exact halfway points between neighbouring doubles (printed exactly from a
// long double, which holds them), a hair above them and cut below them; subnormals; texts near
// and past the overflow edge; and random digit strings with random points and exponents.
// A million texts take about 27 s under ASan and 3 s optimised.
#include "brenlib/convert/convert_internal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

using Random = std::mt19937_64;

constexpr int kTextsPerKind = 1000000 / 8; // eight kinds, a million texts

uint64_t BitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double FromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double RandomFinite(Random& random) {
    for (;;) {
        const double value = FromBits(random());
        if (std::isfinite(value)) {
            return value;
        }
    }
}

double RandomSubnormal(Random& random) {
    return FromBits((random() & ((uint64_t{1} << 52) - 1)) | (random() & (uint64_t{1} << 63)));
}

class Differential {
public:
    void Check(const std::string& text) {
        const char* ourEnd = nullptr;
        char* theirEnd = nullptr;
        const double ours = blconvert::ReadDouble(text.c_str(), &ourEnd);
        const double theirs = std::strtod(text.c_str(), &theirEnd);
        ++checked_;
        if (BitsOf(ours) == BitsOf(theirs) && ourEnd == theirEnd) {
            return;
        }
        if (++failures_ <= 10) {
            ADD_FAILURE() << text << ": read " << ours << " up to " << ourEnd - text.c_str()
                          << ", strtod " << theirs << " up to " << theirEnd - text.c_str();
        }
    }
    int Checked() const { return checked_; }

private:
    int checked_ = 0;
    int failures_ = 0;
};

std::string Printed(const char* format, int precision, double value) {
    char text[1200];
    std::snprintf(text, sizeof text, format, precision, value);
    return text;
}

// Halfway between value and the next double up (past DBL_MAX: half an ulp above it), exactly.
long double HalfwayAbove(double value) {
    const long double next = value == DBL_MAX ? static_cast<long double>(DBL_MAX) + 0x1p971L
                                              : std::nextafter(value, INFINITY);
    return (static_cast<long double>(value) + next) / 2;
}

// The exact decimal text of a long double that holds at most 800 significant digits.
std::string ExactText(long double value) {
    char text[1200];
    std::snprintf(text, sizeof text, "%.800Le", value);
    // Trailing zeros say nothing; dropping them keeps the exact halfway text as short as it is.
    char* exponent = std::strchr(text, 'e');
    char* last = exponent - 1;
    while (*last == '0') {
        --last;
    }
    return std::string(text, last + 1) + exponent;
}

void CheckHalfway(Random& random, double value, Differential* differential) {
    const std::string exact = ExactText(HalfwayAbove(std::fabs(value)));
    const size_t point = exact.find('e');
    differential->Check(exact);                                                   // a tie: to even
    differential->Check(exact.substr(0, point) + "000001" + exact.substr(point)); // just above
    const size_t cut = 1 + random() % point; // just below, or far below when cut early
    differential->Check(exact.substr(0, cut) + exact.substr(point));
}

std::string RandomDigits(Random& random, size_t count) {
    std::string digits;
    for (size_t i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + random() % 10);
    }
    return digits;
}

// Digits with a point somewhere (or none) and an exponent that puts the value anywhere from far
// below the least subnormal to far past the largest double.
std::string RandomDecimal(Random& random) {
    std::string text = RandomDigits(random, 1 + random() % 30);
    const size_t point = random() % (text.size() + 2);
    if (point <= text.size()) {
        text.insert(point, ".");
    }
    const int exponent = static_cast<int>(random() % 720) - 360;
    return (random() % 2 == 0 ? "-" : "") + text + "e" + std::to_string(exponent);
}

// Near the overflow edge: the leading digits of DBL_MAX or of the halfway point past it, with
// random digits after them, and plain values from 1e308 to 1e309.
std::string NearOverflow(Random& random) {
    static const std::string kMax = ExactText(DBL_MAX);
    static const std::string kHalfPast = ExactText(HalfwayAbove(DBL_MAX));
    const std::string& base = random() % 2 == 0 ? kMax : kHalfPast;
    const size_t keep = 2 + random() % 25;
    if (random() % 4 == 0) {
        return RandomDigits(random, 1) + "." + RandomDigits(random, 1 + random() % 20) + "e308";
    }
    return base.substr(0, keep) + RandomDigits(random, random() % 10) + "e308";
}

TEST(DoubleReaderDifferential, EqualsStrtodOnAMillionTexts) {
    Random random(20261225);
    Differential differential;
    for (int i = 0; i < kTextsPerKind; ++i) {
        differential.Check(Printed("%.*g", 17, RandomFinite(random)));
        const int digits = 1 + static_cast<int>(random() % 800);
        differential.Check(Printed("%.*e", digits - 1, RandomFinite(random)));
        differential.Check(
            Printed("%.*g", 1 + static_cast<int>(random() % 20), RandomSubnormal(random)));
        differential.Check(NearOverflow(random));
        differential.Check(RandomDecimal(random));
    }
    for (int i = 0; i < kTextsPerKind; ++i) {
        const double value = i % 8 == 0 ? RandomSubnormal(random) : RandomFinite(random);
        CheckHalfway(random, value, &differential);
    }
    EXPECT_EQ(8 * kTextsPerKind, differential.Checked());
}

} // namespace
