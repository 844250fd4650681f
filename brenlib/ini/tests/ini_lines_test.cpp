// The INI line format and its algorithms over in-memory text: headers and key lines, the
// listings and the value search with buffers roomy, exact and one short, and the rewrite of a
// section (set, replace, delete) including read errors, failing writes and allocation failures.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "brenlib/ini/ini_lines.h"
#include "brenlib/ini/tests/ini_memory.h"
#include "tests/support/fault_injection.h"

namespace {

using initest::MemorySink;
using initest::MemorySource;

// Built from pointer and length, so the span needs no zero after it and a zero byte inside it
// would not cut the text short.
std::string Text(blini::Span span) {
    return std::string(span.text, span.length);
}

// A name runs from the bracket to the first "]", so "[a]]" gives "a" and whatever follows is
// ignored. Blanks and tabs may stand before the bracket, but a CR there makes the line no header.
// "[]" is a header with an empty name, which is not the same as a malformed one, where the closing
// bracket is missing.
TEST(IniLines, HeaderForms) {
    struct Row {
        const char* line;
        blini::Header header;
        // Null where the line is no header or a malformed one; the span is then not looked at.
        const char* name;
    } const rows[] = {
        {"[a]\n", blini::Header::kHeader, "a"},
        {" \t[a b] trailing ; x\n", blini::Header::kHeader, "a b"},
        {"[]\n", blini::Header::kHeader, ""},
        {"[a]]\n", blini::Header::kHeader, "a"},
        {"[a\n", blini::Header::kMalformed, nullptr},
        {"  [", blini::Header::kMalformed, nullptr},
        {"x[a]\n", blini::Header::kNotHeader, nullptr},
        {"\r[a]\n", blini::Header::kNotHeader, nullptr},
        {"", blini::Header::kNotHeader, nullptr},
    };
    for (const Row& row : rows) {
        blini::Span name{};
        // The line text is added to the failure message because the rows share this one check.
        EXPECT_EQ(row.header, blini::ParseHeader(row.line, &name)) << row.line;
        if (row.name != nullptr) {
            EXPECT_EQ(row.name, Text(name)) << row.line;
        }
    }
}

// The first "=" splits the line, so "K=a=b" has the value "a=b". The key loses its leading blanks
// but keeps trailing ones, and the value keeps both, so "K =1" names "K " and not "K". The value
// loses one line end (LF, CR LF or a CR at the very end), while a CR in its middle stays. "=v" is
// still a key line, with an empty name.
TEST(IniLines, KeyLineForms) {
    struct Row {
        const char* line;
        const char* key; // null: not a key line
        const char* value;
    } const rows[] = {
        {"K=1\n", "K", "1"},
        {"K =1\n", "K ", "1"},
        {"K= 1 \n", "K", " 1 "},
        {" \tK=a=b", "K", "a=b"},
        {"K=\n", "K", ""},
        {"=v\n", "", "v"},
        {"K=v\r\n", "K", "v"},
        {"K=v\r", "K", "v"}, // what is left of a CR LF at the end of the file
        {"K=v\rw\n", "K", "v\rw"},
        {"  ;K=1\n", ";K", "1"}, // a comment only in the first column
        {";K=1\n", nullptr, nullptr},
        {"#K=1\n", nullptr, nullptr},
        {"no equals\n", nullptr, nullptr},
        {"\n", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        blini::Span key{};
        blini::Span value{};
        const bool isKey = blini::ParseKeyLine(row.line, &key, &value);
        // ASSERT rather than EXPECT: a wrong answer leaves the test here, before the spans are
        // compared, and the later rows are not run.
        ASSERT_EQ(row.key != nullptr, isKey) << row.line;
        if (isKey) {
            EXPECT_EQ(row.key, Text(key)) << row.line;
            EXPECT_EQ(row.value, Text(value)) << row.line;
        }
    }
}

// The size goes in as the capacity. With BLS_OK or BLS_BUFFER_TOO_SMALL it comes back as the bytes
// the whole list needs; in the rows with another status it keeps the value passed in. Callers can
// therefore tell from a too small answer how large a buffer to bring.
struct ListRow {
    const char* file;
    const char* section; // null: list the sections
    uint32_t capacity;
    BLStatus status;
    uint32_t size;    // *size afterwards
    const char* list; // the first min(size, capacity) bytes, "|" for each zero
};

// Runs one row on a fresh source and compares the status, the size and, where the row gives them,
// the bytes in the buffer.
void CheckListing(const ListRow& row) {
    MemorySource file{row.file};
    std::vector<char> line(blini::kLineCapacity);
    // Filling with "#" also shows which bytes inside the capacity were left alone: "|#######"
    // means one zero was written and seven bytes were not touched.
    std::vector<char> out(row.capacity + 1, '#'); // one guard byte
    uint32_t size = row.capacity;
    const BLStatus status =
        row.section == nullptr
            ? blini::ListSections(file.Source(), line.data(), out.data(), &size)
            : blini::ListKeys(file.Source(), line.data(), row.section, out.data(), &size);
    EXPECT_EQ(row.status, status) << row.file << " capacity " << row.capacity;
    EXPECT_EQ(row.size, size) << row.file << " capacity " << row.capacity;
    if (row.list != nullptr) {
        // After BLS_BUFFER_TOO_SMALL the size is the one needed and may exceed the buffer, such as
        // 7 for a capacity of 6, so the smaller of the two bounds what is shown.
        const uint32_t shown = size < row.capacity ? size : row.capacity;
        EXPECT_EQ(row.list, initest::ShowList(out.data(), shown)) << row.file;
    }
    // The guard byte lies just past the capacity the function was told, inside the vector, so
    // reading it here is valid whatever the function did.
    EXPECT_EQ('#', out[row.capacity]) << "written past the buffer";
}

// Each name takes its length plus a zero, and one more zero ends the list: a, b, a need 3 * 2 + 1
// = 7. A name is put in whole or not at all, with room kept for the final zero. At capacity 6 the
// third name would need byte 7, so the list ends after b as "a|b||" and one byte stays unused.
// Repeated sections are listed each time, and a header without its "]" fails the listing even
// after a good one.
TEST(IniLines, ListSections) {
    const char* abc = "[a]\nx=1\n [b]\n[a]\n";
    const ListRow rows[] = {
        {abc, nullptr, 64, BLS_OK, 7, "a|b|a||"},
        {abc, nullptr, 7, BLS_OK, 7, "a|b|a||"},
        {abc, nullptr, 6, BLS_BUFFER_TOO_SMALL, 7, "a|b||#"},
        {abc, nullptr, 2, BLS_BUFFER_TOO_SMALL, 7, "|#"},
        {abc, nullptr, 1, BLS_BAD_ARGUMENT, 1, nullptr},
        {"x=1\n", nullptr, 8, BLS_NO_SECTION, 8, "|#######"},
        {"", nullptr, 8, BLS_NO_SECTION, 8, "|#######"},
        {"[a]\n[b\n[c]\n", nullptr, 8, BLS_BAD_FORMAT, 8, nullptr},
    };
    for (const ListRow& row : rows) {
        CheckListing(row);
    }
}

// "k1" and "k2 " need 3 + 4 + 1 = 8 bytes, the trailing blank being part of the second name.
// Comments, empty lines and lines without "=" add nothing, and k4 is missing because the list
// stops at the end of the first [s]. A section that is there but has no keys answers BLS_NO_KEY,
// not BLS_NO_SECTION.
TEST(IniLines, ListKeys) {
    const char* file = "[s]\nk1=1\n;c=1\n\n  k2 =2\nnone\n[t]\nk3=3\n[s]\nk4=4\n";
    const ListRow rows[] = {
        {file, "s", 64, BLS_OK, 8, "k1|k2 ||"},
        {file, "s", 8, BLS_OK, 8, "k1|k2 ||"},
        {file, "s", 7, BLS_BUFFER_TOO_SMALL, 8, "k1||###"},
        {file, "t", 5, BLS_OK, 4, "k3||"},
        {file, "u", 8, BLS_NO_SECTION, 8, "|#######"},
        {"[s]\n\n[t]\n", "s", 8, BLS_NO_KEY, 8, "|#######"},
        {"[x\n[s]\nk=1\n", "s", 8, BLS_BAD_FORMAT, 8, nullptr},
        {file, "s", 1, BLS_BAD_ARGUMENT, 1, nullptr},
    };
    for (const ListRow& row : rows) {
        CheckListing(row);
    }
}

// The size counts the terminating zero, so "hello" needs 6. As with the listings, it holds the
// needed size after BLS_BUFFER_TOO_SMALL and stays at the capacity when nothing is found.
struct ValueRow {
    const char* file;
    const char* section;
    const char* key;
    uint32_t capacity;
    BLStatus status;
    uint32_t size;
    const char* value; // null: not compared
};

// Names are compared exactly: "K" does not find "K ", "k" does not find "K " either, and "S" is
// not "s". A malformed header matters only if the search meets it: before the section it gives
// BLS_BAD_FORMAT, after the key has been found it changes nothing.
TEST(IniLines, FindValue) {
    const char* file = "[s]\nhello=hello\nK =1\nJ= 1\n;c=x\n[t]\nk=t\n[s]\nlate=1\n";
    const ValueRow rows[] = {
        {file, "s", "hello", 64, BLS_OK, 6, "hello"},
        {file, "s", "hello", 6, BLS_OK, 6, "hello"},
        {file, "s", "hello", 5, BLS_BUFFER_TOO_SMALL, 6, nullptr},
        {file, "s", "hello", 3, BLS_BUFFER_TOO_SMALL, 6, nullptr},
        {file, "s", "K", 64, BLS_NO_KEY, 64, nullptr},
        {file, "s", "K ", 64, BLS_OK, 2, "1"},
        {file, "s", "J", 64, BLS_OK, 3, " 1"},
        {file, "s", ";c", 64, BLS_NO_KEY, 64, nullptr},
        {file, "s", "k", 64, BLS_NO_KEY, 64, nullptr},
        {file, "t", "k", 64, BLS_OK, 2, "t"},
        {file, "s", "late", 64, BLS_NO_KEY, 64, nullptr}, // only the first [s] counts
        {file, "S", "hello", 64, BLS_NO_SECTION, 64, nullptr},
        {"[x\n[s]\nk=1\n", "s", "k", 64, BLS_BAD_FORMAT, 64, nullptr},
        {"[s]\nk=1\n[x\n", "s", "k", 64, BLS_OK, 2, "1"},
        {"[s]\nk=last", "s", "k", 64, BLS_OK, 5, "last"},
    };
    for (const ValueRow& row : rows) {
        MemorySource source{row.file};
        std::vector<char> line(blini::kLineCapacity);
        std::vector<char> out(row.capacity + 1, '#');
        uint32_t size = row.capacity;
        EXPECT_EQ(row.status, blini::FindValue(source.Source(), line.data(), row.section, row.key,
                                               out.data(), &size))
            << row.key << " capacity " << row.capacity;
        EXPECT_EQ(row.size, size) << row.key;
        // The rows for buffers that are too small leave this null, so what such a call leaves in
        // the buffer is not fixed by this test; only the guard byte and the size are.
        if (row.value != nullptr) {
            EXPECT_STREQ(row.value, out.data());
        }
        EXPECT_EQ('#', out[row.capacity]) << "written past the buffer";
    }
}

TEST(IniLines, LongLinesAreReadInPieces) {
    // The longest line written fits one piece; one character more starts a second line.
    const std::string key(255, 'k');
    // With the 255 characters of the key, the "=" and the LF, the line is 255 + 1 + 8192 + 1 =
    // 8449 characters long.
    const std::string value(8192, 'v');
    MemorySource fits{"[s]\n" + key + "=" + value + "\n"};
    std::vector<char> line(blini::kLineCapacity);
    // 8192 characters of value and the terminating zero, an exact fit.
    std::vector<char> out(8193);
    uint32_t size = 8193;
    EXPECT_EQ(BLS_OK,
              blini::FindValue(fits.Source(), line.data(), "s", key.c_str(), out.data(), &size));
    EXPECT_EQ(value, out.data());

    // "k=" and kLinePiece - 2 times "v" fill one piece exactly, so "x=tail" comes as the next
    // piece and is taken for a key line of its own. This pins down how a longer line behaves: its
    // rest is not joined to the value of k.
    MemorySource split{"[s]\nk=" + std::string(blini::kLinePiece - 2, 'v') + "x=tail\n"};
    size = 8193;
    EXPECT_EQ(BLS_OK, blini::FindValue(split.Source(), line.data(), "s", "x", out.data(), &size));
    EXPECT_STREQ("tail", out.data());
}

// Neither the listing nor the search may shorten a section name. A cut at 255 characters would
// make the last lookup below succeed by mistake.
TEST(IniLines, OverlongHeaderNamesAreTakenWhole) {
    const std::string name(300, 'n');
    const std::string file = "[" + name + "]\nk=1\n[s]\nk=2\n";
    std::vector<char> line(blini::kLineCapacity);
    std::vector<char> out(400);
    uint32_t size = 400;
    MemorySource listing{file};
    EXPECT_EQ(BLS_OK, blini::ListSections(listing.Source(), line.data(), out.data(), &size));
    // The size is 301 + 2 + 1 = 304: both names with their zeros, and the zero that ends the list.
    EXPECT_EQ(name + "|s||", initest::ShowList(out.data(), size));
    // A source is used up by the call that reads it, since its position moves on, so each call
    // gets a new one over the same text.
    MemorySource finding{file};
    size = 400;
    EXPECT_EQ(BLS_OK, blini::FindValue(finding.Source(), line.data(), name.c_str(), "k", out.data(),
                                       &size));
    EXPECT_STREQ("1", out.data());
    MemorySource cut{file};
    // The search before this one left the size at 2, for "1" and its zero; the capacity has to be
    // set again.
    size = 400;
    EXPECT_EQ(BLS_NO_SECTION, blini::FindValue(cut.Source(), line.data(),
                                               name.substr(0, 255).c_str(), "k", out.data(), &size))
        << "no name is cut to 255 characters";
}

TEST(IniLines, ReadErrorIsBadFormat) {
    MemorySource source{"[s]\na=1\nb=2\n"};
    // Counted from 0, so "[s]" and "a=1" are read and the read of "b=2" fails. The answer must not
    // be BLS_NO_KEY, which would tell the caller that the key is absent when the file was merely
    // not read to its end.
    source.failAtLine = 2;
    std::vector<char> line(blini::kLineCapacity);
    char out[16];
    uint32_t size = sizeof out;
    EXPECT_EQ(BLS_BAD_FORMAT, blini::FindValue(source.Source(), line.data(), "s", "b", out, &size));
}

// With key and value both given, the key is set: its line is replaced, or a new one added, along
// with the section if that is missing.
struct RewriteRow {
    const char* name;
    const char* before;
    const char* section;
    const char* key;   // null: delete the section
    const char* value; // null: delete the key
    BLStatus status;
    const char* after; // the copy when status is BLS_OK
};

// Two tests run this table: Rewrite compares the result of each row, and the failure test repeats
// the BLS_OK rows with one write or read failing at a time. The rows fix where text goes: a new
// key follows the last key line of the first section of that name, ahead of trailing blanks and
// comments. Lines that are written get the sink's line end while copied ones keep theirs, which is
// why a CR LF file can end up with "[s]\r\na=2\n".
const RewriteRow kRewrites[] = {
    {"replaces only that line", "; top\n[s]\na=1\n\n; mid\nk=old\nz=2\n[t]\nk=t\n", "s", "k", "new",
     BLS_OK, "; top\n[s]\na=1\n\n; mid\nk=new\nz=2\n[t]\nk=t\n"},
    {"new key after the last key line", "[s]\na=1\n\n[t]\n", "s", "k", "v", BLS_OK,
     "[s]\na=1\nk=v\n\n[t]\n"},
    {"next header directly after", "[s]\na=1\n[t]\nb=2\n", "s", "k", "v", BLS_OK,
     "[s]\na=1\nk=v\n[t]\nb=2\n"},
    {"before trailing comments", "[s]\na=1\n; end\n  # more\n", "s", "k", "v", BLS_OK,
     "[s]\na=1\nk=v\n; end\n  # more\n"},
    {"empty section", "[s]\n", "s", "k", "v", BLS_OK, "[s]\nk=v\n"},
    {"comments before a later key stay", "[s]\n; c\n\nb=1\n", "s", "k", "v", BLS_OK,
     "[s]\n; c\n\nb=1\nk=v\n"},
    {"replace after comments", "[s]\n; c\nk=1\n", "s", "k", "2", BLS_OK, "[s]\n; c\nk=2\n"},
    {"writer's key ends at the line end", "[s]\n  k\nz=1\n", "s", "k", "v", BLS_OK,
     "[s]\nk=v\nz=1\n"},
    {"key with a space is another key", "[s]\nk =1\n", "s", "k", "v", BLS_OK, "[s]\nk =1\nk=v\n"},
    {"only the first section", "[s]\na=1\n[s]\nk=1\n", "s", "k", "v", BLS_OK,
     "[s]\na=1\nk=v\n[s]\nk=1\n"},
    {"delete a key", "[s]\na=1\nk=1\n\n[t]\n", "s", "k", nullptr, BLS_OK, "[s]\na=1\n\n[t]\n"},
    {"delete a missing key", "[s]\na=1\n; c\n[t]\n", "s", "k", nullptr, BLS_OK,
     "[s]\na=1\n; c\n[t]\n"},
    {"delete a section up to [", "[r]\n[s]\na=1\n; goes too\n[t]\nb=1\n", "s", nullptr, nullptr,
     BLS_OK, "[r]\n[t]\nb=1\n"},
    {"delete a section up to #", "[s]\na=1\n# stays\n[t]\n", "s", nullptr, nullptr, BLS_OK,
     "# stays\n[t]\n"},
    {"delete the last section", "[r]\nx=1\n[s]\na=1\n", "s", nullptr, nullptr, BLS_OK,
     "[r]\nx=1\n"},
    {"new section after a blank line", "[r]\nx=1\n", "s", "k", "v", BLS_OK,
     "[r]\nx=1\n\n[s]\nk=v\n"},
    {"new section in an empty file", "", "s", "k", "v", BLS_OK, "[s]\nk=v\n"},
    {"delete from a missing section", "[r]\nx=1\n", "s", "k", nullptr, BLS_NO_SECTION, nullptr},
    {"delete a missing section", "[r]\nx=1\n", "s", nullptr, nullptr, BLS_NO_SECTION, nullptr},
    // A last line without a line end is ended before new text follows it.
    {"new key after an open last key line", "[s]\nNa = K+2", "s", "k", "v", BLS_OK,
     "[s]\nNa = K+2\nk=v\n"},
    {"new key after an open last header", "[r]\n[s]", "s", "k", "v", BLS_OK, "[r]\n[s]\nk=v\n"},
    {"new key after an open last comment", "[s]\na=1\n; end", "s", "k", "v", BLS_OK,
     "[s]\na=1\nk=v\n; end"},
    {"new section after an open last line", "[r]\nx=1", "s", "k", "v", BLS_OK,
     "[r]\nx=1\n\n[s]\nk=v\n"},
    {"CR LF lines keep their ends", "[s]\r\na=1\r\n", "s", "a", "2", BLS_OK, "[s]\r\na=2\n"},
    // Deleting the last section takes the blank line that adding it put before it.
    {"delete the last section after a blank line", "[r]\nx=1\n\n[s]\nk=v\n", "s", nullptr, nullptr,
     BLS_OK, "[r]\nx=1\n"},
    {"delete a middle section keeps the blank line", "[r]\n\n[s]\nk=v\n\n[t]\n", "s", nullptr,
     nullptr, BLS_OK, "[r]\n\n[t]\n"},
    // Keys after a "#" line still belong to the section: they go with it, not into [r].
    {"delete keys after a # line", "[r]\nx=1\n[s]\nk=1\n#note\ny=2\n\n# next\n[t]\nz=3\n", "s",
     nullptr, nullptr, BLS_OK, "[r]\nx=1\n# next\n[t]\nz=3\n"},
    {"delete up to an indented header", "[s]\na=1\n  [t]\nb=1\n", "s", nullptr, nullptr, BLS_OK,
     "  [t]\nb=1\n"},
    {"malformed header first", "[r\n[s]\n", "s", "k", "v", BLS_BAD_FORMAT, nullptr},
};

TEST(IniLines, Rewrite) {
    for (const RewriteRow& row : kRewrites) {
        MemorySource source{row.before};
        MemorySink sink;
        std::vector<char> line(blini::kLineCapacity);
        EXPECT_EQ(row.status, blini::Rewrite(source.Source(), sink.Sink(), line.data(), row.section,
                                             row.key, row.value))
            << row.name;
        // For rows that fail, the sink may already hold part of a copy; its content is not
        // checked.
        if (row.after != nullptr) {
            EXPECT_EQ(row.after, sink.text) << row.name;
        }
    }
}

TEST(IniLines, RewriteCarriesZeroBytes) {
    // The length is given because the constructor would otherwise stop at the first zero: 4 + 6 +
    // 6 + 5 = 21 bytes. When editing, put no octal digit straight after "\0", or it becomes part
    // of the escape and the count is wrong.
    const std::string before("[s]\n; a\0b\nk=1\0x\nz\0=2\n", 21);
    MemorySource source{before};
    MemorySink sink;
    std::vector<char> line(blini::kLineCapacity);
    ASSERT_EQ(BLS_OK, blini::Rewrite(source.Source(), sink.Sink(), line.data(), "s", "n", "v"));
    // The 21 bytes unchanged, then the 4 of "n=v\n". Had any step used the zero as the end of a
    // line, the text after it would be lost here.
    EXPECT_EQ(std::string("[s]\n; a\0b\nk=1\0x\nz\0=2\nn=v\n", 25), sink.text);
}

// Instead of fixed counts, each row is rerun with the failure one step later until the step lies
// beyond the work done. Every write and read of the row is thus made to fail once, and a change in
// how many there are needs no change here.
TEST(IniLines, RewriteReportsEveryFailedWriteAndReadError) {
    for (const RewriteRow& row : kRewrites) {
        if (row.status != BLS_OK) {
            continue;
        }
        for (int step = 0;; ++step) {
            MemorySource source{row.before};
            MemorySink sink;
            sink.failAtWrite = step;
            std::vector<char> line(blini::kLineCapacity);
            const BLStatus status = blini::Rewrite(source.Source(), sink.Sink(), line.data(),
                                                   row.section, row.key, row.value);
            // The sink counts the failing write too, so a count no higher than step means the
            // failure was never reached. A rewrite with 3 writes fails at steps 0, 1 and 2; at
            // step 3 the count is 3, the rewrite must succeed and the loop ends.
            if (sink.writes <= step) {
                EXPECT_EQ(BLS_OK, status) << row.name;
                break;
            }
            EXPECT_EQ(BLS_WRITE_ERROR, status) << row.name << " write " << step;
        }
        // The same scheme for reads. The source counts calls, including the one that answers kEnd,
        // so an error in place of the end of the file is covered as well and must not pass for a
        // complete copy.
        for (int lineIndex = 0;; ++lineIndex) {
            MemorySource source{row.before};
            source.failAtLine = lineIndex;
            MemorySink sink;
            std::vector<char> line(blini::kLineCapacity);
            const BLStatus status = blini::Rewrite(source.Source(), sink.Sink(), line.data(),
                                                   row.section, row.key, row.value);
            if (source.lines <= lineIndex) {
                EXPECT_EQ(BLS_OK, status) << row.name;
                break;
            }
            EXPECT_EQ(BLS_BAD_FORMAT, status) << row.name << " line " << lineIndex;
        }
    }
}

TEST(IniLines, RewriteSurvivesAllocationFailures) {
    // Held-back comment runs are the only memory a rewrite takes.
    std::string expected;
    bltest::ForEachAllocationFailure(
        [&] {
            // The new key belongs after a=1, but whether the comments and the blank line are
            // trailing is known only once [t] is read. Until then they have to be held back, and
            // that is where memory is needed.
            MemorySource source{"[s]\na=1\n; one\n\n; two\n[t]\n"};
            MemorySink sink;
            std::vector<char> line(blini::kLineCapacity);
            const BLStatus status =
                blini::Rewrite(source.Source(), sink.Sink(), line.data(), "s", "k", "v");
            // False marks a run that a failed allocation cut short, true a run that got through.
            // The one failure accepted is BLS_NO_RESOURCE, so running out of memory cannot be
            // mistaken for a bad file or a write error.
            if (status != BLS_OK) {
                EXPECT_EQ(BLS_NO_RESOURCE, status);
                return false;
            }
            EXPECT_EQ("[s]\na=1\nk=v\n; one\n\n; two\n[t]\n", sink.text);
            return true;
        },
        [] {});
}

// Adding a section and deleting it again gives back the file it started from.
TEST(IniLines, AddingAndDeletingASectionLeavesNothingBehind) {
    // Ends with an LF, so adding the section puts in just a blank line, the header and the key,
    // and no line end that the deletion would leave behind.
    const std::string start = "; top\n[r]\nx=1\n";
    std::string file = start;
    std::vector<char> line(blini::kLineCapacity);
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The order matters: "k" adds section n, then null deletes it. The cast gives both
        // elements of the braced list one type; a bare nullptr would keep the list's type from
        // being deduced.
        for (const char* key : {"k", static_cast<const char*>(nullptr)}) {
            MemorySource source{file};
            MemorySink sink;
            ASSERT_EQ(BLS_OK, blini::Rewrite(source.Source(), sink.Sink(), line.data(), "n", key,
                                             key != nullptr ? "v" : nullptr));
            // Each result is the next input, so a blank line left over in one cycle would still be
            // there, and add up, by the third.
            file = sink.text;
        }
    }
    EXPECT_EQ(start, file);
}

// Random files of a small alphabet, fixed seed: after setting a key, the reader finds the new
// value and every section header is still there in the same order.
TEST(IniLines, RandomRewritesKeepTheFileReadable) {
    // The standard fixes the numbers this generator gives for a seed, and taking remainders
    // instead of a library distribution keeps the files the same with any standard library.
    std::mt19937 random(20261222);
    // Chosen to collide with the key and section under test: near misses such as "k =2" and
    // ";k=4", a bare "k" that the writer takes for the key, an indented header with text after it,
    // and "[u" as a malformed header.
    const char* pieces[] = {"[s]", "[t]", "k=1", "k =2",    " k=3", ";k=4", "#x", "",
                            "  ",  "a=b", "[u",  "\t[s] z", "k",    "=",    "\r"};
    for (int round = 0; round < 2000; ++round) {
        std::string file;
        // From 0 to 11 lines, so the empty file occurs too.
        const int lines = static_cast<int>(random() % 12);
        for (int i = 0; i < lines; ++i) {
            file += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            file += '\n';
        }
        MemorySource source{file};
        MemorySink sink;
        std::vector<char> line(blini::kLineCapacity);
        const BLStatus status =
            blini::Rewrite(source.Source(), sink.Sink(), line.data(), "s", "k", "new");
        // Such a file was refused, for example for a "[u" ahead of the section, and there is no
        // new content to check.
        if (status != BLS_OK) {
            continue;
        }
        MemorySource after{sink.text};
        char value[16];
        uint32_t size = sizeof value;
        ASSERT_EQ(BLS_OK, blini::FindValue(after.Source(), line.data(), "s", "k", value, &size))
            << file;
        EXPECT_STREQ("new", value) << file;

        // Ample: section names here are one character long, so 11 headers and an added one need at
        // most 12 * 2 + 1 = 25 bytes.
        std::vector<char> listBefore(256), listAfter(256);
        uint32_t sizeBefore = 256, sizeAfter = 256;
        MemorySource headersBefore{file};
        MemorySource headersAfter{sink.text};
        // A section the file lacked comes last.
        const BLStatus listedBefore = blini::ListSections(headersBefore.Source(), line.data(),
                                                          listBefore.data(), &sizeBefore);
        const BLStatus listedAfter =
            blini::ListSections(headersAfter.Source(), line.data(), listAfter.data(), &sizeAfter);
        // The rewrite can succeed although a malformed header stands after the part it changed.
        // That line is copied along, so listing the result has to fail just as listing the
        // original did.
        if (listedBefore == BLS_BAD_FORMAT) {
            EXPECT_EQ(BLS_BAD_FORMAT, listedAfter) << file;
            continue;
        }
        ASSERT_EQ(BLS_OK, listedAfter) << file;
        // Leaves out the zero that ends the list, so that another name can be appended: "t||"
        // becomes "t|".
        std::string expected = listedBefore == BLS_OK
                                   ? initest::ShowList(listBefore.data(), sizeBefore - 1)
                                   : std::string();
        // No piece contains the byte \x01, so this key is never found and the status tells whether
        // [s] existed: BLS_NO_KEY if it did, BLS_NO_SECTION if the rewrite had to add it.
        MemorySource hadSection{file};
        if (blini::FindValue(hadSection.Source(), line.data(), "s", "\x01", value, &size) ==
            BLS_NO_SECTION) {
            expected += "s|";
        }
        // Puts the final zero back. For the file "[t]\n" the expected list grows from "t|" to
        // "t|s|" and is compared as "t|s||"; for a file without headers it is "s||".
        EXPECT_EQ(expected + "|", initest::ShowList(listAfter.data(), sizeAfter)) << file;
    }
}

} // namespace
