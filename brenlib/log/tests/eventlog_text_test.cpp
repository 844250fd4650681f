// The text log on real files: layout byte by byte, rotation at the limit, clearing, argument
// errors, two writers at once and allocation failures.
#include "brenlib/log/blxml.h"
#include "brenlib/log/tests/eventlog_log_root.h"
#include "tests/support/fault_injection.h"
#include "tests/support/os_thread.h"

#include <atomic>
#include <cstdio>

namespace {

using namespace eventlogtest;
using TextLog = LogRoot;

// Writes one warning with 18 data bytes and compares the whole file: the 256-byte header first,
// then the 12 lines of the entry. Ten lines belong to every entry and the data adds one row per
// started 16 bytes, here two. The largest 32-bit event id shows that ids are printed unsigned.
TEST_F(TextLog, FirstEntryCreatesDirectoryAndFileInTheExactLayout) {
    const char* data = "ABCDEFGHIJKLMNOPQR";
    ASSERT_EQ(BLS_OK, Write(BL_EVENT_WARNING, 3, 4294967295u, "Probe", "Fan 2 slow",
                            reinterpret_cast<const uint8_t*>(data), 18));
    const std::string bytes = ReadFile(log_);
    // A shorter file must stop the test here, because the code below takes the first 256 bytes for
    // the header and the rest for entry lines.
    ASSERT_GE(bytes.size(), 256u);
    EXPECT_EQ(kHeader, bytes.substr(0, 256));
    const std::vector<std::string> lines = EntryLines(bytes);
    ASSERT_EQ(12u, lines.size());
    const std::vector<std::string> expected = {
        "EventID: 4294967295",
        "Source: Probe",
        "Category: Dunmere Service",
        "Type: Warning",
        "",
        "Computer: " + HostName(),
        "Description:",
        "Fan 2 slow",
        "Data: Bytes in Hex",
        "0x00000000: 41 42 43 44:45 46 47 48:49 4A 4B 4C:4D 4E 4F 50   ABCDEFGHIJKLMNOP ",
        "0x00000010: 51 52                                             QR               ",
        "",
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        // The time line changes with the clock, so only its label and form are checked. The label
        // "Date and Time: " is 15 characters long, hence the substr(15).
        if (i == 4) {
            ASSERT_EQ(0u, lines[i].rfind("Date and Time: ", 0)) << lines[i];
            EXPECT_TRUE(LooksLikeLocalTime(lines[i].substr(15))) << lines[i];
        } else {
            EXPECT_EQ(expected[i], lines[i]) << "line " << i + 1;
        }
    }
    // Nothing but whole lines: the file ends with the empty line's CR LF.
    EXPECT_EQ(Wide("\r\n\r\n"), bytes.substr(bytes.size() - 8));
}

TEST_F(TextLog, TypeLabelsCategoryNamesAndNoData) {
    struct Case {
        uint16_t type;
        uint16_t category;
        const char* typeLabel;
        const char* categoryName;
    } cases[] = {
        {0, 1, "Type: None", "Corvex Hub"},         {1, 2, "Type: Error", "Sondarium Service"},
        {2, 3, "Type: Warning", "Dunmere Service"}, {4, 4, "Type: Information", "Coldry Service"},
        {8, 5, "Type: Audit Success", "Brisvane"},  {16, 6, "Type: Audit Failure", "Alvetra"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh file, or the entries would pile up and the fixed line indexes
        // below would keep reading the first one.
        std::remove(log_.c_str());
        ASSERT_EQ(BLS_OK, Write(c.type, c.category, 7, "S", "D"));
        const std::vector<std::string> lines = EntryLines(ReadFile(log_));
        // Without data the heading "Data: Bytes in Hex" is still written, followed directly by the
        // closing empty line, which gives 10 lines.
        ASSERT_EQ(10u, lines.size()) << c.typeLabel;
        EXPECT_EQ(std::string("Category: ") + c.categoryName, lines[2]);
        EXPECT_EQ(c.typeLabel, lines[3]);
        EXPECT_EQ("Data: Bytes in Hex", lines[8]);
        EXPECT_EQ("", lines[9]);
    }
}

// A file shorter than the 256-byte header counts as having none: the header is appended after the
// 100 stale bytes, which stay untouched. The second write finds a longer file and adds no further
// header, so the entries start at 100 + 256 = 356.
TEST_F(TextLog, EntriesFollowEachOtherAndAShortFileGetsTheHeaderFirst) {
    MakeLogDirectory();
    const std::string stale(100, 'x');
    WriteFile(log_, stale);
    ASSERT_EQ(BLS_OK, Write(4, 1, 1, "A", "first"));
    ASSERT_EQ(BLS_OK, Write(4, 1, 2, "B", "second"));
    const std::string bytes = ReadFile(log_);
    EXPECT_EQ(stale, bytes.substr(0, 100));
    EXPECT_EQ(kHeader, bytes.substr(100, 256));
    const std::vector<std::string> lines = EntryLines(bytes, 356);
    ASSERT_EQ(20u, lines.size());
    EXPECT_EQ("EventID: 1", lines[0]);
    EXPECT_EQ("first", lines[7]);
    // Each entry without data takes 10 lines, so the second starts at index 10 and has its
    // description at 10 + 7 = 17.
    EXPECT_EQ("EventID: 2", lines[10]);
    EXPECT_EQ("second", lines[17]);
}

// A line break in a field would let the caller's text pass for lines of another entry.
TEST_F(TextLog, DescriptionLineBreaksBecomeSymbolsAndNonAsciiIsWrittenAsGiven) {
    ASSERT_EQ(BLS_OK, Write(4, 1, 1, "Src", "one\r\ntwo \xC3\xA9"));
    const std::string bytes = ReadFile(log_);
    // CR and LF become the visible symbols U+240D and U+240A, stored low byte first as 0D 24 0A
    // 24. The UTF-8 pair C3 A9 becomes the single unit U+00E9, stored as E9 00; its zero byte is
    // why that string is built with an explicit length.
    EXPECT_NE(std::string::npos,
              bytes.find(Wide("Description:\r\none") + std::string("\x0D\x24\x0A\x24", 4) +
                         Wide("two ") + std::string("\xE9\x00", 2) +
                         Wide("\r\nData: Bytes in Hex\r\n\r\n")));
}

TEST_F(TextLog, ArgumentErrorsWriteNothing) {
    const std::string longText(1024, 'a');
    const std::string longestText(1023, 'a');
    // One byte over the accepted size. The same buffer serves the refused 32,769 bytes in the
    // table and the accepted 32,768 at the end.
    std::vector<uint8_t> data(32769, 0x41);
    struct Case {
        const char* name;
        const char* path;
        uint16_t type;
        uint16_t category;
        const char* source;
        const char* description;
        const uint8_t* data;
        uint32_t size;
        BLStatus expected;
    } cases[] = {
        {"null path", nullptr, 4, 1, "S", "D", nullptr, 0, BLS_BAD_ARGUMENT},
        {"null source", log_.c_str(), 4, 1, nullptr, "D", nullptr, 0, BLS_BAD_ARGUMENT},
        {"data too large", log_.c_str(), 4, 1, "S", "D", data.data(), 32769, BLS_BAD_ARGUMENT},
        {"data missing", log_.c_str(), 4, 1, "S", "D", nullptr, 1, BLS_BAD_ARGUMENT},
        {"null description", log_.c_str(), 4, 1, "S", nullptr, nullptr, 0, BLS_INVALID_PARAM},
        {"long source", log_.c_str(), 4, 1, longText.c_str(), "D", nullptr, 0,
         BLS_BUFFER_TOO_SMALL},
        {"long description", log_.c_str(), 4, 1, "S", longText.c_str(), nullptr, 0,
         BLS_BUFFER_TOO_SMALL},
        {"empty source", log_.c_str(), 4, 1, "", "D", nullptr, 0, BLS_BAD_ARGUMENT},
        {"empty description", log_.c_str(), 4, 1, "S", "", nullptr, 0, BLS_BAD_ARGUMENT},
        {"category 0", log_.c_str(), 4, 0, "S", "D", nullptr, 0, BLS_FAILED},
        {"category 7", log_.c_str(), 4, 7, "S", "D", nullptr, 0, BLS_FAILED},
        {"type 3", log_.c_str(), 3, 1, "S", "D", nullptr, 0, BLS_BAD_ARGUMENT},
        {"type 32", log_.c_str(), 32, 1, "S", "D", nullptr, 0, BLS_BAD_ARGUMENT},
    };
    // The status tells the kinds of error apart: a null description gives BLS_INVALID_PARAM but an
    // empty one BLS_BAD_ARGUMENT, and a category outside 1 to 6 gives BLS_FAILED.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected,
                  BLWriteTextLogEntry(c.path, c.type, c.category, 1, c.source, c.description,
                                      c.data, c.size, BL_LOG_DEFAULT_LIMIT))
            << c.name;
        // Checked after each case, since a refused call must not even create the file with its
        // header.
        EXPECT_FALSE(Exists(log_)) << c.name;
    }
    // The largest accepted sizes.
    EXPECT_EQ(BLS_OK, Write(4, 1, 1, longestText.c_str(), longestText.c_str(), data.data(), 32768));
    const std::vector<std::string> lines = EntryLines(ReadFile(log_));
    // 32,768 bytes at 16 per row make 2,048 rows on top of the 10 fixed lines. The last row starts
    // at 32,768 - 16 = 0x7FF0 and stands just before the closing empty line.
    ASSERT_EQ(10u + 2048u, lines.size());
    EXPECT_EQ("0x00007FF0: 41 41 41 41:41 41 41 41:41 41 41 41:41 41 41 41   AAAAAAAAAAAAAAAA ",
              lines[lines.size() - 2]);
}

TEST_F(TextLog, MissingLogRootFailsTheWrite) {
    // The install path is stopped before the variable changes and started again afterwards, so
    // that the log path is worked out from the new root.
    BLInstallPathStop();
    machine_.SetVariable("sondariuminstallpath", root_ + "\\gone");
    machine_.AddPath(root_ + "\\gone");
    ASSERT_EQ(1, BLInstallPathStart());
    char path[256];
    uint32_t size = sizeof path;
    // Asking for the path still succeeds under the missing root; the failure shows up only when an
    // entry is written.
    ASSERT_EQ(BLS_OK, BLGetLogPath(BL_LOG_TEXT, path, &size));
    EXPECT_EQ(BLS_FAILED,
              BLWriteTextLogEntry(path, 4, 1, 1, "S", "D", nullptr, 0, BL_LOG_DEFAULT_LIMIT));
}

// The log filled to a given size with a valid header and filler text.
std::string FilledLog(size_t size) {
    std::string bytes = kHeader;
    // resize also shortens, so a size below 256 would cut into the header; the callers here ask
    // for 5,000 bytes or more.
    bytes.resize(size, 'z');
    return bytes;
}

// The log is so full that an accepted entry would have moved it to the backup. The type therefore
// has to be checked before the rotation, or a call that writes nothing would still replace the
// backup.
TEST_F(TextLog, ARefusedTypeLeavesAFullLogWhereItIs) {
    MakeLogDirectory();
    const std::string full = FilledLog(1048000);
    WriteFile(log_, full);
    EXPECT_EQ(BLS_BAD_ARGUMENT, Write(3, 1, 1, "S", "D"));
    EXPECT_EQ(full, ReadFile(log_));
    EXPECT_FALSE(Exists(backup_));
}

TEST_F(TextLog, FullLogMovesToTheBackupAndStartsWithABackupEntry) {
    MakeLogDirectory();
    const std::string full = FilledLog(1046000);
    WriteFile(log_, full);
    // An earlier backup must not block the rotation: it is replaced, and only the newest full log
    // is kept.
    WriteFile(backup_, "older backup");
    std::vector<uint8_t> data(40, 0x30);
    // Estimate: 2 * (83 * 2 + 10 + 6) + 2214 = 2578; 1,046,000 + 2,578 = 1,048,578 >= limit.
    ASSERT_EQ(BLS_OK, Write(1, 2, 77, "Sensor", "Over limit", data.data(), 40));
    EXPECT_EQ(full, ReadFile(backup_));
    const std::string bytes = ReadFile(log_);
    EXPECT_EQ(kHeader, bytes.substr(0, 256));
    const std::vector<std::string> lines = EntryLines(bytes);
    // The new log opens with a 10-line backup entry, then the caller's entry with 10 lines and
    // three data rows (40 bytes as 16 + 16 + 8). The backup entry borrows the caller's source and
    // category but has event id 1 and type Information, even though the caller reports an error.
    ASSERT_EQ(10u + 13u, lines.size());
    EXPECT_EQ("EventID: 1", lines[0]);
    EXPECT_EQ("Source: Sensor", lines[1]);
    EXPECT_EQ("Category: Corvex Hub", lines[2]);
    EXPECT_EQ("Type: Information", lines[3]);
    EXPECT_EQ("Log backup created", lines[7]);
    EXPECT_EQ("EventID: 77", lines[10]);
    EXPECT_EQ("Type: Error", lines[13]);
    EXPECT_EQ("Over limit", lines[17]);
}

// The rule is size + estimate >= limit: 1000 + 999 stays below 2000 and the log is left alone,
// while 1000 + 1000 reaches it and the log moves. The file's own size need not matter, as an empty
// log is moved too when the estimate alone reaches the limit.
TEST_F(TextLog, RotationHappensExactlyWhenTheEntryWouldReachTheLimit) {
    MakeLogDirectory();
    struct Case {
        uint32_t size;
        uint32_t estimate;
        uint32_t limit;
        uint16_t rotated;
    } cases[] = {
        {1000, 999, 2000, 0}, {1000, 1000, 2000, 1}, {1000, 1001, 2000, 1},
        {0, 0, 1, 0},         {0, 5000, 4000, 1},
    };
    for (const Case& c : cases) {
        // A backup left by the previous case would make the Exists check below meaningless.
        std::remove(backup_.c_str());
        WriteFile(log_, std::string(c.size, 'y'));
        // The start value 9 is neither possible answer, so a call that leaves the flag unset is
        // noticed.
        uint16_t rotated = 9;
        EXPECT_EQ(BLS_OK, BLRotateLogIfFull(log_.c_str(), c.limit, c.estimate, &rotated));
        EXPECT_EQ(c.rotated, rotated) << c.size << "+" << c.estimate;
        EXPECT_EQ(c.rotated == 1, Exists(backup_));
        // Rotation only renames the log. No new file exists until a writer creates one.
        EXPECT_EQ(c.rotated == 0, Exists(log_));
    }
    std::remove(log_.c_str());
    uint16_t rotated = 9;
    // With no log to measure the call fails, even though the estimate alone passes the limit, and
    // the flag is still set to 0.
    EXPECT_EQ(BLS_FAILED, BLRotateLogIfFull(log_.c_str(), 1, 0xFFFFFu, &rotated));
    EXPECT_EQ(0, rotated);
}

TEST_F(TextLog, ARotationThatWaitedForTheLockChecksTheSizeAgain) {
    MakeLogDirectory();
    const std::string full = FilledLog(5000);
    WriteFile(log_, full);
    // Hold the file lock so the rotation below decides "full" and then waits; meanwhile another
    // writer's rotation is played by hand. Should the thread reach the lock late, it sees the
    // fresh file at once, and the outcome is the same.
    BLLogFileLock lock{};
    ASSERT_EQ(BLS_OK, BLLogFileLockTake(log_.c_str(), &lock));
    uint16_t rotated = 9;
    BLStatus status = BLS_FAILED;
    bltest::OsThread late([&] { status = BLRotateLogIfFull(log_.c_str(), 4000, 100, &rotated); });
    ASSERT_TRUE(late.Started());
    // Gives the thread time to see 5,000 + 100 >= 4,000 and to block on the lock before the file
    // is swapped.
    Sleep(200);
    ASSERT_EQ(0, std::rename(log_.c_str(), backup_.c_str()));
    // The fresh log holds 256 bytes, and 256 + 100 is below 4,000, so the second check must leave
    // it alone. Without that check the thread would move this nearly empty file over the backup
    // and the full log would be lost.
    WriteFile(log_, kHeader);
    BLLogFileLockGive(&lock);
    // The thread writes status and rotated, so neither may be read before it has ended.
    late.Join();
    EXPECT_EQ(BLS_OK, status);
    EXPECT_EQ(0, rotated);
    EXPECT_EQ(full, ReadFile(backup_)); // the full log's backup survives
    EXPECT_EQ(kHeader, ReadFile(log_));
}

bool ReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
    // pass for a read-only one.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Wine run as Unix root still opens a read-only file for writing (an ordinary user could not
// write the entry at all), so this shows how the attribute is carried, not a refused write.
TEST_F(TextLog, TheReadOnlyStateIsKeptAndPassedToTheFileAfterABackup) {
    ASSERT_EQ(BLS_OK, Write(4, 1, 1, "S", "writable"));
    EXPECT_FALSE(ReadOnly(log_));
    ASSERT_TRUE(SetFileAttributesA(log_.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(BLS_OK, Write(4, 1, 2, "S", "still read-only"));
    EXPECT_TRUE(ReadOnly(log_));
    // The last argument is a limit of 1,000 bytes, which the estimate for a single entry already
    // exceeds, so this write rotates whatever the log's size.
    ASSERT_EQ(BLS_OK, Write(4, 1, 3, "S", "after the backup", nullptr, 0, 1000));
    EXPECT_TRUE(Exists(backup_));
    EXPECT_TRUE(ReadOnly(log_));
    const std::vector<std::string> lines = EntryLines(ReadFile(log_));
    ASSERT_EQ(20u, lines.size());
    EXPECT_EQ("after the backup", lines[17]);
    // Windows does not delete a read-only file, so the attribute comes off both files before they
    // are cleaned up.
    SetFileAttributesA(log_.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(backup_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(TextLog, ClearingDeletesAndStartsAgainButNotAMissingLog) {
    // Clearing a log that does not exist fails and must not create one as a side effect.
    EXPECT_EQ(BLS_FAILED, BLClearTextLog(log_.c_str(), 2, "Admin"));
    EXPECT_FALSE(Exists(log_));
    ASSERT_EQ(BLS_OK, Write(4, 1, 5, "A", "before"));
    ASSERT_EQ(BLS_OK, Write(4, 1, 6, "A", "before"));
    ASSERT_EQ(BLS_OK, BLClearTextLog(log_.c_str(), 2, "Admin"));
    const std::string bytes = ReadFile(log_);
    EXPECT_EQ(kHeader, bytes.substr(0, 256));
    const std::vector<std::string> lines = EntryLines(bytes);
    // Both earlier entries are gone and a single new one records the clearing, with event id 0 and
    // the category and source passed to the call.
    ASSERT_EQ(10u, lines.size());
    EXPECT_EQ("EventID: 0", lines[0]);
    EXPECT_EQ("Source: Admin", lines[1]);
    EXPECT_EQ("Category: Sondarium Service", lines[2]);
    EXPECT_EQ("Type: Information", lines[3]);
    EXPECT_EQ("Log was cleared", lines[7]);
}

TEST_F(TextLog, PathsAndBackupNames) {
    char buffer[256];
    uint32_t size = sizeof buffer;
    ASSERT_EQ(BLS_OK, BLGetLogPath(BL_LOG_TEXT, buffer, &size));
    EXPECT_EQ(log_, buffer);
    // On success the size becomes the path's length including the terminating zero.
    EXPECT_EQ(log_.size() + 1, size);
    size = sizeof buffer;
    // When both file logs are asked for, the XML path is the one returned.
    ASSERT_EQ(BLS_OK, BLGetLogPath(BL_LOG_TEXT | BL_LOG_XML, buffer, &size));
    EXPECT_EQ(root_ + "\\log\\tqsys32.xml", buffer);
    struct Case {
        uint8_t targets;
        uint32_t size;
        BLStatus expected;
        uint32_t sizeAfter;
    } cases[] = {
        {0, 256, BLS_BAD_ARGUMENT, 256},
        {BL_LOG_OS, 256, BLS_NOT_APPLICABLE, 256},
        {BL_LOG_OS | BL_LOG_TEXT, 256, BLS_NOT_APPLICABLE, 256},
        {0x01, 256, BLS_BAD_ARGUMENT, 256},
        {BL_LOG_TEXT, 255, BLS_BUFFER_TOO_SMALL, 256},
        {BL_LOG_XML, 10, BLS_BUFFER_TOO_SMALL, 256},
    };
    // BLGetLogPath wants room for 256 bytes however short the path is: 255 is refused, and the
    // size is set to 256. The other errors leave the size as it was, and the operating system's
    // log has no path even when combined with the text log.
    for (const Case& c : cases) {
        size = c.size;
        EXPECT_EQ(c.expected, BLGetLogPath(c.targets, buffer, &size)) << int(c.targets);
        EXPECT_EQ(c.sizeAfter, size) << int(c.targets);
    }
    size = 10;
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLGetLogBackupPath(BL_LOG_TEXT, buffer, &size));
    // Unlike BLGetLogPath, this call reports the exact room needed, so the retry below succeeds
    // with the size just returned.
    EXPECT_EQ(backup_.size() + 1, size);
    ASSERT_EQ(BLS_OK, BLGetLogBackupPath(BL_LOG_TEXT, buffer, &size));
    EXPECT_EQ(backup_, buffer);
    size = sizeof buffer;
    ASSERT_EQ(BLS_OK, BLGetLogBackupPath(BL_LOG_XML, buffer, &size));
    EXPECT_EQ(root_ + "\\log\\tqsys32.xm_", buffer);
    size = sizeof buffer;
    EXPECT_EQ(BLS_NOT_APPLICABLE, BLGetLogBackupPath(BL_LOG_OS, buffer, &size));
}

// The backup name is as long as the path, and every log path must fit the 256-byte buffers of
// the registry and the backup: a longer one is refused before anything is touched, never
// written without a way to rotate.
TEST_F(TextLog, APathTooLongForItsBackupNameIsRefusedAndTheLongestRotates) {
    const std::string fileName = "\\tqsys32.log";
    // The directory name is padded until the whole path has BL_LOG_PATH_SIZE - 1 characters, which
    // leaves room for just the terminating zero. One more "x" makes it too long.
    const std::string directory =
        root_ + "\\" + std::string(BL_LOG_PATH_SIZE - 1 - root_.size() - 1 - fileName.size(), 'd');
    const std::string longest = directory + fileName;
    ASSERT_EQ(BL_LOG_PATH_SIZE - 1, longest.size());
    const std::string tooLong = directory + "x" + fileName;
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLWriteTextLogEntry(tooLong.c_str(), 4, 1, 1, "S", "d", nullptr, 0,
                                                    BL_LOG_DEFAULT_LIMIT));
    const std::string tooLongXml = tooLong.substr(0, tooLong.size() - 3) + "xml";
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLWriteXmlLogEntry(tooLongXml.c_str(), 4, 1, 1, nullptr, "S", "d",
                                                   nullptr, nullptr, 0, BL_LOG_DEFAULT_LIMIT));
    EXPECT_FALSE(Exists(directory + "x"));
    // The limit of 1 is reached by any entry, so the second write finds the first one's file and
    // must move it to the backup.
    for (uint32_t id = 1; id <= 2; ++id) {
        ASSERT_EQ(BLS_OK,
                  BLWriteTextLogEntry(longest.c_str(), 4, 1, 100 + id, "S", "d", nullptr, 0, 1));
    }
    std::string backup = longest;
    backup.back() = '_';
    EXPECT_TRUE(Exists(backup));
    std::filesystem::remove_all(directory);
}

// The backup name is the path with its last character replaced by an underscore, so "x.log" needs
// 6 bytes with its zero; given 5, the call reports 6 and leaves the buffer empty. A path of fewer
// than two characters is refused and the size stays unchanged.
TEST(EventLogNames, BackupNameAndCategories) {
    struct Case {
        const char* path;
        uint32_t size;
        BLStatus expected;
        const char* name;
        uint32_t sizeAfter;
    } cases[] = {
        {"ab", 3, BLS_OK, "a_", 3},        {"a", 8, BLS_INVALID_PARAM, "", 8},
        {"", 8, BLS_INVALID_PARAM, "", 8}, {"x.log", 5, BLS_BUFFER_TOO_SMALL, "", 6},
        {"x.log", 6, BLS_OK, "x.lo_", 6},
    };
    for (const Case& c : cases) {
        char buffer[16] = "";
        uint32_t size = c.size;
        EXPECT_EQ(c.expected, BLMakeBackupName(c.path, buffer, &size)) << c.path;
        EXPECT_STREQ(c.name, buffer) << c.path;
        EXPECT_EQ(c.sizeAfter, size) << c.path;
    }
    EXPECT_EQ(nullptr, BLLogCategoryName(0));
    EXPECT_STREQ("Corvex Hub", BLLogCategoryName(1));
    EXPECT_STREQ("Alvetra", BLLogCategoryName(6));
    EXPECT_EQ(nullptr, BLLogCategoryName(7));
}

TEST_F(TextLog, TwoThreadsWritingAtOnceLoseNoEntry) {
    constexpr int kPerThread = 40;
    std::atomic<int> failures{0};
    auto writer = [this, &failures](uint32_t first) {
        for (int i = 0; i < kPerThread; ++i) {
            // The comparison adds 1 for each failed write; the counter is atomic because both
            // threads add to it.
            failures += Write(4, 1, first + static_cast<uint32_t>(i), "T", "entry") != BLS_OK;
        }
    };
    bltest::OsThread a([&] { writer(1000u); });
    bltest::OsThread b([&] { writer(2000u); });
    ASSERT_TRUE(a.Started() && b.Started());
    a.Join();
    b.Join();
    EXPECT_EQ(0, failures.load());
    const std::string bytes = ReadFile(log_);
    EXPECT_EQ(kHeader, bytes.substr(0, 256));
    const std::vector<std::string> lines = EntryLines(bytes);
    ASSERT_EQ(10u * 2 * kPerThread, lines.size());
    std::vector<int> seen(2 * kPerThread, 0);
    for (size_t i = 0; i < lines.size(); i += 10) {
        // "EventID: " is 9 characters long, so the number starts at index 9.
        const unsigned long id = std::stoul(lines[i].substr(9));
        // The id must lie in one of the two ranges before it is turned into an index, or a damaged
        // line could write outside the vector.
        ASSERT_TRUE((id >= 1000 && id < 1000 + kPerThread) ||
                    (id >= 2000 && id < 2000 + kPerThread))
            << lines[i];
        // The first thread's ids fill slots 0 to 39 and the second's 40 to 79: 1005 goes to slot
        // 5, 2005 to 40 + 5 = 45.
        ++seen[(id >= 2000 ? kPerThread : 0) + static_cast<int>(id % 1000)];
        EXPECT_EQ("entry", lines[i + 7]); // whole entries, never interleaved
    }
    for (int count : seen) {
        EXPECT_EQ(1, count);
    }
}

TEST_F(TextLog, WriteUnderEveryAllocationFailure) {
    // Twenty bytes, so that the entry has a full data row and a partial one.
    const uint8_t data[20] = {1, 2, 3};
    bltest::ForEachAllocationFailure(
        [&] { return Write(4, 1, 1, "S", "D", data, sizeof data) == BLS_OK; },
        [&] { std::remove(log_.c_str()); });
    // A failure that stops the entry part-way leaves whole lines only.
    const std::string bytes = ReadFile(log_);
    // The log is made of two-byte units, so an odd size would mean that one was cut in half.
    EXPECT_EQ(0u, bytes.size() % 2);
}

} // namespace
