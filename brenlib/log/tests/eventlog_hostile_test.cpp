// Hostile field texts through both logs, each read back the way a reader would: the text log's
// lines, and the XML log through xmllint. Nothing a caller writes may change the file's markup,
// forge an entry's lines, or make either file invalid; what is replaced is listed in the docs.
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/blxml.h"
#include "brenlib/log/tests/eventlog_check.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace eventlogcheck;

// Writes one table of difficult texts through BLWriteTextLogEntry and BLWriteXmlLogEntry and
// compares what is read back with the form the table expects for that log. Both tests append the
// whole table to a single file, so a text that broke the file would also disturb the entries after
// it. The index of a case doubles as its event ID and as its position among the parsed entries, so
// the table's order ties a written text to its result. The constant is U+FFFD in UTF-8, the
// replacement for input that cannot be kept.
const std::string kFffd = "\xEF\xBF\xBD";

// The texts reach the writers through c_str(), so a real zero byte inside one would cut it short;
// the table covers NUL in its overlong form instead.
struct Hostile {
    const char* what;
    std::string given;
    std::string textLog; // as the text log shows it
    std::string xml;     // as an XML reader gets it back
};

// The control pictures U+2400 + c.
std::string Picture(unsigned c) {
    // Encodes the code point as three UTF-8 bytes. For '\r' (0x0D) the code is 0x240D, which gives
    // E2 90 8D. DEL does not follow the offset, as its picture is U+2421, so the table spells out
    // those bytes.
    const unsigned code = 0x2400 + c;
    return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
}

const std::vector<Hostile>& Cases() {
    // The number of replacements follows how the bytes break up. E2 82 is a valid start of a
    // sequence and becomes one U+FFFD, while in ED A0 80 the second byte cannot follow the first,
    // so three bytes give three.
    static const std::vector<Hostile> cases = {
        {"markup", "<b>&amp;</b> \"q\" 'a'", "<b>&amp;</b> \"q\" 'a'", "<b>&amp;</b> \"q\" 'a'"},
        {"end of character data", "x]]>y", "x]]>y", "x]]>y"},
        {"closing the log", "</Description></LogEntry></EventLog><x/>",
         "</Description></LogEntry></EventLog><x/>", "</Description></LogEntry></EventLog><x/>"},
        {"forged text-log entry", "a\r\n\r\nEventID: 9\r\nSource: forged",
         "a" + Picture('\r') + Picture('\n') + Picture('\r') + Picture('\n') + "EventID: 9" +
             Picture('\r') + Picture('\n') + "Source: forged",
         "a\r\n\r\nEventID: 9\r\nSource: forged"},
        {"bare CR and LF", "one\rtwo\nthree",
         "one" + Picture('\r') + "two" + Picture('\n') + "three", "one\rtwo\nthree"},
        {"controls", "\x01\x1B[31m\x7F", Picture(1) + Picture(0x1B) + "[31m\xE2\x90\xA1",
         Picture(1) + Picture(0x1B) + "[31m\x7F"},
        {"tab", "a\tb", "a\tb", "a\tb"},
        {"encoded surrogate", "s\xED\xA0\x80!", "s" + kFffd + kFffd + kFffd + "!",
         "s" + kFffd + kFffd + kFffd + "!"},
        {"overlong NUL", "x\xC0\x80y", "x" + kFffd + kFffd + "y", "x" + kFffd + kFffd + "y"},
        {"stray bytes", "\xFF\xFE\x80", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd},
        {"cut sequence", "end\xE2\x82", "end" + kFffd, "end" + kFffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd,
         kFffd + kFffd + kFffd + kFffd},
        {"line and paragraph separators", "\xC2\x85|\xE2\x80\xA8|\xE2\x80\xA9",
         kFffd + "|" + kFffd + "|" + kFffd, "\xC2\x85|\xE2\x80\xA8|\xE2\x80\xA9"},
        {"noncharacter", "\xEF\xBF\xBE", kFffd, kFffd},
        {"supplementary character", "\xF0\x9F\x98\x80 \xC3\xA9", "\xF0\x9F\x98\x80 \xC3\xA9",
         "\xF0\x9F\x98\x80 \xC3\xA9"},
    };
    return cases;
}

using HostileText = LogDirectoryTest;

TEST_F(HostileText, TheTextLogKeepsOneLinePerFieldAndValidUtf16) {
    const std::string log = dir_ + "\\tqsys32.log";
    for (size_t i = 0; i < Cases().size(); ++i) {
        const Hostile& c = Cases()[i];
        // The same text goes in as source and as description, so both places are tested by one
        // entry.
        ASSERT_EQ(BLS_OK,
                  BLWriteTextLogEntry(log.c_str(), 4, 1, static_cast<uint32_t>(i), c.given.c_str(),
                                      c.given.c_str(), nullptr, 0, BL_LOG_DEFAULT_LIMIT))
            << c.what;
    }
    const std::string bytes = ReadBytes(log);
    EXPECT_TRUE(IsValidUtf16(bytes));
    const std::vector<TextEntry> entries = TextEntries(bytes);
    // A forged entry would raise this count; the loop below also needs equal sizes to index
    // entries safely.
    ASSERT_EQ(Cases().size(), entries.size());
    for (size_t i = 0; i < Cases().size(); ++i) {
        const Hostile& c = Cases()[i];
        const TextEntry& entry = entries[i];
        // Must stop the test on failure, because the fixed line indexes below rely on a complete
        // entry.
        ASSERT_TRUE(entry.whole) << c.what;
        // A line break that got through unreplaced would push the entry beyond its ten lines.
        EXPECT_EQ(10u, entry.lines.size()) << c.what;
        EXPECT_EQ("EventID: " + std::to_string(i), entry.lines[0]) << c.what;
        EXPECT_EQ("Source: " + c.textLog, entry.lines[1]) << c.what;
        EXPECT_EQ(c.textLog, entry.lines[7]) << c.what;
    }
}

TEST_F(HostileText, EveryXmlFieldIsEscapedOnceAndTheFileStaysWellFormed) {
    const std::string log = dir_ + "\\tqsys32.xml";
    for (size_t i = 0; i < Cases().size(); ++i) {
        const Hostile& c = Cases()[i];
        const char* text = c.given.c_str();
        ASSERT_EQ(BLS_OK, BLWriteXmlLogEntry(log.c_str(), 4, 1, static_cast<uint32_t>(i), text,
                                             text, text, text, nullptr, 0, BL_LOG_DEFAULT_LIMIT))
            << c.what;
        // Run after every append, so the case that first damages the file is the one named.
        EXPECT_EQ("", XmllintProblems(dir_, log)) << c.what;
    }
    for (const char* field : {"Description", "Source", "UserInfo", "Link"}) {
        const std::vector<std::string> values = XmlFieldValues(dir_, log, field, Cases().size());
        ASSERT_EQ(Cases().size(), values.size()) << field;
        for (size_t i = 0; i < Cases().size(); ++i) {
            // A reader turns a literal CR into LF under the XML line-end rules, so a text with
            // "\r" comes back unchanged only if the CR was written as a character reference.
            EXPECT_EQ(Cases()[i].xml, values[i]) << field << ": " << Cases()[i].what;
        }
    }
}

} // namespace
