// Calls on a real file of 100 key lines under Wine, beside Wine's own profile functions on a copy
// of the same file: a read of the last key, and a write that replaces a key. The service's write
// pays for what makes it survive a crash (the whole file to a new copy, forced to the disk, two
// renames, the lock and the repair step) where Wine's writes in place; the goals say how much
// slower that may be.
#include <windows.h>

#include <string>

#include "brenlib/ini/blini.h"
#include "tests/support/bench_compare.h"

namespace {

// Goals: the read takes the named lock and looks for an interrupted write's files first; the
// write forces the data to the disk. Measured on a loaded machine: 1.7 and 8.2.
constexpr double kReadGoal = 3.0;
constexpr double kWriteGoal = 15.0;

} // namespace

int main() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string base =
        std::string(temp) + "ini_bench_" + std::to_string(GetCurrentProcessId());
    const std::string path = base + ".ini";
    const std::string peer = base + "_wine.ini";
    for (int k = 0; k < 100; ++k) {
        const std::string key = "key" + std::to_string(k);
        BLIniWrite("s", key.c_str(), "some value", 11, path.c_str(), 1);
    }
    CopyFileA(path.c_str(), peer.c_str(), FALSE);
    char out[32];
    bltest::Comparisons comparisons;
    comparisons.Run(
        "read the last of 100 keys",
        [&] {
            uint32_t size = sizeof out;
            BLIniRead("s", "key99", out, &size, nullptr, 0, path.c_str(), 1);
        },
        [&] { GetPrivateProfileStringA("s", "key99", "", out, sizeof out, peer.c_str()); },
        kReadGoal);
    comparisons.Run(
        "replace a key among 100", [&] { BLIniWrite("s", "key50", "other", 6, path.c_str(), 1); },
        [&] { WritePrivateProfileStringA("s", "key50", "other", peer.c_str()); }, kWriteGoal);
    DeleteFileA(path.c_str());
    DeleteFileA(peer.c_str());
    return comparisons.ExitCode();
}
