// BLFormat with the support library started (so under the formatted-output lock, as inside
// tqvexa32.dll) against the system runtime's own _snprintf (Wine's msvcrt under Wine) on one mix
// of conversions; goal: no slower. The mix is what the library's callers print: integers in the
// conversions' forms, a string, fixed and exponent floating point, and a padded record line.
#include "brenlib/brenlib.h"
#include "tests/support/bench_compare.h"

#include <windows.h>

#include <cstdio>

namespace {

using SnprintfFunction = int(__cdecl*)(char*, size_t, const char*, ...);

// One pass over the mix; answers the characters written, so that nothing is optimised away.
template <class Print> int FormatMix(Print print) {
    char buffer[128];
    int total = 0;
    total += print(buffer, sizeof buffer, "%ld", -1234567);
    total += print(buffer, sizeof buffer, "%lu", 4000000000u);
    total += print(buffer, sizeof buffer, "%#lx", 0xDEADBEEFu);
    total += print(buffer, sizeof buffer, "%s", "service started");
    total += print(buffer, sizeof buffer, "%.3f", 3.14159265358979);
    total += print(buffer, sizeof buffer, "%-8s|%5d|%08.3f", "fan", 42, 2.5);
    total += print(buffer, sizeof buffer, "%e", 6.02214076e23);
    total += print(buffer, sizeof buffer, "%g", 0.000123456);
    return total;
}

} // namespace

int main() {
    if (BLStartup() != 1) {
        std::puts("the support library did not start");
        return 1;
    }
    HMODULE runtime = LoadLibraryW(L"msvcrt.dll");
    const auto system = reinterpret_cast<SnprintfFunction>(
        reinterpret_cast<void*>(GetProcAddress(runtime, "_snprintf")));
    if (system == nullptr) {
        std::puts("msvcrt.dll has no _snprintf");
        return 1;
    }
    bltest::Comparisons table;
    table.PrintHeader();
    table.Run(
        "BLFormat (started) vs msvcrt _snprintf, 8-format mix",
        [] {
            bltest::KeepValue(FormatMix([](char* b, uint32_t n, const char* f, auto... a) {
                return BLFormat(b, n, f, a...);
            }));
        },
        [system] {
            bltest::KeepValue(FormatMix([system](char* b, size_t n, const char* f, auto... a) {
                return system(b, n, f, a...);
            }));
        },
        1.0);
    FreeLibrary(runtime);
    BLShutdown();
    return table.ExitCode();
}
