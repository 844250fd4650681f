// The XML log file: its exact layout after first and later entries, where entries land in files
// of every shape, argument checks, clearing, rotation, and allocation failures with nothing
// leaked and no half-written file.
#include "brenlib/convert/blconvert.h"
#include "brenlib/core/services.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/blxml.h"
#include "brenlib/net/blnet.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the XML log writer and the log clearing on real files and compares the resulting bytes with
// text built here. The fixture gives a test its own directory and starts the network service; a
// test then writes entries, reads the file back whole and cuts off kHead and kEnd to reach the
// entries between them. ExpectedEntry takes the time stamp from the written entry and rebuilds the
// text around it, so comparisons are exact although the clock moves. Damaged or foreign files are
// put in place with WriteFile before the writer is called, which needs MakeLogDir first.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// 48 bytes: 38 for the declaration and 10 for the start tag. The sizes in FilesOfEveryShape are
// chosen around these numbers.
const std::string kHead = kDeclaration + "<EventLog>";
// 11 bytes, the same length as "</LogEntry>"; some tests use the bare number 11 for one or the
// other.
const std::string kEnd = "</EventLog>";

// Binary mode keeps line ends as they are on disk, so sizes and offsets match the file. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Replaces the whole file. It does not create directories and reports no failure, so the log
// directory must exist beforehand. The stream closes on return, so the writer under test finds all
// the bytes on disk and no open handle.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// True for a directory too, since just the attributes are looked up.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// EXPECT is used because ASSERT returns without a value and so does not compile in a function that
// returns one. The size goes in as the capacity of the buffer.
std::string HostName() {
    char host[256];
    uint32_t size = sizeof host;
    EXPECT_EQ(BLNetGetHostName(host, &size), BLS_OK);
    return host;
}

// Formats the time with the converter's own time type, so the expected DateTime follows the
// library's format. FirstEntryGivesTheExactFile pins the length of that text separately.
std::string TimeText(int64_t when) {
    char text[64];
    uint32_t size = sizeof text;
    EXPECT_EQ(BLValueToText(&when, 8, text, &size, BLT_TIME), BLS_OK);
    return text;
}

// Gives the text between the first open mark at or after from and the next close mark. Without an
// open mark the result is "?", which std::stoll rejects with an exception, so a missing time stamp
// fails the test and does not pass as 0.
std::string Between(const std::string& text, const std::string& open, const std::string& close,
                    size_t from = 0) {
    const size_t start = text.find(open, from);
    if (start == std::string::npos) {
        return "?";
    }
    // The search starts behind the open mark, so a close mark as short as "<" cannot match inside
    // it. If there is no close mark, the length becomes huge and substr returns the rest of the
    // text.
    const size_t end = text.find(close, start + open.size());
    return text.substr(start + open.size(), end - start - open.size());
}

// The entry the writer must produce, with the time and host taken from the entry itself.
std::string ExpectedEntry(const std::string& written, const std::string& rest) {
    // Only the number is taken over from the written entry. The date text is worked out again from
    // it, so a DateTime that disagrees with its TimeStamp is caught.
    const std::string stamp = Between(written, "<TimeStamp>", "</TimeStamp>");
    const int64_t when = std::stoll(stamp);
    return "<LogEntry><TimeStamp>" + stamp + "</TimeStamp><DateTime>" + TimeText(when) +
           "</DateTime><ComputerName>" + HostName() + "</ComputerName>" + rest + "</LogEntry>";
}

// Gives a test a directory named after the process and the test, so parallel runs do not share
// files. The log sits one level deeper, in "log", which SetUp leaves uncreated: tests that write
// their first entry without MakeLogDir thereby also check that the writer creates it.
class XmlLog : public ::testing::Test {
protected:
    // The host name comes from the network service, which answers only once started.
    void SetUp() override {
        ASSERT_EQ(BLNetStart(), 1);
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
        dir_ = std::string(temp) + "blxml" + std::to_string(GetCurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(dir_.c_str(), nullptr);
        path_ = dir_ + "\\log\\tqsys32.xml";
        backup_ = dir_ + "\\log\\tqsys32.xm_";
    }
    // RemoveDirectoryA removes empty directories only, so the order is files, then "log", then the
    // directory above it. A further file left behind by a test would keep both directories in
    // place.
    void TearDown() override {
        DeleteFileA(path_.c_str());
        DeleteFileA(backup_.c_str());
        RemoveDirectoryA((dir_ + "\\log").c_str());
        RemoveDirectoryA(dir_.c_str());
        BLNetStop();
    }
    // The documented sample event: type 1, id 5001, category 2, two data bytes, no link or user.
    BLStatus WriteSample(uint32_t limit = BL_LOG_DEFAULT_LIMIT) {
        static const uint8_t data[] = {0x01, 0xAB};
        return BLWriteXmlLogEntry(path_.c_str(), 1, 2, 5001, nullptr, "Disk monitor", "Fan failed",
                                  nullptr, data, 2, limit);
    }
    // What follows ComputerName in a sample entry. The null link and user are expected as empty
    // elements, not as missing ones, and the data bytes as hex separated by commas without blanks.
    std::string SampleRest() const {
        return std::string("<Type>1</Type><ID>5001</ID><Link></Link><UserInfo></UserInfo>") +
               "<Source>Disk monitor</Source><Category>" + BLLogCategoryName(2) +
               "</Category><Description>Fan failed</Description><Data>0x01,0xAB</Data>";
    }
    // Needed before WriteFile, which cannot create the directory itself.
    void MakeLogDir() { CreateDirectoryA((dir_ + "\\log").c_str(), nullptr); }

    std::string dir_, path_, backup_;
};

TEST_F(XmlLog, FirstEntryGivesTheExactFile) {
    // The clock is read before and after the write, so the stamp can be checked against a range
    // and the test does not fail when the second changes in between.
    const int64_t before = static_cast<int64_t>(time(nullptr));
    ASSERT_EQ(WriteSample(), BLS_OK);
    const int64_t after = static_cast<int64_t>(time(nullptr));
    const std::string file = ReadFile(path_);
    ASSERT_EQ(file.compare(0, kHead.size(), kHead), 0);
    // Cut out by length alone; this does not yet prove that the last 11 bytes are the closing tag.
    // The comparison of the whole file below does.
    const std::string entry = file.substr(kHead.size(), file.size() - kHead.size() - kEnd.size());
    EXPECT_EQ(entry, ExpectedEntry(entry, SampleRest()));
    EXPECT_EQ(file, kHead + entry + kEnd);
    const int64_t stamp = std::stoll(Between(entry, "<TimeStamp>", "<"));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(TimeText(stamp).size(), 24u);
    // The other expectations take the category name from this same function and would agree with
    // whatever it returned, so its text is pinned once here.
    EXPECT_EQ(std::string(BLLogCategoryName(2)), "Sondarium Service");
}

// Works out both entries from the two file sizes: the second must start at the byte where the old
// closing tag stood, and its length must equal the growth of the file. The second event also has
// markup characters in its link and description, and no data, which must give an empty Data
// element.
TEST_F(XmlLog, LaterEntriesLandBeforeTheClosingTag) {
    ASSERT_EQ(WriteSample(), BLS_OK);
    const std::string first = ReadFile(path_);
    ASSERT_EQ(BLWriteXmlLogEntry(path_.c_str(), 3, 6, 7, "user", "src", "a<b", "x&y", nullptr, 0,
                                 BL_LOG_DEFAULT_LIMIT),
              BLS_OK);
    const std::string both = ReadFile(path_);
    const std::string firstEntry = first.substr(kHead.size(), first.size() - kHead.size() - 11);
    // The old closing tag is overwritten and written again after the new entry, so the start is
    // the old size less 11 and the length is the difference of the two sizes.
    const std::string second = both.substr(first.size() - kEnd.size(), both.size() - first.size());
    EXPECT_EQ(both, kHead + firstEntry + second + kEnd);
    const std::string rest = std::string("<Type>3</Type><ID>7</ID><Link>x&amp;y</Link>") +
                             "<UserInfo>user</UserInfo><Source>src</Source><Category>" +
                             BLLogCategoryName(6) +
                             "</Category><Description>a&lt;b</Description><Data></Data>";
    EXPECT_EQ(second, ExpectedEntry(second, rest));
}

// A file that does not end in its closing tag was cut short: it is cut back to its last whole
// entry and the repair is logged first. What does not start as an XML log is left alone.
TEST_F(XmlLog, FilesOfEveryShape) {
    // A row gives the old content and what must become of it. The sizes probe the limits: 37 bytes
    // is one short of a declaration, and 44 bytes ends inside the start tag, after "<Event". With
    // "zz" behind the closing tag, 13 bytes are removed: the 11 of the tag and the 2 of the junk.
    struct Case {
        const char* what;
        std::string start;
        BLStatus status;
        size_t kept;   // bytes of the old file that stay in front of the entry
        long repaired; // bytes the repair notice says were removed, -1 for no notice
    } cases[] = {
        {"short file overwritten from 0", "junk", BLS_OK, 0, -1},
        {"37 bytes overwritten", std::string(37, 'x'), BLS_OK, 0, -1},
        {"torn start tag overwritten", kHead.substr(0, 44), BLS_OK, 0, -1},
        {"declaration and start tag only", kHead, BLS_OK, kHead.size(), 0},
        {"declaration, start and 10 more", kHead + std::string(10, 'y'), BLS_OK, kHead.size(), 10},
        {"junk after the closing tag", kHead + kEnd + "zz", BLS_OK, kHead.size(), 13},
        {"empty log", kHead + kEnd, BLS_OK, kHead.size(), -1},
        {"closing tag then CR LF", kHead + kEnd + "\r\n", BLS_OK, kHead.size(), -1},
        {"closing tag only inside the declaration", kEnd + std::string(40, ' '), BLS_BAD_STATE, 0,
         -1},
        {"no XML log at all", std::string(60, 'x'), BLS_BAD_STATE, 0, -1},
    };
    MakeLogDir();
    // The rows share one path. WriteFile truncates, so nothing from the row before is left when
    // the next one starts.
    for (const Case& c : cases) {
        WriteFile(path_, c.start);
        EXPECT_EQ(WriteSample(), c.status) << c.what;
        const std::string file = ReadFile(path_);
        // A refused file must stay as it was, byte for byte, and has no entry to look at.
        if (c.status != BLS_OK) {
            EXPECT_EQ(file, c.start) << c.what;
            continue;
        }
        // A file overwritten from 0 gets a new declaration and start tag, so its entry begins
        // behind those and not at 0.
        size_t entryStart = c.kept == 0 ? kHead.size() : c.kept;
        EXPECT_EQ(file.substr(0, kHead.size()), kHead) << c.what;
        if (c.repaired >= 0) {
            // Adding 11 moves past "</LogEntry>" itself, so the notice is taken with its end tag
            // and the sample entry begins right there.
            const size_t noticeEnd = file.find("</LogEntry>", entryStart) + 11;
            const std::string notice = file.substr(entryStart, noticeEnd - entryStart);
            EXPECT_NE(notice.find("<Type>2</Type><ID>2</ID>"), std::string::npos) << c.what;
            EXPECT_NE(notice.find("<Description>Log repaired: " + std::to_string(c.repaired) +
                                  " bytes after the last complete entry were removed"),
                      std::string::npos)
                << c.what;
            entryStart = noticeEnd;
        }
        // The sizes are unsigned: in a file that is too short, the subtraction below would wrap
        // round to a huge length. The assertion stops the test before that.
        ASSERT_GE(file.size(), entryStart + kEnd.size()) << c.what;
        const std::string entry = file.substr(entryStart, file.size() - entryStart - kEnd.size());
        EXPECT_EQ(entry, ExpectedEntry(entry, SampleRest())) << c.what;
        EXPECT_EQ(file.substr(file.size() - kEnd.size()), kEnd) << c.what;
    }
}

// The search for the last whole entry reads back in blocks of 4 KiB: a cut tail longer than a
// block, and an entry end that straddles two blocks, are found all the same.
TEST_F(XmlLog, RepairFindsTheLastEntryAcrossBlocks) {
    MakeLogDir();
    ASSERT_EQ(WriteSample(), BLS_OK);
    const std::string sound = ReadFile(path_);
    const std::string entries = sound.substr(0, sound.size() - kEnd.size());
    // The bytes behind the last entry are the 11 of the closing tag plus the junk. 10000 makes the
    // tail longer than two blocks. 4080 gives 4091, so the last 4096 bytes of the file begin with
    // the final 5 bytes of "</LogEntry>" and the other 6 lie in the block before. 4085 gives
    // exactly 4096, so the entry ends where the last block begins.
    for (size_t junk : {size_t{10000}, size_t{4096 - 5 - 11}, size_t{4096 - 11}}) {
        WriteFile(path_, sound + std::string(junk, 'j'));
        ASSERT_EQ(WriteSample(), BLS_OK) << junk;
        const std::string file = ReadFile(path_);
        ASSERT_EQ(file.substr(0, entries.size()), entries) << junk;
        // The old closing tag is cut off together with the junk and counts as removed: 10000 bytes
        // of junk are reported as 10011.
        const std::string notice = "Log repaired: " + std::to_string(junk + kEnd.size()) +
                                   " bytes after the last complete entry were removed";
        EXPECT_NE(file.find(notice, entries.size()), std::string::npos) << junk;
        EXPECT_EQ(file.substr(file.size() - kEnd.size()), kEnd) << junk;
        WriteFile(path_, sound);
    }
}

// The 3000 blanks take more room than the sample entry and the closing tag together, so some would
// remain at the end if the file were not shortened after the write. White space is not damage:
// exactly one entry is expected, with no repair notice in front of it.
TEST_F(XmlLog, WhiteSpaceAfterTheClosingTagIsOverwrittenAndCut) {
    MakeLogDir();
    WriteFile(path_, kHead + kEnd + std::string(3000, ' '));
    ASSERT_EQ(WriteSample(), BLS_OK);
    const std::string file = ReadFile(path_);
    const std::string entry = file.substr(kHead.size(), file.size() - kHead.size() - kEnd.size());
    EXPECT_EQ(entry, ExpectedEntry(entry, SampleRest()));
    EXPECT_EQ(file.substr(file.size() - kEnd.size()), kEnd);
}

// Checks the limits from both sides: 512 characters are refused for user and source and 511 are
// taken, 8192 are refused for the description and 8191 are taken. A null text is allowed where an
// empty one is not.
TEST_F(XmlLog, RefusedEventsTouchNothing) {
    // The row "data too large" gives the address of this one byte with a size of 32769, so the
    // size has to be refused before the data is read.
    const uint8_t byte = 1;
    const std::string longName(512, 'n');
    const std::string longestName(511, 'n');
    const std::string longText(8192, 'd');
    struct Case {
        const char* what;
        const char* path;
        uint16_t category;
        const char* user;
        const char* source;
        const char* description;
        const uint8_t* data;
        uint32_t size;
        BLStatus status;
    } cases[] = {
        {"null path", nullptr, 1, nullptr, nullptr, nullptr, nullptr, 0, BLS_BAD_ARGUMENT},
        {"size without data", path_.c_str(), 1, nullptr, nullptr, nullptr, nullptr, 1,
         BLS_BAD_ARGUMENT},
        {"data too large", path_.c_str(), 1, nullptr, nullptr, nullptr, &byte, 32769,
         BLS_BAD_ARGUMENT},
        {"empty user", path_.c_str(), 1, "", nullptr, nullptr, nullptr, 0, BLS_BAD_ARGUMENT},
        {"user of 512", path_.c_str(), 1, longName.c_str(), nullptr, nullptr, nullptr, 0,
         BLS_BAD_ARGUMENT},
        {"empty source", path_.c_str(), 1, nullptr, "", nullptr, nullptr, 0, BLS_BAD_ARGUMENT},
        {"source of 512", path_.c_str(), 1, nullptr, longName.c_str(), nullptr, nullptr, 0,
         BLS_BAD_ARGUMENT},
        {"empty description", path_.c_str(), 1, nullptr, nullptr, "", nullptr, 0, BLS_BAD_ARGUMENT},
        {"description of 8192", path_.c_str(), 1, nullptr, nullptr, longText.c_str(), nullptr, 0,
         BLS_BAD_ARGUMENT},
        {"category 0", path_.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0, BLS_FAILED},
        {"category 7", path_.c_str(), 7, nullptr, nullptr, nullptr, nullptr, 0, BLS_FAILED},
        {"data pointer with size 0", path_.c_str(), 1, nullptr, nullptr, nullptr, &byte, 0,
         BLS_FAILED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BLWriteXmlLogEntry(c.path, 4, c.category, 1, c.user, c.source, c.description,
                                     nullptr, c.data, c.size, BL_LOG_DEFAULT_LIMIT),
                  c.status)
            << c.what;
        // Nothing deletes the file between rows, so this also fails for the rows that follow one
        // that left a file behind.
        EXPECT_FALSE(Exists(path_)) << c.what;
    }
    // The longest texts allowed are taken.
    EXPECT_EQ(BLWriteXmlLogEntry(path_.c_str(), 4, 1, 1, longestName.c_str(), longestName.c_str(),
                                 longText.substr(1).c_str(), nullptr, nullptr, 0,
                                 BL_LOG_DEFAULT_LIMIT),
              BLS_OK);
    // substr(1) drops one of the 8192 characters and leaves 8191. The search includes both tags,
    // so a shortened description would not match.
    EXPECT_NE(ReadFile(path_).find("<Description>" + longText.substr(1) + "</Description>"),
              std::string::npos);
}

// 32768 is the largest size taken; one byte more is refused in RefusedEventsTouchNothing.
TEST_F(XmlLog, LargestDataIsWrittenWhole) {
    std::string data(32768, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // The cast keeps the low 8 bits, so the values run from 0x00 to 0xFF again and again.
        // 32768 is a multiple of 256, so the last byte is 0xFF.
        data[i] = static_cast<char>(i);
    }
    ASSERT_EQ(BLWriteXmlLogEntry(path_.c_str(), 4, 1, 1, nullptr, nullptr, nullptr, nullptr,
                                 reinterpret_cast<const uint8_t*>(data.data()), 32768,
                                 BL_LOG_MAX_LIMIT),
              BLS_OK);
    const std::string list = Between(ReadFile(path_), "<Data>", "</Data>");
    // A byte takes four characters and a comma, except that the last has no comma: 5 * 32768 - 1 =
    // 163839.
    EXPECT_EQ(list.size(), 5u * 32768 - 1);
    EXPECT_EQ(list.substr(0, 14), "0x00,0x01,0x02");
    EXPECT_EQ(list.substr(list.size() - 4), "0xFF");
}

// Clearing a missing log fails and must not create one. After two entries, the cleared file must
// hold a single entry between head and end, so both old ones are gone. The & in the link is
// expected in escaped form.
TEST_F(XmlLog, ClearStartsWithTheClearedEntry) {
    EXPECT_EQ(BLClearXmlLog(path_.c_str(), 2, "Local System", "svc"), BLS_FAILED); // missing
    EXPECT_FALSE(Exists(path_));
    ASSERT_EQ(WriteSample(), BLS_OK);
    ASSERT_EQ(WriteSample(), BLS_OK);
    ASSERT_EQ(BLClearXmlLog(path_.c_str(), 2, "Local System", "svc"), BLS_OK);
    const std::string file = ReadFile(path_);
    const std::string entry = file.substr(kHead.size(), file.size() - kHead.size() - kEnd.size());
    const std::string rest =
        std::string("<Type>4</Type><ID>0</ID><Link>help/zyr/en/msgguide/wwhelp/wwhimpl/common/"
                    "html/wwhelp.htm?context=Messages_Guide&amp;topic=0000</Link>") +
        "<UserInfo>Local System</UserInfo><Source>svc</Source><Category>" + BLLogCategoryName(2) +
        "</Category><Description>Log was cleared</Description><Data></Data>";
    EXPECT_EQ(entry, ExpectedEntry(entry, rest));
}

// The limit is one byte above the size of the old file, so that file alone is still under it, yet
// it must be moved to the backup before the new entry goes in. The new log then starts with a
// notice that has its own type, ID and category but takes user and source from the event that
// caused the backup.
TEST_F(XmlLog, FullFileIsBackedUpFirst) {
    ASSERT_EQ(WriteSample(), BLS_OK);
    const std::string old = ReadFile(path_);
    ASSERT_EQ(BLWriteXmlLogEntry(path_.c_str(), 2, 3, 9, "me", "src", "after", nullptr, nullptr, 0,
                                 static_cast<uint32_t>(old.size()) + 1),
              BLS_OK);
    EXPECT_EQ(ReadFile(backup_), old);
    const std::string file = ReadFile(path_);
    // The first entry starts at kHead.size(), so searching from one byte further on finds the
    // second.
    const size_t second = file.find("<LogEntry>", kHead.size() + 1);
    ASSERT_NE(second, std::string::npos);
    const std::string backupEntry = file.substr(kHead.size(), second - kHead.size());
    const std::string event = file.substr(second, file.size() - second - kEnd.size());
    EXPECT_EQ(
        backupEntry,
        ExpectedEntry(backupEntry, std::string("<Type>4</Type><ID>1</ID><Link></Link><UserInfo>me"
                                               "</UserInfo><Source>src</Source><Category>") +
                                       BLLogCategoryName(1) +
                                       "</Category><Description>Log backup created</Description>"
                                       "<Data></Data>"));
    EXPECT_EQ(event,
              ExpectedEntry(event, std::string("<Type>2</Type><ID>9</ID><Link></Link><UserInfo>me"
                                               "</UserInfo><Source>src</Source><Category>") +
                                       BLLogCategoryName(3) +
                                       "</Category><Description>after</Description><Data></Data>"));
}

// Four threads write ten entries each to one path. The largest limit is used so that no backup
// moves entries out of the file being counted. The expected result is 40 entries, none lost, torn
// or mixed with another.
TEST_F(XmlLog, WritersOnSeveralThreadsKeepEveryEntryWhole) {
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        writers.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string text = "w" + std::to_string(t) + "." + std::to_string(i);
                EXPECT_EQ(BLWriteXmlLogEntry(path_.c_str(), 4, 1, 1, nullptr, nullptr, text.c_str(),
                                             nullptr, nullptr, 0, BL_LOG_MAX_LIMIT),
                          BLS_OK);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    const std::string file = ReadFile(path_);
    EXPECT_EQ(file.substr(0, kHead.size()), kHead);
    EXPECT_EQ(file.substr(file.size() - kEnd.size()), kEnd);
    size_t entries = 0;
    for (size_t at = file.find("<LogEntry>"); at != std::string::npos;
         at = file.find("<LogEntry>", at + 1)) {
        const size_t end = file.find("</LogEntry>", at);
        ASSERT_NE(end, std::string::npos);
        // The next entry must start right behind the 11 bytes of this end tag, unless this is the
        // last one. Text from another writer in between or inside would break this.
        EXPECT_EQ(file.find("<LogEntry>", at + 1) == std::string::npos ||
                      file.find("<LogEntry>", at + 1) == end + 11,
                  true);
        ++entries;
    }
    EXPECT_EQ(entries, static_cast<size_t>(kThreads * kEach));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const std::string text = "w" + std::to_string(t) + "." + std::to_string(i);
            // The tags on both sides make the match exact, and the texts are unique by thread and
            // index, so together with the count this shows that no entry was written twice.
            EXPECT_NE(file.find("<Description>" + text + "</Description>"), std::string::npos);
        }
    }
}

// Repeats one write with allocations made to fail. A failed write must leave no file at all, not
// even a bare head, and a successful one must hold the complete entry.
TEST_F(XmlLog, AllocationFailuresLeakNothingAndWriteWholeEntriesOnly) {
    static const uint8_t data[] = {1, 2, 3};
    const uint32_t allocations = bltest::ForEachAllocationFailure(
        [&] {
            const BLStatus status = BLWriteXmlLogEntry(path_.c_str(), 1, 2, 3, "u", "s", "d", "l&k",
                                                       data, 3, BL_LOG_DEFAULT_LIMIT);
            // False reports that the write did not go through, true further down that it did.
            if (status != BLS_OK) {
                EXPECT_FALSE(Exists(path_)) << status;
                return false;
            }
            const std::string file = ReadFile(path_);
            const std::string entry =
                file.substr(kHead.size(), file.size() - kHead.size() - kEnd.size());
            EXPECT_EQ(entry, ExpectedEntry(entry, std::string("<Type>1</Type><ID>3</ID>") +
                                                      "<Link>l&amp;k</Link><UserInfo>u</UserInfo>"
                                                      "<Source>s</Source><Category>" +
                                                      BLLogCategoryName(2) +
                                                      "</Category><Description>d</Description>"
                                                      "<Data>0x01,0x02,0x03</Data>"));
            return true;
        },
        [&] { DeleteFileA(path_.c_str()); });
    // Without this the test could pass with no failure injected at all, for instance if the
    // writer's allocations bypassed the injection.
    EXPECT_GE(allocations, 3u); // the failures above were really met
}

} // namespace
