// The digit generator against its peers, subjects interleaved in one process: %.17g, %e and %.3f
// of random doubles against {fmt} (goal: no slower) and std::to_chars (goal: within 1.3x), and
// the long exact expansions %.40f of 2/3 and %.1074f of the least subnormal against glibc's
// snprintf (goal: no slower). Exits non-zero when a goal is missed.
#include "brenlib/fmt/blformat.h"
#include "tests/support/bench_compare.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr size_t kValues = 4096; // a power of two, to wrap the index cheaply

// Random bit patterns, every finite exponent alike.
std::vector<double> RandomBitPatterns() {
    std::mt19937_64 random(22);
    std::vector<double> made;
    while (made.size() < kValues) {
        const uint64_t bits = random();
        if (((bits >> 52) & 0x7FF) != 0x7FF) {
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            made.push_back(value);
        }
    }
    return made;
}

// Random values of the size that %.3f prints in reports: up to a million, three decimals matter.
std::vector<double> RandomReadings() {
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> range(0.0, 1e6);
    std::vector<double> made(kValues);
    for (double& value : made) {
        value = range(random);
    }
    return made;
}

struct Request {
    const char* printf;             // the format BLFormat and snprintf get
    fmt::format_string<double> fmt; // the same request for {fmt}
    std::chars_format form;         // and for std::to_chars
    int precision;
};

// One formatting of the next value per call; the text is kept so that the work is not dropped.
class Cursor {
public:
    explicit Cursor(const std::vector<double>& values) : values_(values) {}
    double Next() { return values_[index_++ & (kValues - 1)]; }
    char* Buffer() { return buffer_; }
    size_t Size() const { return sizeof buffer_; }

private:
    const std::vector<double>& values_;
    size_t index_ = 0;
    char buffer_[1200];
};

void CompareRandom(bltest::Comparisons* table, const char* label, const std::vector<double>& values,
                   const Request& request) {
    Cursor ours(values);
    Cursor theirs(values);
    auto blformat = [&] {
        bltest::KeepValue(BLFormat(ours.Buffer(), static_cast<uint32_t>(ours.Size()),
                                   request.printf, ours.Next()));
    };
    auto withFmt = [&] {
        const auto result =
            fmt::format_to_n(theirs.Buffer(), theirs.Size() - 1, request.fmt, theirs.Next());
        *result.out = '\0';
        bltest::KeepValue(result.size);
    };
    auto withToChars = [&] {
        const auto result = std::to_chars(theirs.Buffer(), theirs.Buffer() + theirs.Size() - 1,
                                          theirs.Next(), request.form, request.precision);
        *result.ptr = '\0';
        bltest::KeepValue(result.ptr);
    };
    char name[96];
    std::snprintf(name, sizeof name, "%s %s: BLFormat vs {fmt}", request.printf, label);
    table->Run(name, blformat, withFmt, 1.0);
    std::snprintf(name, sizeof name, "%s %s: BLFormat vs std::to_chars", request.printf, label);
    table->Run(name, blformat, withToChars, 1.3);
}

void CompareLongExpansion(bltest::Comparisons* table, const char* name, const char* format,
                          double value) {
    char ours[1200];
    char theirs[1200];
    auto blformat = [&] { bltest::KeepValue(BLFormat(ours, sizeof ours, format, value)); };
    auto glibc = [&] { bltest::KeepValue(std::snprintf(theirs, sizeof theirs, format, value)); };
    table->Run(name, blformat, glibc, 1.0);
}

} // namespace

int main() {
    const std::vector<double> patterns = RandomBitPatterns();
    const std::vector<double> readings = RandomReadings();
    bltest::Comparisons table;
    bltest::Comparisons::PrintHeader();
    CompareRandom(&table, "random bits", patterns,
                  {"%.17g", "{:.17g}", std::chars_format::general, 17});
    CompareRandom(&table, "random bits", patterns,
                  {"%e", "{:e}", std::chars_format::scientific, 6});
    CompareRandom(&table, "random bits", patterns, {"%.3f", "{:.3f}", std::chars_format::fixed, 3});
    CompareRandom(&table, "0 to 1e6", readings, {"%.3f", "{:.3f}", std::chars_format::fixed, 3});
    CompareLongExpansion(&table, "%.40f of 2/3: BLFormat vs glibc snprintf", "%.40f", 2.0 / 3.0);
    CompareLongExpansion(&table, "%.1074f of 2^-1074: BLFormat vs glibc snprintf", "%.1074f",
                         0x1p-1074);
    return table.ExitCode();
}
