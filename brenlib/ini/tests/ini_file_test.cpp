// The text layer on real files: creation and platform line ends, the readers' defaults, argument
// checks, the repair of an interrupted write, failed rewrites that must leave the file as it was
// (every write, the commit, the temporary file and each allocation made to fail in turn), the
// file lock against another holder, and threads writing keys to one file at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/ini/blini.h"
#include "brenlib/ini/ini_os.h"
#include "brenlib/ini/tests/ini_files.h"
#include "tests/support/fault_injection.h"
#include "tests/support/seams.h"

namespace {

using initest::ReadBytes;
using initest::TempDirectory;
using initest::WriteBytes;

// A null value is sent with size 0, which asks for a deletion; any string is sent with its
// terminator counted, so "V" goes out as size 2 and "" as size 1, which stores an empty value
// instead of deleting. The final 1 makes the call wait for the file lock; the lock test passes 0
// there to time out.
BLStatus Set(const char* section, const char* key, const char* value, const std::string& path) {
    return BLIniWrite(section, key, value, value != nullptr ? (uint32_t)strlen(value) + 1 : 0,
                      path.c_str(), 1);
}

// Reads with no default, so a missing key or section has to come back as an empty string. A status
// other than the expected one is recorded as a failure but does not stop the test. The buffer
// holds values of up to 255 characters; longer ones need their own call to BLIniRead.
std::string Get(const char* section, const char* key, const std::string& path,
                BLStatus expected = BLS_OK) {
    char out[256];
    uint32_t size = sizeof out;
    EXPECT_EQ(expected, BLIniRead(section, key, out, &size, nullptr, 0, path.c_str(), 1));
    return out;
}

TEST(IniFile, CreatesWithPlatformLineEndsAndAppendsSections) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    ASSERT_EQ(BLS_OK, Set("S", "K", "V", path));
    EXPECT_EQ("[S]\r\nK=V\r\n", ReadBytes(path));
    ASSERT_EQ(BLS_OK, Set("T", "K", "W", path));
    // A section added after existing text is set off by one blank line, which a first section in a
    // new file does not get.
    EXPECT_EQ("[S]\r\nK=V\r\n\r\n[T]\r\nK=W\r\n", ReadBytes(path));
    ASSERT_EQ(BLS_OK, Set("S", "K", "X", path));
    // An empty string is a value: the line "L=" is stored. It goes directly after the last key of
    // [S], ahead of the blank line that separates [T].
    ASSERT_EQ(BLS_OK, Set("S", "L", "", path));
    EXPECT_EQ("[S]\r\nK=X\r\nL=\r\n\r\n[T]\r\nK=W\r\n", ReadBytes(path));
    EXPECT_EQ("X", Get("S", "K", path));
    EXPECT_EQ(std::vector<std::string>{"a.ini"}, dir.Names()) << "no temporary file is left";
}

TEST(IniFile, CreatesTheDirectoryLevel) {
    TempDirectory dir;
    const std::string sub = dir.Path() + "\\ini";
    const std::string path = sub + "\\b.ini";
    ASSERT_EQ(BLS_OK, Set("S", "K", "V", path));
    EXPECT_EQ("V", Get("S", "K", path));
    // The file goes first, because RemoveDirectoryA refuses a directory that still has something
    // in it.
    DeleteFileA(path.c_str());
    RemoveDirectoryA(sub.c_str());
    EXPECT_EQ(BLS_FAILED, Set("S", "K", "V", dir.Path() + "\\no\\such\\c.ini"))
        << "only one level is created";
}

// "C:" alone names the drive's current directory, so the rewrite's temporary file must be
// chosen in the root, not where the process happens to stand; a root-relative path works too.
TEST(IniFile, AFileAtTheDriveRootIsRewrittenInTheRoot) {
    TempDirectory elsewhere;
    // The process stands in an empty directory, so a temporary file made in the current directory
    // by mistake would show up in its Names().
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.Path().c_str()));
    const std::string name = "tqvexa-root-" + std::to_string(GetCurrentProcessId()) + ".ini";
    // The second spelling is resolved against the current drive, while the checks read through
    // "C:\". The temporary directory entered above therefore has to be on drive C for both
    // spellings to mean the same file.
    for (const std::string& path : {"C:\\" + name, "\\" + name}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(BLS_OK, Set("S", "K", "V", path));
        ASSERT_EQ(BLS_OK, Set("S", "K", "W", path)) << "the rewrite";
        EXPECT_EQ("[S]\r\nK=W\r\n", ReadBytes("C:\\" + name));
        EXPECT_TRUE(elsewhere.Names().empty()) << "nothing is made in the current directory";
        // Deleting the file makes the next spelling start with a creation again, so both the
        // creation and the rewrite are tried for each path.
        DeleteFileA(("C:\\" + name).c_str());
    }
    // Windows does not remove a directory that is some process's current one, so the process has
    // to leave it before the TempDirectory is destroyed.
    SetCurrentDirectoryA("C:\\");
}

TEST(IniFile, ReadDefaults) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    ASSERT_EQ(BLS_OK, Set("S", "hello", "hello", path));
    // The size is capacity on the way in and a byte count with terminator on the way out. "hello"
    // needs 6: with capacity 3 the call reports 6 and leaves the buffer as it was. A default is
    // cut to fit instead: "abc" with capacity 2 becomes "a" and size 2. A null default or one of
    // size 0 gives an empty string and size 0.
    struct Row {
        const char* section;
        const char* key;
        uint32_t capacity;
        const char* defaultValue;
        uint32_t defaultSize;
        BLStatus status;
        uint32_t size;
        const char* out;
    } const rows[] = {
        {"S", "hello", 6, "abc", 4, BLS_OK, 6, "hello"},
        {"S", "hello", 3, "abc", 4, BLS_BUFFER_TOO_SMALL, 6, "##"}, // no default
        {"S", "x", 2, "abc", 4, BLS_NO_KEY, 2, "a"},
        {"S", "x", 8, "abc", 4, BLS_NO_KEY, 4, "abc"},
        {"S", "x", 8, "abc", 0, BLS_NO_KEY, 0, ""},
        {"S", "x", 8, nullptr, 4, BLS_NO_KEY, 0, ""},
        {"T", "x", 8, "abc", 4, BLS_NO_SECTION, 4, "abc"},
    };
    for (const Row& row : rows) {
        char out[16];
        memset(out, '#', sizeof out);
        // The '#' filling shows what the call left untouched, and this terminator keeps the string
        // comparison inside the given capacity. With capacity 3 an untouched buffer reads "##";
        // with capacity 8 and an empty default, the call itself must write a zero at the start or
        // the filling would show.
        out[row.capacity - 1] = '\0';
        uint32_t size = row.capacity;
        EXPECT_EQ(row.status, BLIniRead(row.section, row.key, out, &size, row.defaultValue,
                                        row.defaultSize, path.c_str(), 1))
            << row.key << " " << row.capacity;
        EXPECT_EQ(row.size, size) << row.key << " " << row.capacity;
        EXPECT_STREQ(row.out, out) << row.key << " " << row.capacity;
    }
    char out[8];
    uint32_t size = sizeof out;
    // A file that cannot be opened still yields the default, with size 5 for "dflt" and its
    // terminator; the status alone tells the caller why.
    EXPECT_EQ(BLS_OPEN_FAILED,
              BLIniRead("S", "k", out, &size, "dflt", 5, dir.File("none.ini").c_str(), 1));
    EXPECT_STREQ("dflt", out);
    EXPECT_EQ(5u, size);
}

TEST(IniFile, ArgumentChecks) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    const std::string name255(255, 'n');
    const std::string name256(256, 'n');
    const std::string value8192(8192, 'v');
    const std::string value8193(8193, 'v');
    const std::string endsInSeparator = dir.Path() + "\\";
    // The size must be the value's length plus one, so "v" passes with 2 and is refused with 1 or
    // 3. The longest accepted name is 255 characters and the longest value 8192. The order of the
    // rows matters: the last is the first to create the file, and the deletions before it count on
    // the file being missing.
    struct Row {
        const char* section;
        const char* key;
        const char* value;
        uint32_t size;
        const char* path;
        BLStatus status;
    } const rows[] = {
        {nullptr, "k", "v", 2, path.c_str(), BLS_BAD_ARGUMENT},
        {"s", "k", "v", 2, nullptr, BLS_BAD_ARGUMENT},
        {"s", "k", "v", 2, "", BLS_BAD_ARGUMENT},
        {name256.c_str(), "k", "v", 2, path.c_str(), BLS_BAD_ARGUMENT},
        {"s", name256.c_str(), "v", 2, path.c_str(), BLS_BAD_ARGUMENT},
        {"s", "k", "v", 2, endsInSeparator.c_str(), BLS_BAD_ARGUMENT},
        {"s", "k", "v", 3, path.c_str(), BLS_BAD_VALUE},
        {"s", "k", "v", 1, path.c_str(), BLS_BAD_VALUE},
        {"s", "k", nullptr, 1, path.c_str(), BLS_BAD_VALUE},
        {"s", "k", value8193.c_str(), 8194, path.c_str(), BLS_BAD_VALUE},
        {"s", "k", nullptr, 0, path.c_str(), BLS_BAD_VALUE}, // delete from a missing file
        {"s", nullptr, nullptr, 0, path.c_str(), BLS_BAD_VALUE},
        {"s", nullptr, "v", 2, path.c_str(), BLS_BAD_VALUE}, // no key to create the section with
        {name255.c_str(), name255.c_str(), value8192.c_str(), 8193, path.c_str(), BLS_OK},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.status, BLIniWrite(row.section, row.key, row.value, row.size, row.path, 1))
            << (row.key != nullptr ? row.key : "(null)") << " " << row.size;
    }
    // The buffer is exactly the 8192 characters of the longest value plus the terminator, so this
    // read also covers a value that fills its buffer to the last byte.
    char value[8193];
    uint32_t size = sizeof value;
    EXPECT_EQ(BLS_OK, BLIniRead(name255.c_str(), name255.c_str(), value, &size, nullptr, 0,
                                path.c_str(), 1));
    EXPECT_EQ(value8192, value) << "the longest line reads back whole";

    char out[4];
    // A capacity of zero is a bad argument, not a buffer that is too small.
    size = 0;
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLIniRead("s", "k", out, &size, nullptr, 0, path.c_str(), 1));
    size = sizeof out;
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLIniRead("s", "k", nullptr, &size, nullptr, 0, path.c_str(), 1));
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLIniRead("s", "k", out, &size, nullptr, 0, "", 1));
    // With section and key both null the call asks for the list of sections, and there a capacity
    // of one byte is already refused as a bad argument.
    size = 1;
    EXPECT_EQ(BLS_BAD_ARGUMENT,
              BLIniRead(nullptr, nullptr, out, &size, nullptr, 0, path.c_str(), 1));
}

TEST(IniFile, DeletesKeysAndSections) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, "[r]\r\nx=1\r\n[s]\r\na=1\r\n; goes\r\n[t]\r\nb=2\r\n");
    // Deleting a key that its section lacks succeeds and changes no byte, whereas deleting from a
    // section that does not exist, as at the end of this test, is BLS_BAD_VALUE.
    EXPECT_EQ(BLS_OK, Set("s", "zz", nullptr, path));
    EXPECT_EQ("[r]\r\nx=1\r\n[s]\r\na=1\r\n; goes\r\n[t]\r\nb=2\r\n", ReadBytes(path));
    EXPECT_EQ(BLS_OK, Set("r", "x", nullptr, path));
    // Deleting a section takes the lines from its header up to the next header, so the comment ";
    // goes" disappears with it. [r], whose last key was deleted just before, keeps its header.
    EXPECT_EQ(BLS_OK, BLIniWrite("s", nullptr, nullptr, 0, path.c_str(), 1));
    EXPECT_EQ("[r]\r\n[t]\r\nb=2\r\n", ReadBytes(path));
    EXPECT_EQ(BLS_BAD_VALUE, Set("u", "k", nullptr, path)) << "nothing to delete";
}

TEST(IniFile, ListsSectionsAndKeys) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, "[a]\nk=1\n[b]\n[a]\nj=2\n");
    char out[16];
    uint32_t size = sizeof out;
    EXPECT_EQ(BLS_OK, BLIniRead(nullptr, nullptr, out, &size, nullptr, 0, path.c_str(), 1));
    EXPECT_EQ(7u, size);
    // Each name ends in a zero and one more zero ends the list: a, 0, b, 0, a, 0, 0 makes 7 bytes,
    // the last being the literal's own terminator. A section that occurs twice is listed twice.
    EXPECT_EQ(0, memcmp("a\0b\0a\0", out, 7));
    size = sizeof out;
    // The keys come from the first [a] alone: "k", its zero and the closing zero make 3 bytes, and
    // "j" from the second [a] does not appear.
    EXPECT_EQ(BLS_OK, BLIniRead("a", nullptr, out, &size, nullptr, 0, path.c_str(), 1));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(0, memcmp("k\0", out, 3));
}

TEST(IniFile, MalformedHeaderBeforeTheSection) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    const std::string content = "[x\r\n[s]\r\nk=1\r\n";
    WriteBytes(path, content);
    // The header "[x" has no closing bracket, and the search for [s] stops there with an error
    // even though [s] is well formed further down. A write gives the same answer and must leave
    // neither a change nor a temporary file.
    EXPECT_EQ("", Get("s", "k", path, BLS_BAD_FORMAT));
    EXPECT_EQ(BLS_BAD_FORMAT, Set("s", "k", "2", path));
    EXPECT_EQ(content, ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"a.ini"}, dir.Names());
}

// Files are read as bytes: lines keep their own ends, zero bytes and Ctrl-Z are data.
TEST(IniFile, RewriteCarriesEveryByte) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    // The length is passed because the text contains a zero byte, at which the constructor taking
    // a plain C string would stop. The changed line gets a platform end, so the content grows from
    // 15 to 16 bytes while the other lines keep "\n".
    WriteBytes(path, std::string("[s]\n; a\0b\x1a\nk=1\n", 15));
    ASSERT_EQ(BLS_OK, Set("s", "k", "2", path));
    EXPECT_EQ(std::string("[s]\n; a\0b\x1a\nk=2\r\n", 16), ReadBytes(path));
    // The literal is split after the escape because a hexadecimal escape takes in as many hex
    // digits as follow, and "b" is one of them.
    ASSERT_EQ(BLS_OK, Set("s", "z",
                          "a\x1a"
                          "b",
                          path));
    // This key lies beyond the Ctrl-Z now stored in z. A reader in text mode would take that byte
    // for the end of the file and miss the key.
    ASSERT_EQ(BLS_OK, Set("s", "after", "1", path));
    EXPECT_EQ("a\x1a"
              "b",
              Get("s", "z", path));
    EXPECT_EQ("1", Get("s", "after", path));
    ASSERT_EQ(BLS_OK, Set("s", "k", "3", path));
    EXPECT_EQ(std::string("[s]\n; a\0b\x1a\nk=3\r\nz=a\x1a"
                          "b\r\nafter=1\r\n",
                          32),
              ReadBytes(path));
}

// The next call, holding the lock, finishes or undoes what a write stopped at any step left:
// the old content alone goes back, and a stale copy of either kind goes away.
TEST(IniFile, RepairsWhatAnInterruptedWriteLeft) {
    // "~old" holds the content moved aside and "~new" the content being written. If the file is
    // missing, the old content is put back, even where the new one looks complete, since that
    // write was never reported as done. If the file exists it wins, and both copies are leftovers:
    // the last two rows read "V", the value the file was set up with.
    struct Row {
        const char* what;
        bool file;
        const char* old;   // content under the old name, or null
        const char* fresh; // content under the new name, or null
        const char* value; // K read back
    } const rows[] = {
        {"stopped between the renames", false, "[S]\r\nK=old\r\n", "[S]\r\nK=new\r\n", "old"},
        {"stopped between the renames, new content gone", false, "[S]\r\nK=old\r\n", nullptr,
         "old"},
        {"stopped before deleting the old content", true, "[S]\r\nK=old\r\n", nullptr, "V"},
        {"stopped while writing the new content", true, nullptr, "[S]\r\nK=ne", "V"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Once the read alone has to make the repair, and once a write comes first and makes it.
        for (const bool write : {false, true}) {
            TempDirectory dir;
            const std::string path = dir.File("a.ini");
            ASSERT_EQ(BLS_OK, Set("S", "K", "V", path));
            if (!row.file) {
                DeleteFileA(path.c_str());
            }
            if (row.old != nullptr) {
                WriteBytes(path + "~old", row.old);
            }
            if (row.fresh != nullptr) {
                WriteBytes(path + "~new", row.fresh);
            }
            if (write) {
                // The write uses another key, so K still shows which content the repair chose.
                ASSERT_EQ(BLS_OK, Set("S", "L", "1", path));
            }
            EXPECT_EQ(row.value, Get("S", "K", path));
            EXPECT_EQ(std::vector<std::string>{"a.ini"}, dir.Names());
        }
    }
}

// A user's own backup under the name the file utilities give (a.bak) is not the service's.
TEST(IniFile, LeavesAFileOfTheBackupNameAlone) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(dir.File("a.bak"), "mine");
    ASSERT_EQ(BLS_OK, Set("S", "K", "V", path));
    // The first call created the file; this second one replaces existing content, the step at
    // which a backup is made and a.bak could be overwritten.
    ASSERT_EQ(BLS_OK, Set("S", "K", "W", path));
    EXPECT_EQ("mine", ReadBytes(dir.File("a.bak")));
    EXPECT_EQ("W", Get("S", "K", path));
}

// What cannot be read back as written is refused, the file unchanged: line ends anywhere, "]" in
// a section name, "=" in a key, and keys that readers take for a header, a comment or blanks.
TEST(IniFile, RefusesNamesAndValuesThatWouldNotReadBack) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    const std::string before = "[s]\r\nk=1\r\n\r\n[t]\r\nx=2\r\n";
    WriteBytes(path, before);
    // A bad value gives BLS_BAD_VALUE and a bad name BLS_BAD_ARGUMENT. Names are checked for
    // deletions too, as the two rows with a null value show.
    struct Row {
        const char* section;
        const char* key;
        const char* value;
        BLStatus status;
    } const rows[] = {
        {"s", "k", "a\n[evil]\nx=1", BLS_BAD_VALUE}, {"s", "k", "a\nnewkey=1", BLS_BAD_VALUE},
        {"s", "k", "a\rb", BLS_BAD_VALUE},           {"a]b", "k", "1", BLS_BAD_ARGUMENT},
        {"a\nb", "k", "1", BLS_BAD_ARGUMENT},        {"s\r", "k", "1", BLS_BAD_ARGUMENT},
        {"s", "a\nb", "1", BLS_BAD_ARGUMENT},        {"s", "a=b", "1", BLS_BAD_ARGUMENT},
        {"s", "[x", "1", BLS_BAD_ARGUMENT},          {"s", ";x", "1", BLS_BAD_ARGUMENT},
        {"s", "#x", "1", BLS_BAD_ARGUMENT},          {"s", " x", "1", BLS_BAD_ARGUMENT},
        {"s", "\tx", "1", BLS_BAD_ARGUMENT},         {"s", "a=b", nullptr, BLS_BAD_ARGUMENT},
        {"a]b", nullptr, nullptr, BLS_BAD_ARGUMENT},
    };
    for (const Row& row : rows) {
        // The size always fits the string, so a refusal can come from the content alone and not
        // from a wrong length.
        const uint32_t size = row.value != nullptr ? (uint32_t)strlen(row.value) + 1 : 0;
        EXPECT_EQ(row.status, BLIniWrite(row.section, row.key, row.value, size, path.c_str(), 1))
            << row.section << " " << row.key;
        EXPECT_EQ(before, ReadBytes(path));
    }
    // Near misses that do read back as written.
    const struct {
        // A line is split at its first "=", so "=" and ";" are fine within a value, and "]" and
        // ";" within a key that does not start with ";". Blanks around a value and after a key are
        // kept and belong to them: "k " must be asked for with its blank.
        const char* section;
        const char* key;
        const char* value;
    } accepted[] = {{"s", "a]b", "x=y;z"}, {"[s", "k ", " v "}, {" s", "a;b", "#"}};
    for (const auto& row : accepted) {
        ASSERT_EQ(BLS_OK, Set(row.section, row.key, row.value, path)) << row.key;
        EXPECT_EQ(row.value, Get(row.section, row.key, path)) << row.key;
    }
}

// A last line without a line end is ended before the new text, for a key and for a section.
TEST(IniFile, NewTextAfterAnOpenLastLine) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    // The open last line is a key in one case and the section's header itself in the other.
    // Without the added line end the new key would be glued on, as in "[s]probe=v1".
    for (const char* before : {"[s]\r\nNa = K+2", "[s]"}) {
        WriteBytes(path, before);
        ASSERT_EQ(BLS_OK, Set("s", "probe", "v1", path));
        ASSERT_EQ(BLS_OK, Set("t", "k", "v2", path));
        EXPECT_EQ(std::string(before) + "\r\nprobe=v1\r\n\r\n[t]\r\nk=v2\r\n", ReadBytes(path));
        EXPECT_EQ("v1", Get("s", "probe", path));
    }
    WriteBytes(path, "[s]\r\nNa = K+2");
    ASSERT_EQ(BLS_OK, Set("s", "probe", "v1", path));
    // The old line keeps its meaning after the rewrite: the key is "Na " and the value " K+2",
    // because blanks beside "=" are not trimmed.
    EXPECT_EQ(" K+2", Get("s", "Na ", path));
}

// Adding a section and deleting it again leaves the file as it was, however often.
TEST(IniFile, AddingAndDeletingASectionLeavesNoBlankLines) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    const std::string before = "; settings\r\n[s]\r\nk=1\r\n";
    WriteBytes(path, before);
    // Adding [n] also writes the blank line before it, and the deletion has to take that line
    // back. If it did not, the 20 cycles would leave 20 blank lines.
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_EQ(BLS_OK, Set("n", "k", "v", path));
        ASSERT_EQ(BLS_OK, Set("n", nullptr, nullptr, path));
    }
    EXPECT_EQ(before, ReadBytes(path));
}

// A path too long for the service's names is refused, never cut into another file's name.
TEST(IniFile, LongPathsAreRefusedNotCut) {
    TempDirectory dir;
    std::string folder = dir.Path() + "\\";
    // The folder's path is filled up to exactly 250 characters, so that the 6 characters of
    // "\a.ini" bring it to 256. The directory's own path and its separator must come to less than
    // 250 for the subtraction to work.
    folder += std::string(250 - folder.size(), 'f');
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string a = folder + "\\a.ini"; // 256 characters: one too many
    const std::string b = folder + "\\b.ini";
    EXPECT_EQ(BLS_BAD_ARGUMENT, Set("s", "k", "a", a));
    EXPECT_EQ(BLS_BAD_ARGUMENT, Set("s", "k", "b", b));
    char out[8];
    uint32_t size = sizeof out;
    // A refused path is not treated like a missing file: the status is BLS_BAD_ARGUMENT even
    // though a default is given.
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLIniRead("s", "k", out, &size, "d", 2, b.c_str(), 1));
    // One character less in the folder gives 249 + 6 = 255, the longest path that is accepted.
    const std::string fits = folder.substr(0, folder.size() - 1) + "\\a.ini"; // 255
    ASSERT_TRUE(CreateDirectoryA(fits.substr(0, fits.size() - 6).c_str(), nullptr));
    ASSERT_EQ(BLS_OK, Set("s", "k", "a", fits));
    EXPECT_EQ("a", Get("s", "k", fits));
}

using FailingWrite = bltest::FailingCall<BLIniOs, &BLIniOsCalls::writeStream>;
using FailingRename = bltest::FailingCall<BLFileUtilOs, &BLFileUtilOsCalls::renameFile>;

// The blank line and the comment stand between the two sections so that the place of a new key in
// [s] can be seen: it belongs right after "a=1", before both.
const char kBefore[] = "; top\r\n[s]\r\na=1\r\n\r\n; c\r\n[t]\r\nb=2\r\n";

TEST(IniFile, FailedRewriteLeavesTheFileAsItWas) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kBefore);
    {
        // Each block has its own Seams, so a failure arranged for one step does not carry over
        // into the next.
        bltest::Seams seams;
        // The loop lets the first write to the stream fail, then the second, and so on, without
        // knowing how many a rewrite makes. It ends when fewer calls were made than the number
        // armed, for then nothing failed. With three writes, rounds 1 to 3 must report an error
        // and round 4 must succeed.
        for (int failing = 1;; ++failing) {
            FailingWrite::Arm(seams, failing, -1);
            const BLStatus status = Set("s", "k", "v", path);
            if (FailingWrite::Calls() < failing) {
                EXPECT_EQ(BLS_OK, status);
                break;
            }
            EXPECT_EQ(BLS_WRITE_ERROR, status) << "write " << failing;
            EXPECT_EQ(kBefore, ReadBytes(path)) << "write " << failing;
            EXPECT_EQ(std::vector<std::string>{"a.ini"}, dir.Names());
        }
    }
    const std::string after = "; top\r\n[s]\r\na=1\r\nk=v\r\n\r\n; c\r\n[t]\r\nb=2\r\n";
    EXPECT_EQ(after, ReadBytes(path));
    {
        bltest::Seams seams;
        // Here the bytes are written but cannot be committed. That counts as a write error, and
        // the new content must not take the file's place.
        seams.Override(BLIniOs(), &BLIniOsCalls::commitStream, [](FILE*) -> int32_t { return -1; });
        EXPECT_EQ(BLS_WRITE_ERROR, Set("s", "k", "w", path));
        EXPECT_EQ(after, ReadBytes(path));
    }
    {
        bltest::Seams seams;
        seams.Override(BLFileUtilOs(), &BLFileUtilOsCalls::openStream,
                       [](const char* name, const char* mode) -> FILE* {
                           // Modes starting with 'r' go through to the real function, so the file
                           // can still be read; opening any other way fails, as if no temporary
                           // file could be made. Adding a section fails in the same way, which
                           // shows that it does not open the file itself for appending.
                           return mode[0] == 'r'
                                      ? bltest::Original(BLFileUtilOs()).openStream(name, mode)
                                      : nullptr;
                       });
        EXPECT_EQ(BLS_CREATE_FAILED, Set("s", "k", "w", path));
        EXPECT_EQ(BLS_CREATE_FAILED, Set("new", "k", "w", path)) << "appending";
        EXPECT_EQ(after, ReadBytes(path));
    }
    {
        // Every rename refused: the file cannot be moved aside, so nothing changes.
        bltest::Seams seams;
        seams.Override(BLFileUtilOs(), &BLFileUtilOsCalls::renameFile,
                       [](const char*, const char*) -> int32_t { return -1; });
        EXPECT_EQ(BLS_FAILED, Set("s", "k", "w", path));
        EXPECT_EQ(after, ReadBytes(path));
    }
    {
        // The new file cannot take the file's place: the old content is under the backup name,
        // and the next call puts it back.
        bltest::Seams seams;
        // The first rename moves the file aside and the second would put the new content in its
        // place. Failing the second leaves no file under its own name until the next call repairs
        // it.
        FailingRename::Arm(seams, 2, -1);
        EXPECT_EQ(BLS_EXISTS, Set("s", "k", "w", path));
    }
    // A plain read is enough to trigger the repair. The content is then the one from before the
    // failed call, with k=v and not k=w.
    EXPECT_EQ("1", Get("s", "a", path));
    EXPECT_EQ(after, ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"a.ini"}, dir.Names());
}

TEST(IniFile, AllocationFailuresLeaveTheFileAsItWas) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, kBefore);
    // The first function answers whether the write went through; after any failure the file must
    // still equal kBefore. The second puts the starting content back, so that comparison stays
    // valid from one attempt to the next.
    bltest::ForEachAllocationFailure(
        [&] {
            const BLStatus status = Set("s", "k", "v", path);
            if (status != BLS_OK) {
                EXPECT_EQ(kBefore, ReadBytes(path));
                return false;
            }
            return true;
        },
        [&] { WriteBytes(path, kBefore); });
    // A read changes nothing on disk, so there is nothing to restore between attempts. It counts
    // as done when both the status and the value are right.
    bltest::ForEachAllocationFailure(
        [&] {
            char out[8];
            uint32_t size = sizeof out;
            const BLStatus status = BLIniRead("t", "b", out, &size, nullptr, 0, path.c_str(), 1);
            return status == BLS_OK && std::string(out) == "2";
        },
        [] {});
}

TEST(IniFile, HeldLockMakesANonWaitingCallTimeOut) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    ASSERT_EQ(BLS_OK, Set("S", "K", "V", path));
    // FileLockName gives the full path in upper case, the name the service also uses, so the test
    // holds the very lock that the calls below need.
    MutexObject* lock = BLRWLockCreate(initest::FileLockName(path).c_str());
    ASSERT_NE(nullptr, lock);
    ASSERT_EQ(BLS_OK, BLRWLockAcquire(lock, BL_RWLOCK_WRITE, 1));
    BLStatus read = BLS_OK;
    BLStatus write = BLS_OK;
    // The calls come from a second thread, so that they meet a lock held by someone else. Their
    // final argument 0 asks them not to wait.
    std::thread other([&] {
        char out[8];
        uint32_t size = sizeof out;
        read = BLIniRead("S", "K", out, &size, nullptr, 0, path.c_str(), 0);
        write = BLIniWrite("S", "K", "W", 2, path.c_str(), 0);
    });
    // The join comes before the release, so the lock is held throughout both calls, and before the
    // two statuses are read, which the other thread writes without any lock of its own.
    other.join();
    BLRWLockRelease(lock);
    BLRWLockDestroy(lock);
    EXPECT_EQ(BLS_TIMEOUT, read);
    EXPECT_EQ(BLS_TIMEOUT, write);
    // This waiting call succeeds once the lock is free, and finds the value that the timed-out
    // write must not have changed.
    EXPECT_EQ("V", Get("S", "K", path));
}

TEST(IniFile, ThreadsWritingAtOnceLoseNoKey) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    constexpr int kThreads = 4;
    constexpr int kKeys = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread's number is captured by value because the loop goes on changing it; the path
        // can be a reference since the threads are joined before it goes out of scope.
        threads.emplace_back([&path, t] {
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
                // Each thread alternates between two sections, so keys are added in the middle of
                // the file as well as at its end. A write replaces the whole content: two writers
                // starting from the same content would lose a key, and 4 × 20 = 80 keys must be
                // found afterwards.
                const char* section = k % 2 == 0 ? "even" : "odd";
                // The key serves as its own value, so the check below also catches a value stored
                // under the wrong key.
                EXPECT_EQ(BLS_OK, Set(section, key.c_str(), key.c_str(), path));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
            EXPECT_EQ(key, Get(k % 2 == 0 ? "even" : "odd", key.c_str(), path));
        }
    }
    EXPECT_EQ(std::vector<std::string>{"a.ini"}, dir.Names());
}

std::string WorkingDirectory() {
    // Twice MAX_PATH, because a test below works in a directory of 256 characters and compares the
    // whole path.
    char path[MAX_PATH * 2] = {};
    GetCurrentDirectoryA(sizeof path, path);
    return path;
}

// Rewrites never move the process's working directory: two threads rewriting files in two
// folders, and a third writing a relative path meanwhile, whose files must all land where it is.
TEST(IniFile, RewritesLeaveTheWorkingDirectoryAlone) {
    TempDirectory dir;
    const std::string before = WorkingDirectory();
    // The working directory belongs to the whole process, so it is set before the writers start
    // and not touched again until they are joined.
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    for (const char* folder : {"a", "b"}) {
        ASSERT_TRUE(CreateDirectoryA(dir.File(folder).c_str(), nullptr));
    }
    std::vector<std::thread> writers;
    for (const char* folder : {"a", "b"}) {
        writers.emplace_back([&dir, folder] {
            const std::string path = dir.File(folder) + "\\f.ini";
            for (int i = 0; i < 30; ++i) {
                EXPECT_EQ(BLS_OK, Set("s", "k", std::to_string(i).c_str(), path));
            }
        });
    }
    for (int i = 0; i < 30; ++i) {
        // If a rewrite in another thread moved the process into "a" or "b" even for a moment, this
        // relative path could land there, and a second rel.ini would appear in that folder.
        EXPECT_EQ(BLS_OK, Set("s", "k", std::to_string(i).c_str(), "rel.ini"));
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(dir.Path(), WorkingDirectory());
    EXPECT_EQ(std::vector<std::string>{"rel.ini"}, dir.Names());
    EXPECT_EQ("29", Get("s", "k", dir.File("rel.ini")));
    // The process leaves the directory before the TempDirectory is destroyed, because Windows does
    // not remove a current directory.
    SetCurrentDirectoryA(before.c_str());
}

// A working directory of 256 characters or more is legal on Windows: writes to an absolute path
// do not depend on it.
TEST(IniFile, WritesFromALongWorkingDirectory) {
    TempDirectory dir;
    const std::string before = WorkingDirectory();
    std::string deep = dir.Path();
    while (deep.size() < 256) {
        // Each round adds a separator and up to 40 characters, with the last segment cut so that
        // the total is exactly 256. From 224 characters, for example, 256 - 224 - 1 = 31 are left,
        // and 224 + 1 + 31 = 256.
        const size_t segment = std::min<size_t>(40, 256 - deep.size() - 1);
        deep += "\\" + std::string(segment, 'd');
        ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
    }
    ASSERT_EQ(256u, deep.size());
    ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str()));
    const std::string path = dir.File("a.ini");
    EXPECT_EQ(BLS_OK, Set("s", "k", "1", path));
    // The second write replaces existing content, so the temporary file and the renames are also
    // tried from the long directory, not just the creation.
    EXPECT_EQ(BLS_OK, Set("s", "k", "2", path));
    char name[BL_TEMP_NAME_SIZE];
    uint32_t size = sizeof name;
    // The name function is given an absolute directory and must likewise work without the current
    // one fitting any buffer of its own.
    EXPECT_EQ(BLS_OK, BLTempName(dir.Path().c_str(), name, &size));
    EXPECT_EQ(deep, WorkingDirectory());
    SetCurrentDirectoryA(before.c_str());
    EXPECT_EQ("2", Get("s", "k", path));
}

} // namespace
