// The cost of one text-log entry under Wine (file lock, open, one unbuffered write per line
// piece, commit to disk, close; a rotation every ~1,700 entries at the default limit), beside
// the size-limit look-up that precedes it and a report to the OS log (which Wine drops).
#include "brenlib/core/blcore.h"
#include "brenlib/log/bleventlog.h"
#include "tests/support/timing.h"

#include <windows.h>

#include <cstdio>
#include <string>

int main() {
    if (BLStartup() != 1) {
        return 1;
    }
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string directory =
        std::string(temp) + "eventlog_bench" + std::to_string(GetCurrentProcessId());
    const std::string log = directory + "\\tqsys32.log";
    CreateDirectoryA(directory.c_str(), nullptr);
    const uint8_t data[64] = {1, 2, 3};
    bltest::Report("BLGetLogSizeLimit, registered path", bltest::Measure([&] {
                       uint32_t limit = 0;
                       (void)BLGetLogSizeLimit(log.c_str(), &limit);
                   }));
    bltest::Report("BLReportEvent (Wine records nothing)",
                   bltest::Measure(
                       [] { (void)BLReportEvent(4, 1, 1, "bench", "entry", nullptr, 0); }, 0.2, 3));
    bltest::Report("BLWriteTextLogEntry, 64 bytes of data",
                   bltest::Measure(
                       [&] {
                           (void)BLWriteTextLogEntry(log.c_str(), 4, 1, 1, "bench", "one entry",
                                                     data, sizeof data, BL_LOG_DEFAULT_LIMIT);
                       },
                       0.2, 3));
    std::remove(log.c_str());
    std::string backup = log;
    backup.back() = '_';
    std::remove(backup.c_str());
    RemoveDirectoryA(directory.c_str());
    BLShutdown();
    return 0;
}
