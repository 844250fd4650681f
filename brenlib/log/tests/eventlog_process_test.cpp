// The file lock across processes: two writer processes and this one append to the same text log
// at once, and every entry arrives whole, once.
#include "brenlib/log/tests/eventlog_check.h"
#include "brenlib/log/tests/eventlog_log_root.h"

#include <set>
#include <thread>

namespace {

using namespace eventlogtest;

// Starts two writer programs, appends to the same log from this process meanwhile, and then parses
// the file to see that no entry was lost, doubled or mixed. The writers get the first event ID and
// a count, and the ranges from 1000, 2000 and 3000 do not overlap, so an ID line identifies one
// entry. The paths are quoted because they may contain spaces.
HANDLE StartWriter(const std::string& log, uint32_t first, uint32_t count) {
    return eventlogcheck::StartProgram("\"" + eventlogcheck::ProgramDirectory() +
                                       "eventlog_writer.exe\" \"" + log + "\" " +
                                       std::to_string(first) + " " + std::to_string(count));
}

using CrossProcess = LogRoot;

TEST_F(CrossProcess, ThreeWritersLoseNoEntry) {
    constexpr uint32_t kCount = 30;
    // The fixture creates the root but not its log folder, so this comes before any writer starts.
    ASSERT_EQ(BLS_OK, BLEnsureLogDirectory(log_.c_str()));
    HANDLE a = StartWriter(log_, 1000, kCount);
    HANDLE b = StartWriter(log_, 2000, kCount);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    int failures = 0;
    for (uint32_t i = 0; i < kCount; ++i) {
        failures += Write(4, 1, 3000 + i, "Self", "entry", nullptr, 0, BL_LOG_MAX_LIMIT) != BLS_OK;
    }
    EXPECT_EQ(0, failures);
    for (HANDLE process : {a, b}) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 60000));
        // Starts as a failure, so an exit code that could not be read does not pass for success.
        DWORD code = 1;
        EXPECT_TRUE(GetExitCodeProcess(process, &code));
        EXPECT_EQ(0u, code) << "failed writes in a writer process";
        CloseHandle(process);
    }
    const std::string bytes = ReadFile(log_);
    EXPECT_EQ(kHeader, bytes.substr(0, 256));
    const std::vector<std::string> lines = EntryLines(bytes);
    // Ten lines for each of 3 * 30 entries makes 900.
    ASSERT_EQ(10u * 3 * kCount, lines.size());
    std::set<std::string> ids;
    for (size_t i = 0; i < lines.size(); i += 10) {
        ids.insert(lines[i]);
        EXPECT_EQ("entry", lines[i + 7]) << "entries mixed at line " << i;
        EXPECT_EQ("", lines[i + 9]);
    }
    // With 90 entries in the file, 90 distinct ID lines mean that none was written twice.
    EXPECT_EQ(3 * kCount, ids.size());
}

} // namespace
