// A second process for the event-log tests.
//   eventlog_writer <log> <first> <count>: writes count text-log entries with event ids from
//     first on. Exit code: the number of writes that failed, or 100 when the library could not
//     start.
//   eventlog_writer many <directory> <process> <threads> <count> <limit>: each thread writes
//     count entries (0: until the process is ended) to both logs in the directory, each against
//     the given limit, and reports every write once it has returned, one line each
//     ("T|X <sequence> <status>") in report_p<process>_t<thread>.txt. Event id:
//     process * 1,000,000 + thread * 100,000 + sequence; description "p<process> t<thread>
//     s<sequence>".
#include "brenlib/core/blcore.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/blxml.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kEndless = 99999;

struct Job {
    std::string directory;
    uint32_t process;
    uint32_t thread;
    uint32_t count;
    uint32_t limit;
};

uint32_t Number(const char* text) {
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

// One write per line, so that a line is never mixed with another even when the process dies.
void Report(HANDLE file, char log, uint32_t sequence, BLStatus status) {
    const std::string line =
        std::string(1, log) + " " + std::to_string(sequence) + " " + std::to_string(status) + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void WriteBoth(const Job& job) {
    const std::string report = job.directory + "\\report_p" + std::to_string(job.process) + "_t" +
                               std::to_string(job.thread) + ".txt";
    HANDLE file = CreateFileA(report.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::string text = job.directory + "\\tqsys32.log";
    const std::string xml = job.directory + "\\tqsys32.xml";
    const uint32_t count = job.count == 0 ? kEndless : job.count;
    for (uint32_t s = 0; s < count; ++s) {
        const uint32_t id = job.process * 1000000u + job.thread * 100000u + s;
        const std::string description = "p" + std::to_string(job.process) + " t" +
                                        std::to_string(job.thread) + " s" + std::to_string(s);
        Report(file, 'T', s,
               BLWriteTextLogEntry(text.c_str(), 4, 1, id, "Writer", description.c_str(), nullptr,
                                   0, job.limit));
        Report(file, 'X', s,
               BLWriteXmlLogEntry(xml.c_str(), 4, 1, id, nullptr, "Writer", description.c_str(),
                                  nullptr, nullptr, 0, job.limit));
    }
    CloseHandle(file);
}

int WriteMany(char** argv) {
    const uint32_t threads = Number(argv[4]);
    std::vector<std::thread> running;
    for (uint32_t t = 0; t < threads; ++t) {
        running.emplace_back(WriteBoth,
                             Job{argv[2], Number(argv[3]), t, Number(argv[5]), Number(argv[6])});
    }
    for (std::thread& thread : running) {
        thread.join();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool many = argc == 7 && std::string(argv[1]) == "many";
    if ((!many && argc != 4) || BLStartup() != 1) {
        return 100;
    }
    int failures = 0;
    if (many) {
        failures = WriteMany(argv);
    } else {
        const uint32_t first = Number(argv[2]);
        const uint32_t count = Number(argv[3]);
        for (uint32_t i = 0; i < count; ++i) {
            failures += BLWriteTextLogEntry(argv[1], BL_EVENT_INFORMATION, 1, first + i, "Peer",
                                            "entry", nullptr, 0, BL_LOG_MAX_LIMIT) != BLS_OK;
        }
    }
    BLShutdown();
    return failures;
}
