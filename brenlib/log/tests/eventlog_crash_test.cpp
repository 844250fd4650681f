// Writers in several processes at once, and writers killed at random moments. Afterwards every
// entry a writer was told was written is in the log or its one backup generation, exactly once
// and whole; every XML file passes xmllint; the text log is valid UTF-16 behind its header; and
// the next write after a kill succeeds.
//
// Killing: TerminateProcess from this Wine process, and SIGKILL of the writer's Unix process
// (found by its unique command line under /proc and ended by its id). Wine's TerminateProcess
// is itself a SIGKILL of the Unix process sent by the wineserver; on Windows it can also land
// inside a system call, which Wine cannot show.
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/blxml.h"
#include "brenlib/log/tests/eventlog_check.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <exception>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace eventlogcheck;

constexpr uint32_t kBackupNoticeId = 1;
constexpr uint32_t kRepairNoticeId = 2;
constexpr uint32_t kOwnEntries = 9000000; // the test's own writes after each kill

HANDLE StartWriters(const std::string& dir, uint32_t process, uint32_t threads, uint32_t count,
                    uint32_t limit) {
    return StartProgram("\"" + ProgramDirectory() + "eventlog_writer.exe\" many \"" + dir + "\" " +
                        std::to_string(process) + " " + std::to_string(threads) + " " +
                        std::to_string(count) + " " + std::to_string(limit));
}

// What the writers said about each of their writes: log ('T' or 'X'), process, thread ->
// sequence -> status.
using Reports = std::map<std::tuple<char, uint32_t, uint32_t>, std::map<uint32_t, int>>;

Reports ReadReports(const std::string& dir, const std::vector<uint32_t>& processes,
                    uint32_t threads) {
    Reports reports;
    for (uint32_t p : processes) {
        for (uint32_t t = 0; t < threads; ++t) {
            std::istringstream lines(ReadBytes(dir + "\\report_p" + std::to_string(p) + "_t" +
                                               std::to_string(t) + ".txt"));
            std::string line;
            while (std::getline(lines, line)) {
                char log = 0;
                uint32_t sequence = 0;
                int status = 0;
                if (std::sscanf(line.c_str(), "%c %u %d", &log, &sequence, &status) == 3) {
                    reports[{log, p, t}][sequence] = status;
                }
            }
        }
    }
    return reports;
}

struct Entry {
    uint32_t id;
    std::string description;
};

struct Generation {
    std::vector<Entry> whole;
    int torn = 0;
    uint32_t bytes = 0;
};

std::string Between(const std::string& text, size_t from, const std::string& open,
                    const std::string& close) {
    const size_t start = text.find(open, from);
    const size_t end = start == std::string::npos ? start : text.find(close, start + open.size());
    return start == std::string::npos || end == std::string::npos
               ? std::string()
               : text.substr(start + open.size(), end - start - open.size());
}

Generation ReadText(const std::string& path) {
    Generation generation;
    const std::string bytes = ReadBytes(path);
    generation.bytes = static_cast<uint32_t>(bytes.size());
    if (bytes.empty()) {
        return generation;
    }
    EXPECT_TRUE(IsValidUtf16(bytes)) << path;
    EXPECT_EQ(TextLogHeader(), bytes.substr(0, 256)) << path;
    for (const TextEntry& entry : TextEntries(bytes)) {
        if (entry.whole) {
            generation.whole.push_back(
                {static_cast<uint32_t>(std::stoul(entry.lines[0].substr(9))), entry.lines[7]});
        } else {
            ++generation.torn;
        }
    }
    return generation;
}

Generation ReadXml(const std::string& dir, const std::string& path) {
    Generation generation;
    const std::string bytes = ReadBytes(path);
    generation.bytes = static_cast<uint32_t>(bytes.size());
    if (bytes.empty()) {
        return generation;
    }
    EXPECT_EQ("", XmllintProblems(dir, path));
    for (size_t at = bytes.find("<LogEntry>"); at != std::string::npos;
         at = bytes.find("<LogEntry>", at + 1)) {
        const size_t end = bytes.find("</LogEntry>", at);
        const size_t next = bytes.find("<LogEntry>", at + 1);
        if (end == std::string::npos || (next != std::string::npos && next < end)) {
            ++generation.torn;
            continue;
        }
        const std::string entry = bytes.substr(at, end - at);
        generation.whole.push_back(
            {static_cast<uint32_t>(std::stoul(Between(entry, 0, "<ID>", "<"))),
             Between(entry, 0, "<Description>", "<")});
    }
    return generation;
}

struct Expectations {
    uint32_t limit;
    uint32_t entryBytes; // the most one entry adds to a file
    bool tornAllowed;    // kills may leave a torn entry nobody was told about
};

class CrashTest : public LogDirectoryTest {
protected:
    // One log and its backup against what the writers reported.
    void CheckLog(char log, const Reports& reports, const Expectations& expected) {
        SCOPED_TRACE(std::string("log ") + log);
        const std::string path = dir_ + (log == 'T' ? "\\tqsys32.log" : "\\tqsys32.xml");
        const std::string backupPath = path.substr(0, path.size() - 1) + "_";
        const Generation current = log == 'T' ? ReadText(path) : ReadXml(dir_, path);
        const Generation backup = log == 'T' ? ReadText(backupPath) : ReadXml(dir_, backupPath);
        std::map<uint32_t, int> seen;
        std::map<std::pair<uint32_t, uint32_t>, std::set<uint32_t>> found;
        for (const Generation* generation : {&backup, &current}) {
            EXPECT_LE(generation->bytes, expected.limit + expected.entryBytes);
            if (!expected.tornAllowed) {
                EXPECT_EQ(0, generation->torn);
            }
            for (const Entry& entry : generation->whole) {
                if (entry.id == kBackupNoticeId || entry.id == kRepairNoticeId ||
                    entry.id >= kOwnEntries) {
                    continue;
                }
                const uint32_t p = entry.id / 1000000, t = entry.id / 100000 % 10,
                               s = entry.id % 100000;
                EXPECT_EQ("p" + std::to_string(p) + " t" + std::to_string(t) + " s" +
                              std::to_string(s),
                          entry.description);
                EXPECT_EQ(1, ++seen[entry.id]) << "entry " << entry.id << " twice";
                found[{p, t}].insert(s);
            }
        }
        // A fresh file starts with the "Log backup created" entry (unless a writer was killed
        // between the move and the fresh file's first write).
        if (!backup.whole.empty() && !expected.tornAllowed) {
            ASSERT_FALSE(current.whole.empty());
            EXPECT_EQ(kBackupNoticeId, current.whole.front().id);
            EXPECT_EQ("Log backup created", current.whole.front().description);
        }
        for (const auto& [key, statuses] : reports) {
            if (std::get<0>(key) != log) {
                continue;
            }
            const std::set<uint32_t>& have = found[{std::get<1>(key), std::get<2>(key)}];
            // Older entries went with older generations; from the oldest kept one on, every
            // reported write must be there.
            const uint32_t oldest = have.empty() ? UINT32_MAX : *have.begin();
            for (const auto& [sequence, status] : statuses) {
                if (status == BLS_OK && sequence >= oldest) {
                    EXPECT_EQ(1u, have.count(sequence)) << "lost: p" << std::get<1>(key) << " t"
                                                        << std::get<2>(key) << " s" << sequence;
                }
                if (!expected.tornAllowed) {
                    EXPECT_EQ(BLS_OK, status) << "failed write s" << sequence;
                }
            }
        }
    }
};

TEST_F(CrashTest, FourProcessesOfTwoThreadsWithASmallLimit) {
    constexpr uint32_t kProcesses = 4, kThreads = 2, kCount = 300, kLimit = 16384;
    std::vector<HANDLE> writers;
    std::vector<uint32_t> processes;
    for (uint32_t p = 1; p <= kProcesses; ++p) {
        HANDLE writer = StartWriters(dir_, p, kThreads, kCount, kLimit);
        ASSERT_NE(nullptr, writer);
        writers.push_back(writer);
        processes.push_back(p);
    }
    for (HANDLE writer : writers) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(writer, 60000));
        DWORD code = 1;
        EXPECT_TRUE(GetExitCodeProcess(writer, &code));
        EXPECT_EQ(0u, code);
        CloseHandle(writer);
    }
    const Reports reports = ReadReports(dir_, processes, kThreads);
    ASSERT_EQ(2 * kProcesses * kThreads, reports.size());
    for (const auto& [key, statuses] : reports) {
        EXPECT_EQ(kCount, statuses.size());
    }
    CheckLog('T', reports, {kLimit, 1024, false});
    CheckLog('X', reports, {kLimit, 1024, false});
    EXPECT_TRUE(FileExists(dir_ + "\\tqsys32.lo_"));
    EXPECT_TRUE(FileExists(dir_ + "\\tqsys32.xm_"));
}

bool KillByUnixSignal(const std::string& dir, uint32_t process) {
    // The arguments of a Unix command line are separated by zero bytes.
    const std::string arguments =
        std::string(1, '\0') + std::to_string(process) + '\0' + "2" + '\0' + "0" + '\0';
    return bltest::KillUnixProcessWith(
        dir, {"eventlog_writer", dir.substr(dir.find_last_of('\\') + 1) + '\0', arguments});
}

TEST_F(CrashTest, WritersKilledAtRandomMoments) {
    constexpr uint32_t kRounds = 12, kThreads = 2, kLimit = 65536;
    std::mt19937 random(20261225);
    std::vector<uint32_t> processes;
    for (uint32_t round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HANDLE writer = StartWriters(dir_, round, kThreads, 0, kLimit);
        ASSERT_NE(nullptr, writer);
        processes.push_back(round);
        Sleep(150 + random() % 400); // a process start, then some entries
        const bool bySignal = round % 2 == 0;
        const bool killed = bySignal ? KillByUnixSignal(dir_, round) : TerminateProcess(writer, 9);
        if (!killed) {
            TerminateProcess(writer, 9); // never leave an endless writer behind
        }
        ASSERT_TRUE(killed) << (bySignal ? "SIGKILL" : "TerminateProcess");
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(writer, 10000));
        CloseHandle(writer);
        const std::string text = dir_ + "\\tqsys32.log";
        const std::string xml = dir_ + "\\tqsys32.xml";
        EXPECT_EQ(BLS_OK, BLWriteTextLogEntry(text.c_str(), 4, 1, kOwnEntries + round, "Test",
                                              "after the kill", nullptr, 0, kLimit));
        EXPECT_EQ(BLS_OK,
                  BLWriteXmlLogEntry(xml.c_str(), 4, 1, kOwnEntries + round, nullptr, "Test",
                                     "after the kill", nullptr, nullptr, 0, kLimit));
        const Reports reports = ReadReports(dir_, processes, kThreads);
        CheckLog('T', reports, {kLimit, 2048, true});
        CheckLog('X', reports, {kLimit, 2048, true});
    }
}

} // namespace

namespace {

// Writers hold the file only inside the file lock, so clearing never meets an open handle of
// theirs.
TEST_F(CrashTest, ClearingSucceedsWhileOtherProcessesWrite) {
    HANDLE writer = StartWriters(dir_, 1, 2, 0, BL_LOG_DEFAULT_LIMIT);
    ASSERT_NE(nullptr, writer);
    const std::string text = dir_ + "\\tqsys32.log";
    const std::string xml = dir_ + "\\tqsys32.xml";
    for (int wait = 0; wait < 500 && !(FileExists(text) && FileExists(xml)); ++wait) {
        Sleep(10);
    }
    int textFailures = 0;
    int xmlFailures = 0;
    for (int i = 0; i < 25; ++i) {
        textFailures += BLClearTextLog(text.c_str(), 1, "Test") != BLS_OK;
        xmlFailures += BLClearXmlLog(xml.c_str(), 1, "Local System", "Test") != BLS_OK;
        Sleep(5);
    }
    TerminateProcess(writer, 9);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(writer, 10000));
    CloseHandle(writer);
    EXPECT_EQ(0, textFailures);
    EXPECT_EQ(0, xmlFailures);
    EXPECT_EQ("", XmllintProblems(dir_, xml));
}

} // namespace
