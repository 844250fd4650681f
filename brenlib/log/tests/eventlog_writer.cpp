// A second process for the event-log tests: writes count text-log entries with event ids from
// first on, to the log at path. Exit code: the number of writes that failed, or 100 when the
// library could not start.
#include "brenlib/core/blcore.h"
#include "brenlib/log/bleventlog.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4 || BLStartup() != 1) {
        return 100;
    }
    const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    int failures = 0;
    for (uint32_t i = 0; i < count; ++i) {
        failures += BLWriteTextLogEntry(argv[1], BL_EVENT_INFORMATION, 1, first + i, "Peer",
                                        "entry", nullptr, 0, BL_LOG_MAX_LIMIT) != BLS_OK;
    }
    BLShutdown();
    return failures;
}
