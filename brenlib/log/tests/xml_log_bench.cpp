// The cost of one XML log entry under Wine: building, the file lock, the search for the closing
// tag, the writes and the commit to disk.
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/blxml.h"
#include "brenlib/net/blnet.h"
#include "tests/support/timing.h"

#include <windows.h>

#include <string>

int main() {
    if (BLNetStart() != 1) {
        return 1;
    }
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string dir =
        std::string(temp) + "blxmlbench" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string path = dir + "\\tqsys32.xml";
    const std::string backup = dir + "\\tqsys32.xm_";
    static const uint8_t data[] = {0x01, 0xAB};
    bltest::Report("BLWriteXmlLogEntry, two data bytes",
                   bltest::Measure(
                       [&] {
                           (void)BLWriteXmlLogEntry(path.c_str(), 1, 2, 5001, nullptr,
                                                    "Disk monitor", "Fan failed", nullptr, data, 2,
                                                    BL_LOG_MAX_LIMIT);
                       },
                       0.2, 3));
    DeleteFileA(path.c_str());
    DeleteFileA(backup.c_str());
    RemoveDirectoryA(dir.c_str());
    BLNetStop();
    return 0;
}
