// Calls on a real file of 100 key lines under Wine: a read of the last key and a write that
// rewrites the file (temporary file, forced to the disk, two renames).
#include <windows.h>

#include <string>

#include "brenlib/ini/blini.h"
#include "tests/support/timing.h"

int main() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string path =
        std::string(temp) + "ini_bench_" + std::to_string(GetCurrentProcessId()) + ".ini";
    for (int k = 0; k < 100; ++k) {
        const std::string key = "key" + std::to_string(k);
        BLIniWrite("s", key.c_str(), "some value", 11, path.c_str(), 1);
    }
    char out[32];
    const bltest::Timing read = bltest::Measure(
        [&] {
            uint32_t size = sizeof out;
            BLIniRead("s", "key99", out, &size, nullptr, 0, path.c_str(), 1);
        },
        0.05, 1);
    const bltest::Timing write =
        bltest::Measure([&] { BLIniWrite("s", "key50", "other", 6, path.c_str(), 1); }, 0.05, 1);
    bltest::Report("BLIniRead, last of 100 keys", read);
    bltest::Report("BLIniWrite, replace in 100 keys", write);
    DeleteFileA(path.c_str());
    return 0;
}
