// Text to double against its peers, subjects interleaved in one process: BLTextToValue and the
// library's own strtod against glibc's strtod (goal: no slower) and std::from_chars (goal: within
// 2x), on the %.17g text of random doubles, on short readings, on 800-digit expansions and on
// exact halfway points between doubles (the texts that need the exact path).
// Exits non-zero when a goal is missed.
#include "brenlib/convert/blconvert.h"
#include "brenlib/convert/convert_internal.h"
#include "tests/support/bench_compare.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kTexts = 1024; // a power of two, to wrap the index cheaply

double RandomFinite(std::mt19937_64& random) {
    for (;;) {
        const uint64_t bits = random();
        if (((bits >> 52) & 0x7FF) != 0x7FF) {
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
    }
}

struct TextSet {
    const char* label;
    std::vector<std::string> texts;
};

TextSet Printed(const char* label, const char* format, bool readings) {
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> range(0.0, 1e6);
    TextSet set{label, {}};
    std::vector<char> buffer(1200);
    for (size_t i = 0; i < kTexts; ++i) {
        const double value = readings ? range(random) : RandomFinite(random);
        std::snprintf(buffer.data(), buffer.size(), format, value);
        set.texts.emplace_back(buffer.data());
    }
    return set;
}

// Exact halfway points between neighbouring doubles, which only the exact path settles: the
// long double between a random double and the next one up holds the point exactly.
TextSet Halfway() {
    std::mt19937_64 random(32);
    TextSet set{"halfway between doubles", {}};
    std::vector<char> buffer(1200);
    while (set.texts.size() < kTexts) {
        const double value = std::fabs(RandomFinite(random));
        if (value == DBL_MAX) {
            continue;
        }
        const long double halfway =
            (static_cast<long double>(value) + std::nextafter(value, INFINITY)) / 2;
        std::snprintf(buffer.data(), buffer.size(), "%.800Lg", halfway);
        set.texts.emplace_back(buffer.data());
    }
    return set;
}

class Cursor {
public:
    explicit Cursor(const TextSet& set) : set_(set) {}
    const std::string& Next() { return set_.texts[index_++ & (kTexts - 1)]; }

private:
    const TextSet& set_;
    size_t index_ = 0;
};

void CompareSet(bltest::Comparisons* table, const TextSet& set) {
    Cursor ours(set);
    Cursor theirs(set);
    auto typed = [&] {
        double value = 0;
        uint32_t size = sizeof value;
        bltest::KeepValue(BLTextToValue(ours.Next().c_str(), &value, &size, BLT_DOUBLE));
        bltest::KeepValue(value);
    };
    auto own = [&] { bltest::KeepValue(blconvert::ReadDouble(ours.Next().c_str(), nullptr)); };
    auto glibc = [&] { bltest::KeepValue(std::strtod(theirs.Next().c_str(), nullptr)); };
    auto fromChars = [&] {
        const std::string& text = theirs.Next();
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        bltest::KeepValue(value);
    };
    char name[96];
    std::snprintf(name, sizeof name, "%s: BLTextToValue vs glibc strtod", set.label);
    table->Run(name, typed, glibc, 1.0);
    std::snprintf(name, sizeof name, "%s: BLTextToValue vs std::from_chars", set.label);
    table->Run(name, typed, fromChars, 2.0);
    std::snprintf(name, sizeof name, "%s: own strtod vs glibc strtod", set.label);
    table->Run(name, own, glibc, 1.0);
    std::snprintf(name, sizeof name, "%s: own strtod vs std::from_chars", set.label);
    table->Run(name, own, fromChars, 2.0);
}

} // namespace

int main() {
    const TextSet sets[] = {
        Printed("%.17g of random bits", "%.17g", false),
        Printed("%.3f of 0 to 1e6", "%.3f", true),
        Printed("%.799e of random bits", "%.799e", false),
        Halfway(),
    };
    bltest::Comparisons table;
    bltest::Comparisons::PrintHeader();
    for (const TextSet& set : sets) {
        CompareSet(&table, set);
    }
    return table.ExitCode();
}
