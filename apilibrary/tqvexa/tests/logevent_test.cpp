// Event records on WXL machines: the exact log entry, the code 32 block, and the refusals.
#include "apilibrary/tqvexa/tests/machines.h"

#include <vector>

namespace tqvtest {
namespace {

// Opens the library on a WXL machine and then clears the log, so calls[0] in a test is the first
// command of the event record and not one of detection.
class WxlLogEventTest : public DllTest {
protected:
    void SetUp() override {
        DllTest::SetUp();
        MakeFamilyMachine(machine.get(), TQVEXA_FAMILY_WXL);
        ASSERT_TRUE(Load());
        ASSERT_EQ(kVexa, OpenHandle());
        ClearCalls();
    }
    void SetHeaderSize(uint32_t size) { SetReplyField<uint32_t>(machine.get(), 30, 22, size); }
    std::vector<uint32_t> CodesSent() const {
        std::vector<uint32_t> codes;
        for (int i = 0; i < machine->callCount; ++i) {
            codes.push_back(machine->calls[i].block.code);
        }
        return codes;
    }
    // Builds a variable record: data[0] is the length and data[1] to data[24] hold 0xA1 to 0xB8,
    // so a shifted copy shows up. The reserved field is non-zero to show that it does not leak
    // into the entry.
    static LogEventRecord Variable(uint8_t event, uint8_t length) {
        LogEventRecord record = {};
        record.reserved = 0xDEADBEEF;
        record.recordType = 0;
        record.eventByte = event;
        record.data[0] = length;
        for (int i = 1; i < 25; ++i) {
            record.data[i] = static_cast<uint8_t>(0xA0 + i);
        }
        return record;
    }
    // A copy of the bytes the test module recorded, header area included.
    std::vector<uint8_t> Submitted() const {
        return {machine->submitted, machine->submitted + machine->submittedLength};
    }
};

// With a header of 16 and 3 data bytes the submitted length is 16 + 3 + 7 = 26. The entry begins
// at buffer index 16, and its own length byte is 10 because it leaves out the header.
TEST_F(WxlLogEventTest, AVariableEntryAfterTheHeaderArea) {
    for (uint32_t header : {0u, 16u}) {
        ClearCalls();
        SetHeaderSize(header);
        LogEventRecord record = Variable(0x42, 3);
        EXPECT_EQ(1, api.ZYRLogEvent(kVexa, &record));
        EXPECT_EQ((std::vector<uint32_t>{30, 32}), CodesSent());
        // calls[1] is the code 32 command; the check on CodesSent above has confirmed the order.
        const SmbiosCommandBlock& submit = machine->calls[1].block;
        uint32_t length = 0;
        std::memcpy(&length, submit.fields, 4);
        EXPECT_EQ(header + 3 + 7, length) << "header + data + 7 at offset 8";
        uint32_t address = 0;
        std::memcpy(&address, submit.fields + 4, 4);
        EXPECT_NE(0u, address) << "the buffer's address at offset 12";
        EXPECT_EQ(0u, submit.status) << "the reply of code 30 was kept in the block";
        const std::vector<uint8_t> buffer = Submitted();
        ASSERT_EQ(header + 10, buffer.size());
        const std::vector<uint8_t> entry(buffer.begin() + header, buffer.end());
        EXPECT_EQ((std::vector<uint8_t>{0x80, 0x42, 10, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3}), entry);
    }
}

TEST_F(WxlLogEventTest, TheLengthLimitIsTwentyFour) {
    LogEventRecord longest = Variable(1, 24);
    EXPECT_EQ(1, api.ZYRLogEvent(kVexa, &longest));
    // 24 data bytes and the 7 bytes before them make 31, so the last data byte, data[24], lands at
    // index 30.
    ASSERT_EQ(31u, machine->submittedLength);
    EXPECT_EQ(31, machine->submitted[2]);
    EXPECT_EQ(0xA0 + 24, machine->submitted[30]);
    ClearCalls();
    LogEventRecord tooLong = Variable(1, 25);
    EXPECT_EQ(0, api.ZYRLogEvent(kVexa, &tooLong));
    EXPECT_EQ(0, CallCount()) << "nothing is sent";
    ClearCalls();
    // Zero data bytes are accepted: the entry is then just the 7 leading bytes.
    LogEventRecord empty = Variable(9, 0);
    EXPECT_EQ(1, api.ZYRLogEvent(kVexa, &empty));
    EXPECT_EQ((std::vector<uint8_t>{0x80, 9, 7, 0, 0, 0, 0}), Submitted());
}

// A fixed entry has no length byte in the record, so 0x77, far above the limit of 24 for variable
// entries, must pass as data. The size is 7 + 21 = 28: data[0] goes to entry[7] and data[1] to
// data[20] follow from entry[8].
TEST_F(WxlLogEventTest, AFixedEntryCarriesTwentyOneBytesFromOffsetSix) {
    LogEventRecord record = Variable(0x33, 0x77); // the byte at offset 6 is data here
    record.recordType = 1;
    EXPECT_EQ(1, api.ZYRLogEvent(kVexa, &record));
    const std::vector<uint8_t> entry = Submitted();
    ASSERT_EQ(28u, entry.size());
    EXPECT_EQ(0x81, entry[0]);
    EXPECT_EQ(0x33, entry[1]);
    EXPECT_EQ(28, entry[2]);
    EXPECT_EQ(0x77, entry[7]);
    EXPECT_EQ(0, std::memcmp(entry.data() + 8, record.data + 1, 20));
}

TEST_F(WxlLogEventTest, RefusalsAndWhatIsSentForThem) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture; they get the
        // machine and record as arguments.
        void (*prepare)(TestMachine*, LogEventRecord*);
        uint16_t result;
        std::vector<uint32_t> codes;
    };
    // Each case gives the expected result and the exact commands sent. The two header sizes fail
    // differently with 2 data bytes: 0xFFFFFFF9 + 2 + 7 wraps to 2 in 32 bits, while 0xF0000000 +
    // 9 still fits and is refused because no such buffer can be had. Neither may reach code 32.
    const Case cases[] = {
        {"unknown record type", [](TestMachine*, LogEventRecord* r) { r->recordType = 2; }, 0, {}},
        {"code 30 answers 0",
         [](TestMachine* m, LogEventRecord*) { SetSmbiosAnswer(m, 30, 0, 0); },
         0,
         {30}},
        {"no firmware log",
         [](TestMachine* m, LogEventRecord*) { SetReplyField<uint16_t>(m, 30, 8, 0); },
         1,
         {30}},
        {"code 32 leaves a status",
         [](TestMachine* m, LogEventRecord*) { SetSmbiosAnswer(m, 32, 1, 4); },
         0,
         {30, 32}},
        {"code 32's own result is not read",
         [](TestMachine* m, LogEventRecord*) { SetSmbiosAnswer(m, 32, 0, 0); },
         1,
         {30, 32}},
        {"a header size that wraps the length",
         [](TestMachine* m, LogEventRecord*) { SetReplyField<uint32_t>(m, 30, 22, 0xFFFFFFF9u); },
         0,
         {30}},
        {"a header size too large to allocate",
         [](TestMachine* m, LogEventRecord*) { SetReplyField<uint32_t>(m, 30, 22, 0xF0000000u); },
         0,
         {30}},
    };
    for (const Case& c : cases) {
        // Rebuilding the machine undoes the previous case's answers and empties the call log, so
        // CodesSent lists this case alone. The library stays open from SetUp throughout.
        MakeFamilyMachine(machine.get(), TQVEXA_FAMILY_WXL);
        LogEventRecord record = Variable(1, 2);
        c.prepare(machine.get(), &record);
        EXPECT_EQ(c.result, api.ZYRLogEvent(kVexa, &record)) << c.what;
        EXPECT_EQ(c.codes, CodesSent()) << c.what;
    }
    // A null record is refused with 0 even while the library is open with the right handle.
    EXPECT_EQ(0, api.ZYRLogEvent(kVexa, nullptr));
}

} // namespace
} // namespace tqvtest
