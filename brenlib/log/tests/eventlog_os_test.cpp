// The operating system's event log. Wine's event-log functions succeed and record nothing, so
// the tests put recorders into the service's call table to see exactly what is reported; one
// test makes the real calls, which under Wine can only show that they succeed.
#include "brenlib/core/memory_seam.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/eventlog_os.h"
#include "tests/support/fault_injection.h"
#include "tests/support/seams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Swaps the three operating-system calls in the table from BLEventLogOs() for functions that note
// their arguments, then checks what BLReportEvent registered, reported and deregistered. SetUp
// points g_recorder at the fixture's recorder, which the replacements share with the test body. A
// test sets the failure flags before the call and reads the counts and values after it. TearDown
// compares live memory blocks and puts the real calls back. The last test does not use the fixture
// and so goes through the real table.
std::u16string Text(const BLWChar* text) {
    std::u16string out;
    while (*text != 0) {
        out += static_cast<char16_t>(*text++);
    }
    return out;
}

// The flags choose how the replaced calls answer; the other members hold what they were given.
// Sources and strings pile up over several calls while type, category and ID keep the latest
// value, so tests that loop over cases assign a fresh Recorder first.
struct Recorder {
    bool failRegister = false;
    bool failReport = false;
    bool failDeregister = false;
    std::vector<std::u16string> sources;
    int reports = 0;
    int deregistered = 0;
    uint16_t type = 0;
    uint16_t category = 0;
    uint32_t eventId = 0;
    std::vector<std::u16string> strings;
    std::vector<uint8_t> data;
};

// The replacement functions capture nothing, so they find the running test's recorder through this
// pointer. It is set only between SetUp and TearDown.
Recorder* g_recorder = nullptr;
// Only its address matters: a non-null handle that the later calls must hand back unchanged.
int g_handle = 0;

class ReportedEvents : public ::testing::Test {
protected:
    void SetUp() override {
        g_recorder = &recorder_;
        BLEventLogOsCalls* os = BLEventLogOs();
        seams_.Override(os, &BLEventLogOsCalls::registerSource, [](const BLWChar* source) -> void* {
            // Noted before the answer is chosen, so a refused registration still counts as one
            // attempt.
            g_recorder->sources.push_back(Text(source));
            return g_recorder->failRegister ? nullptr : &g_handle;
        });
        seams_.Override(os, &BLEventLogOsCalls::report,
                        [](void* handle, uint16_t type, uint16_t category, uint32_t eventId,
                           uint16_t count, const BLWChar** strings, uint32_t size,
                           const void* data) -> int32_t {
                            EXPECT_EQ(&g_handle, handle);
                            ++g_recorder->reports;
                            g_recorder->type = type;
                            g_recorder->category = category;
                            g_recorder->eventId = eventId;
                            for (uint16_t i = 0; i < count; ++i) {
                                g_recorder->strings.push_back(Text(strings[i]));
                            }
                            const auto* bytes = static_cast<const uint8_t*>(data);
                            // With null data and size 0 the range runs from null to null and
                            // leaves the vector empty.
                            g_recorder->data.assign(bytes, bytes + size);
                            return g_recorder->failReport ? 0 : 1;
                        });
        seams_.Override(os, &BLEventLogOsCalls::deregisterSource, [](void* handle) -> int32_t {
            EXPECT_EQ(&g_handle, handle);
            ++g_recorder->deregistered;
            return g_recorder->failDeregister ? 0 : 1;
        });
        // Taken after the overrides are in place, and compared before they are restored, so the
        // seams' own memory stays out of the balance.
        blocks_ = BLMemLiveBlocks();
    }
    void TearDown() override {
        EXPECT_EQ(blocks_, BLMemLiveBlocks());
        // The real calls come back before the pointer is cleared; a replacement called after that
        // would dereference null.
        seams_.Restore();
        g_recorder = nullptr;
    }
    Recorder recorder_;

private:
    bltest::Seams seams_;
    int32_t blocks_ = 0;
};

TEST_F(ReportedEvents, EverythingIsPassedOnAndTypesOutsideTheKnownOnesBecomeInformation) {
    // Types are matched as whole values, not as bits: 3 and 5 combine known bits yet are reported
    // as 4, while 0, 1, 2, 4, 8 and 16 pass unchanged.
    struct Case {
        uint16_t type;
        uint16_t reported;
    } cases[] = {{0, 0}, {1, 1}, {2, 2},   {3, 4},  {4, 4},
                 {5, 4}, {8, 8}, {16, 16}, {32, 4}, {0xFFFF, 4}};
    // The zero in the middle shows that the data is passed by its size and does not end at a zero
    // byte.
    const uint8_t data[] = {0xDE, 0xAD, 0x00, 0x01};
    for (const Case& c : cases) {
        recorder_ = Recorder{};
        // The source holds C3 A9, two UTF-8 bytes that must arrive as the single UTF-16 unit 00E9.
        ASSERT_EQ(BLS_OK, BLReportEvent(c.type, 7, 0xC0000001u, "Probe \xC3\xA9", "Fan slow", data,
                                        sizeof data));
        EXPECT_EQ(c.reported, recorder_.type) << c.type;
        EXPECT_EQ(std::vector<std::u16string>{u"Probe \u00E9"}, recorder_.sources);
        EXPECT_EQ(1, recorder_.reports);
        EXPECT_EQ(7, recorder_.category); // no category check for the OS log
        EXPECT_EQ(0xC0000001u, recorder_.eventId);
        EXPECT_EQ(std::vector<std::u16string>{u"Fan slow"}, recorder_.strings);
        EXPECT_EQ(std::vector<uint8_t>(data, data + sizeof data), recorder_.data);
        EXPECT_EQ(1, recorder_.deregistered);
    }
}

TEST_F(ReportedEvents, FailuresAndWhatIsUndone) {
    const std::string longText(1024, 'a');
    // The last three numbers show the order of work. A bad source is refused before registration,
    // giving 0, 0, 0. A bad description is noticed after it, giving 1, 0, 1: nothing is reported,
    // but the source is still deregistered. A refused deregistration makes the result BLS_FAILED
    // even though the event was reported.
    struct Case {
        const char* name;
        const char* source;
        const char* description;
        bool failRegister, failReport, failDeregister;
        BLStatus expected;
        int registered, reports, deregistered;
    } cases[] = {
        {"register refused", "S", "D", true, false, false, BLS_FAILED, 1, 0, 0},
        {"report refused", "S", "D", false, true, false, BLS_FAILED, 1, 1, 1},
        {"deregister refused", "S", "D", false, false, true, BLS_FAILED, 1, 1, 1},
        {"null source", nullptr, "D", false, false, false, BLS_INVALID_PARAM, 0, 0, 0},
        {"long source", longText.c_str(), "D", false, false, false, BLS_BUFFER_TOO_SMALL, 0, 0, 0},
        {"null description", "S", nullptr, false, false, false, BLS_INVALID_PARAM, 1, 0, 1},
        {"long description", "S", longText.c_str(), false, false, false, BLS_BUFFER_TOO_SMALL, 1, 0,
         1},
    };
    for (const Case& c : cases) {
        recorder_ = Recorder{};
        // The flags are set after the reset, which would otherwise clear them.
        recorder_.failRegister = c.failRegister;
        recorder_.failReport = c.failReport;
        recorder_.failDeregister = c.failDeregister;
        EXPECT_EQ(c.expected, BLReportEvent(4, 1, 1, c.source, c.description, nullptr, 0))
            << c.name;
        EXPECT_EQ(c.registered, static_cast<int>(recorder_.sources.size())) << c.name;
        EXPECT_EQ(c.reports, recorder_.reports) << c.name;
        EXPECT_EQ(c.deregistered, recorder_.deregistered) << c.name;
    }
}

TEST_F(ReportedEvents, DataThatCannotBeReadIsRefusedBeforeAnythingIsRegistered) {
    // One byte more than the largest accepted size; the same buffer serves both sides of the
    // limit.
    std::vector<uint8_t> data(32769, 1);
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLReportEvent(4, 1, 1, "S", "D", nullptr, 1));
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLReportEvent(4, 1, 1, "S", "D", data.data(), 32769));
    // Unlike a bad description, bad data leaves no registration to undo.
    EXPECT_TRUE(recorder_.sources.empty());
    EXPECT_EQ(BLS_OK, BLReportEvent(4, 1, 1, "S", "D", data.data(), 32768));
    EXPECT_EQ(32768u, recorder_.data.size());
}

TEST_F(ReportedEvents, NoMemoryForTheTextBufferFails) {
    bltest::ForEachAllocationFailure(
        [] { return BLReportEvent(2, 1, 1, "S", "D", nullptr, 0) == BLS_OK; }, [] {});
    BLMemFailOnce(1);
    // A failed allocation is answered with the general BLS_FAILED, with no status of its own.
    EXPECT_EQ(BLS_FAILED, BLReportEvent(2, 1, 1, "S", "D", nullptr, 0));
    BLMemFailOnce(0);
}

TEST(EventLogOs, RealCallsSucceed) {
    // Wine records nothing; this only shows the calls are made and answered.
    EXPECT_EQ(BLS_OK, BLReportEvent(4, 1, 100, "brenlib test", "event log probe", nullptr, 0));
}

} // namespace
