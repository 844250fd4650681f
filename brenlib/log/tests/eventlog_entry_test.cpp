// The public entry points over all three logs: which targets are written, which status the
// caller sees, the registered limit, clearing and allocation failures. The operating system's
// log is replaced by a counter (Wine records nothing there).
#include "brenlib/log/blxml.h"
#include "brenlib/log/eventlog_os.h"
#include "brenlib/log/tests/eventlog_log_root.h"
#include "tests/support/fault_injection.h"
#include "tests/support/seams.h"

namespace {

using namespace eventlogtest;

int g_reports = 0;
// Only its address is used: it gives registerSource a non-null handle to return.
int g_handle = 0;

class EntryPoints : public LogRoot {
protected:
    // The base goes first, then the operating system's calls are swapped, so no event from a test
    // body reaches the real system log.
    void SetUp() override {
        LogRoot::SetUp();
        g_reports = 0;
        BLEventLogOsCalls* os = BLEventLogOs();
        seams_.Override(os, &BLEventLogOsCalls::registerSource,
                        [](const BLWChar*) -> void* { return &g_handle; });
        seams_.Override(os, &BLEventLogOsCalls::report,
                        [](void*, uint16_t, uint16_t, uint32_t, uint16_t, const BLWChar**, uint32_t,
                           const void*) -> int32_t {
                            // Counts the call and returns 1, so the caller takes the report as
                            // accepted.
                            ++g_reports;
                            return 1;
                        });
        seams_.Override(os, &BLEventLogOsCalls::deregisterSource,
                        [](void*) -> int32_t { return 1; });
        xml_ = root_ + "\\log\\tqsys32.xml";
    }
    // The real calls go back into the table before the base tears down, the reverse of the order
    // in SetUp.
    void TearDown() override {
        seams_.Restore();
        LogRoot::TearDown();
    }
    std::string xml_;

private:
    bltest::Seams seams_;
};

TEST_F(EntryPoints, EachTargetGetsTheEventAndOnlyTheXmlStatusIsReturned) {
    struct Case {
        uint8_t targets;
        uint16_t category;
        BLStatus expected;
        int reports;
        bool text, xml;
    } cases[] = {
        {0, 1, BLS_BAD_ARGUMENT, 0, false, false},
        {BL_LOG_OS, 1, BLS_OK, 1, false, false},
        {BL_LOG_TEXT, 1, BLS_OK, 0, true, false},
        {BL_LOG_XML, 1, BLS_OK, 0, false, true},
        {BL_LOG_OS | BL_LOG_TEXT | BL_LOG_XML, 2, BLS_OK, 1, true, true},
        {0x01 | 0x10 | 0x80, 1, BLS_OK, 0, false, false},      // other bits are ignored
        {BL_LOG_OS | BL_LOG_TEXT, 7, BLS_OK, 1, false, false}, // the text log's failure is hidden
    };
    for (const Case& c : cases) {
        // Both files go before each row, so a file found afterwards was written by that row's
        // call. The result is ignored because a row may have left no file to remove.
        std::remove(log_.c_str());
        std::remove(xml_.c_str());
        g_reports = 0;
        EXPECT_EQ(c.expected, BLLogEvent(c.targets, 4, c.category, 9, "Src", "Desc", nullptr, 0))
            << int(c.targets);
        EXPECT_EQ(c.reports, g_reports) << int(c.targets);
        EXPECT_EQ(c.text, Exists(log_)) << int(c.targets);
        EXPECT_EQ(c.xml, Exists(xml_)) << int(c.targets);
    }
    // The last row left no text log, so this entry stands alone in its file: ten lines, with
    // category 3 spelled out on the third.
    ASSERT_EQ(BLS_OK, BLLogEvent(BL_LOG_TEXT, 2, 3, 55, "Src", "Desc", nullptr, 0));
    const std::vector<std::string> lines = EntryLines(ReadFile(log_));
    ASSERT_EQ(10u, lines.size());
    EXPECT_EQ("EventID: 55", lines[0]);
    EXPECT_EQ("Category: Dunmere Service", lines[2]);
}

TEST_F(EntryPoints, XmlFailureIsTheResultAndAnUnknownLogRootStopsAtThePath) {
    // The expected status comes from calling the XML writer directly with the same null data and
    // length 40, so the test holds BLLogEvent to passing that status on, whatever its value.
    EXPECT_EQ(BLWriteXmlLogEntry(xml_.c_str(), 4, 1, 1, nullptr, "S", "D", nullptr, nullptr, 40,
                                 BL_LOG_DEFAULT_LIMIT),
              BLLogEvent(BL_LOG_XML, 4, 1, 1, "S", "D", nullptr, 40));
    BLInstallPathStop();
    // Removed between stop and start, so that the restarted install path service comes up without
    // it.
    machine_.UnsetVariable("sondariuminstallpath");
    ASSERT_EQ(1, BLInstallPathStart());
    g_reports = 0;
    EXPECT_EQ(BLS_NOT_FOUND,
              BLLogEvent(BL_LOG_OS | BL_LOG_TEXT | BL_LOG_XML, 4, 1, 1, "S", "D", nullptr, 0));
    EXPECT_EQ(1, g_reports); // the OS log needs no path
    EXPECT_EQ(BLS_NOT_FOUND, BLClearLog(BL_LOG_XML, 1, "S"));
}

TEST_F(EntryPoints, TheRegisteredLimitDecidesTheRotation) {
    ASSERT_EQ(BLS_OK, BLLogEvent(BL_LOG_TEXT, 4, 1, 1, "S", "first", nullptr, 0));
    // Leaves 100 bytes below the default limit, less than one UTF-16 entry takes, so the next
    // write rotates under the default but not under 2000000.
    WriteFile(log_, std::string(BL_LOG_DEFAULT_LIMIT - 100, 'q'));
    ASSERT_EQ(BLS_OK, BLSetLogSizeLimit(log_.c_str(), 2000000, 1));
    ASSERT_EQ(BLS_OK, BLLogEvent(BL_LOG_TEXT, 4, 1, 2, "S", "grows", nullptr, 0));
    EXPECT_FALSE(Exists(backup_));
    ASSERT_EQ(BLS_OK, BLSetLogSizeLimit(log_.c_str(), BL_LOG_DEFAULT_LIMIT, 1));
    ASSERT_EQ(BLS_OK, BLLogEvent(BL_LOG_TEXT, 4, 1, 3, "S", "rotates", nullptr, 0));
    EXPECT_TRUE(Exists(backup_));
    const std::vector<std::string> lines = EntryLines(ReadFile(log_));
    // Two entries of ten lines each: the backup notice in 0 to 9 and the new entry in 10 to 19,
    // which puts their descriptions at 7 and 17.
    ASSERT_EQ(20u, lines.size());
    EXPECT_EQ("Log backup created", lines[7]);
    EXPECT_EQ("rotates", lines[17]);
}

TEST_F(EntryPoints, ClearingChecksTargetsAndStopsAtAMissingTextLog) {
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLClearLog(0, 1, "S"));
    // No text log exists yet, and clearing a missing one gives BLS_FAILED below, so this status
    // shows that the OS bit is judged before any file is touched.
    EXPECT_EQ(BLS_NOT_APPLICABLE, BLClearLog(BL_LOG_OS | BL_LOG_TEXT, 1, "S"));
    ASSERT_EQ(BLS_OK, BLLogEvent(BL_LOG_XML, 4, 1, 1, "S", "kept", nullptr, 0));
    const std::string xmlBefore = ReadFile(xml_);
    // The text log is cleared first; as it is missing, the call ends there, leaving the XML log
    // byte for byte as it was and creating no text log.
    EXPECT_EQ(BLS_FAILED, BLClearLog(BL_LOG_TEXT | BL_LOG_XML, 1, "S"));
    EXPECT_EQ(xmlBefore, ReadFile(xml_));
    EXPECT_FALSE(Exists(log_));

    ASSERT_EQ(BLS_OK, BLLogEvent(BL_LOG_TEXT, 4, 1, 1, "S", "gone", nullptr, 0));
    ASSERT_EQ(BLS_OK, BLClearLog(BL_LOG_TEXT | BL_LOG_XML, 3, "Admin"));
    const std::vector<std::string> lines = EntryLines(ReadFile(log_));
    ASSERT_EQ(10u, lines.size());
    EXPECT_EQ("Log was cleared", lines[7]);
    const std::string xml = ReadFile(xml_);
    EXPECT_EQ(std::string::npos, xml.find("kept"));
    EXPECT_NE(std::string::npos, xml.find("Log was cleared"));
    // The test passes only "Admin", as the source, so this name is supplied by BLClearLog itself.
    EXPECT_NE(std::string::npos, xml.find("Local System"));
}

TEST_F(EntryPoints, LogEventUnderEveryAllocationFailure) {
    const uint8_t data[20] = {7};
    // Registered limits live until the registry stops: register both paths beforehand.
    uint32_t limit = 0;
    // Called for the registration it causes; the limit it returns is not used.
    ASSERT_EQ(BLS_OK, BLGetLogSizeLimit(log_.c_str(), &limit));
    ASSERT_EQ(BLS_OK, BLGetLogSizeLimit(xml_.c_str(), &limit));
    bltest::ForEachAllocationFailure(
        [&] {
            return BLLogEvent(BL_LOG_OS | BL_LOG_TEXT | BL_LOG_XML, 1, 1, 1, "S", "D", data,
                              sizeof data) == BLS_OK;
        },
        [] {});
    // A failed clear may leave a log missing, which no later clear could delete: put it back
    // by hand before each round.
    bltest::ForEachAllocationFailure(
        [&] {
            for (const std::string& path : {log_, xml_}) {
                if (!Exists(path)) {
                    // The content need not be a real log, since clearing deletes the file and only
                    // its presence matters.
                    WriteFile(path, "old");
                }
            }
            return BLClearLog(BL_LOG_TEXT | BL_LOG_XML, 1, "S") == BLS_OK;
        },
        [] {});
}

} // namespace
