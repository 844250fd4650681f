// The emulated controller's IPMI commands: device identity, the watchdog timer and the SEL.
#include "refmodules/emu/sel.h"
#include "refmodules/tests/emulated_machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tqvemu::IpmiResponse;
using tqvemu::kNetFnApp;
using tqvemu::kNetFnChassis;
using tqvemu::kNetFnStorage;
using tqvtest::EmulatedMachine;

// Copies only the length bytes that the answer holds. The completion code is kept apart and is not
// among them.
std::vector<uint8_t> Data(const IpmiResponse& r) {
    return {r.data, r.data + r.length};
}
// Reads a 16-bit value, low byte first, at an offset into the data after the completion code. The
// offset is not checked against the answer's length.
uint16_t Word(const IpmiResponse& r, size_t at) {
    return static_cast<uint16_t>(r.data[at] | r.data[at + 1] << 8);
}

// Set Watchdog Timer: SMS/OS use, the given action, countdown in 100 ms units.
std::vector<uint8_t> SetRequest(uint16_t countdown, uint8_t action = 1, uint8_t use = 0x04) {
    // The count goes out low byte first: 3000 is 0x0BB8 and becomes B8 0B. The two zeros are the
    // pre-timeout interval and the expiration flags to clear.
    return {
        use, action, 0, 0, static_cast<uint8_t>(countdown), static_cast<uint8_t>(countdown >> 8)};
}

TEST(IpmiController, DeviceIdAndSelfTestComeFromTheDescription) {
    EmulatedMachine m;
    const IpmiResponse id = m.Ipmi(kNetFnApp, 0x01);
    EXPECT_EQ(0, id.completionCode);
    // device 0x20, revision 1, firmware 2.14 (minor in BCD), IPMI 2.0, chassis + SEL,
    // manufacturer 0x001D7A, product 0x4200
    EXPECT_EQ(
        (std::vector<uint8_t>{0x20, 0x01, 0x02, 0x14, 0x02, 0x84, 0x7A, 0x1D, 0x00, 0x00, 0x42}),
        Data(id));
    EXPECT_EQ((std::vector<uint8_t>{0x55, 0x00}), Data(m.Ipmi(kNetFnApp, 0x04)));

    // A second machine with another result shows that both bytes are taken from the description
    // and are not fixed.
    EmulatedMachine failing("[machine]\nsystem_id = 1\n[controller]\nself_test = 0x57 0x08\n");
    EXPECT_EQ((std::vector<uint8_t>{0x57, 0x08}), Data(failing.Ipmi(kNetFnApp, 0x04)));
}

TEST(IpmiController, UnknownCommandsAndWrongLengthsAreRefused) {
    EmulatedMachine m;
    // An unknown command and an unknown network function get the same code.
    EXPECT_EQ(0xC1, m.Ipmi(kNetFnApp, 0x99).completionCode);
    EXPECT_EQ(0xC1, m.Ipmi(0x2C, 0x01).completionCode);
    // Too many bytes are refused just like too few: Get Device ID takes none, and Set Watchdog
    // Timer takes six, not three.
    EXPECT_EQ(0xC7, m.Ipmi(kNetFnApp, 0x01, {0}).completionCode);
    EXPECT_EQ(0xC7, m.Ipmi(kNetFnApp, 0x24, {4, 1, 0}).completionCode);
    // An entry is 16 bytes, so 15 is one short. A refusal carries no data.
    const IpmiResponse refused = m.Ipmi(kNetFnStorage, 0x44, std::vector<uint8_t>(15));
    EXPECT_EQ(0xC7, refused.completionCode);
    EXPECT_EQ(0, refused.length);
}

TEST(IpmiWatchdog, ResetBeforeAnySetAnswers0x80) {
    EmulatedMachine m;
    EXPECT_EQ(0x80, m.Ipmi(kNetFnApp, 0x22).completionCode);
    // A refused Reset alters nothing, so it must not mark the state as changed.
    EXPECT_FALSE(m.controller.changed);
    EXPECT_EQ(0, m.Ipmi(kNetFnApp, 0x24, SetRequest(100)).completionCode);
    EXPECT_EQ(0, m.Ipmi(kNetFnApp, 0x22).completionCode);
}

TEST(IpmiWatchdog, SetStopsResetStartsAndTheCountdownFollowsTheClock) {
    EmulatedMachine m;
    ASSERT_EQ(0, m.Ipmi(kNetFnApp, 0x24, SetRequest(3000)).completionCode);
    IpmiResponse got = m.Ipmi(kNetFnApp, 0x25);
    // The answer ends with the initial and then the present count, at offsets 4 and 6. Both are
    // 3000 here, and the first byte lacks the running bit 0x40.
    EXPECT_EQ((std::vector<uint8_t>{0x04, 0x01, 0, 0, 0xB8, 0x0B, 0xB8, 0x0B}), Data(got));

    ASSERT_EQ(0, m.Ipmi(kNetFnApp, 0x22).completionCode);
    m.Advance(2550);
    got = m.Ipmi(kNetFnApp, 0x25);
    EXPECT_EQ(0x44, got.data[0]) << "the running bit";
    // After 2550 ms, 297450 ms are left, which is 2974.5 units and is reported as 2975.
    EXPECT_EQ(3000 - 25, Word(got, 6)) << "rounded up to the next 100 ms";

    // Reset on a running timer loads the initial count again rather than going on from the present
    // one.
    ASSERT_EQ(0, m.Ipmi(kNetFnApp, 0x22).completionCode);
    EXPECT_EQ(3000, Word(m.Ipmi(kNetFnApp, 0x25), 6));

    // A second Set without "don't stop" stops the timer at its new initial count.
    ASSERT_EQ(0, m.Ipmi(kNetFnApp, 0x24, SetRequest(50)).completionCode);
    // Ten seconds is twice the new count of 5 s, so a timer that was still running would have
    // expired by now.
    m.Advance(10000);
    got = m.Ipmi(kNetFnApp, 0x25);
    EXPECT_EQ(0x04, got.data[0]);
    EXPECT_EQ(50, Word(got, 6));
}

TEST(IpmiWatchdog, DontStopKeepsARunningTimerGoingWithTheNewCount) {
    EmulatedMachine m;
    ASSERT_EQ(0, m.Ipmi(kNetFnApp, 0x24, SetRequest(3000)).completionCode);
    ASSERT_EQ(0, m.Ipmi(kNetFnApp, 0x22).completionCode);
    m.Advance(1000);
    // 0x44 is timer use 4 with the "don't stop" bit 0x40. The 600 replaces the 2990 units that
    // were left, and one more second takes it to 590.
    ASSERT_EQ(0, m.Ipmi(kNetFnApp, 0x24, SetRequest(600, 1, 0x44)).completionCode);
    m.Advance(1000);
    const IpmiResponse got = m.Ipmi(kNetFnApp, 0x25);
    EXPECT_EQ(0x44, got.data[0]);
    EXPECT_EQ(590, Word(got, 6));
}

// The count of 10 is one second. Stepping 999 ms and then 1 ms pins the expiry to the exact
// millisecond.
TEST(IpmiWatchdog, ExpiryTakesItsActionAndLogsItUnlessToldNotTo) {
    EmulatedMachine m;
    ASSERT_EQ(0, m.Ipmi(kNetFnApp, 0x24, SetRequest(10, 2)).completionCode); // power down
    ASSERT_EQ(0, m.Ipmi(kNetFnApp, 0x22).completionCode);
    m.Advance(999);
    EXPECT_EQ(1, m.state->chassis.powerOn);
    // Cleared here so that the flag seen after the next step can only come from the expiry and not
    // from the commands above.
    m.controller.changed = false;
    m.Advance(1);
    EXPECT_TRUE(m.controller.changed) << "the expiry is written back";
    EXPECT_EQ(0, m.state->chassis.powerOn);
    const IpmiResponse got = m.Ipmi(kNetFnApp, 0x25);
    EXPECT_EQ(0x04, got.data[0]) << "stopped";
    // The expiration flag is the bit numbered by the timer use: use 4 gives 1 << 4, which is 0x10.
    EXPECT_EQ(0x10, got.data[3]) << "SMS/OS expiration flag";
    EXPECT_EQ(0, Word(got, 6));
    ASSERT_EQ(1u, m.state->selCount);
    const uint8_t* event = m.state->sel[0];
    EXPECT_EQ(0x02, event[2]);
    // The event carries the moment of expiry, 1000 ms after the start. Its timestamp is in record
    // bytes 3 to 6, low byte first.
    EXPECT_EQ(tqvemu::IpmiTimestamp(tqvtest::kStartMs + 1000),
              static_cast<uint32_t>(event[3] | event[4] << 8 | event[5] << 16 | event[6] << 24));
    EXPECT_EQ(0x23, event[10]) << "Watchdog 2";
    // The low four bits are the event offset, 2, the same number as the power down action that was
    // set.
    EXPECT_EQ(0xC2, event[13]) << "power down";

    // Clearing the flag, then an expiry with "don't log": no second event.
    ASSERT_EQ(0, m.Ipmi(kNetFnApp, 0x24, {0x84, 0x01, 0, 0x10, 1, 0}).completionCode);
    // Writing 0x10 in the fourth byte of the Set request cleared that flag; a 1 bit clears and a 0
    // bit leaves the flag alone.
    EXPECT_EQ(0, m.Ipmi(kNetFnApp, 0x25).data[3]);
    ASSERT_EQ(0, m.Ipmi(kNetFnApp, 0x22).completionCode);
    // Far past the new count of 100 ms. The expiry is counted once, and its action still runs
    // although the log stays as it was.
    m.Advance(5000);
    EXPECT_EQ(1u, m.state->selCount);
    EXPECT_EQ(2u, m.state->watchdog.expiries);
    // The timer's action 1 shows up as 4 here, so the two fields number their values differently.
    EXPECT_EQ(4u, m.state->chassis.lastControl) << "hard reset";
}

// Each request has one bad field. 0x41 holds a valid action, 1, in its low bits and a bad
// interrupt in the high ones, so both halves of that byte must be checked.
TEST(IpmiWatchdog, InvalidSettingsAreRefused) {
    EmulatedMachine m;
    const std::vector<uint8_t> requests[] = {
        {0x00, 1, 0, 0, 10, 0},    // timer use 0
        {0x06, 1, 0, 0, 10, 0},    // timer use 6
        {0x04, 4, 0, 0, 10, 0},    // action 4
        {0x04, 0x41, 0, 0, 10, 0}, // pre-timeout interrupt 4
    };
    for (const auto& request : requests) {
        EXPECT_EQ(0xCC, m.Ipmi(kNetFnApp, 0x24, request).completionCode);
    }
    EXPECT_EQ(0x80, m.Ipmi(kNetFnApp, 0x22).completionCode) << "still never set";
}

// Builds a 16-byte system event record. The id in bytes 0 and 1 and the timestamp in bytes 3 to 6
// stay zero because the controller fills them in when it adds the entry.
std::vector<uint8_t> SystemEvent(uint8_t sensorType) {
    std::vector<uint8_t> record(16, 0);
    record[2] = 0x02;
    record[7] = 0x41;
    record[9] = 0x04;
    record[10] = sensorType;
    record[12] = 0x6F;
    return record;
}

// Builds a Get SEL Entry request: reservation, record id, offset and count. The defaults ask for
// the whole record from its start, which needs no reservation.
std::vector<uint8_t> GetEntry(uint16_t id, uint16_t reservation = 0, uint8_t offset = 0,
                              uint8_t count = 0xFF) {
    return {static_cast<uint8_t>(reservation),
            static_cast<uint8_t>(reservation >> 8),
            static_cast<uint8_t>(id),
            static_cast<uint8_t>(id >> 8),
            offset,
            count};
}

TEST(IpmiSel, EntriesAreAddedTimestampedAndWalkedInOrder) {
    EmulatedMachine m;
    // Id 0 asks for the first entry, and an empty log has none.
    EXPECT_EQ(0xCB, m.Ipmi(kNetFnStorage, 0x43, GetEntry(0)).completionCode);
    std::vector<uint8_t> oem(16, 0xAB);
    oem[2] = 0xE0; // not timestamped
    ASSERT_EQ(1, Word(m.Ipmi(kNetFnStorage, 0x44, SystemEvent(0x12)), 0));
    ASSERT_EQ(2, Word(m.Ipmi(kNetFnStorage, 0x44, oem), 0));
    ASSERT_EQ(3, Word(m.Ipmi(kNetFnStorage, 0x44, SystemEvent(0x23)), 0));

    IpmiResponse entry = m.Ipmi(kNetFnStorage, 0x43, GetEntry(0x0000));
    ASSERT_EQ(0, entry.completionCode);
    // The answer is the next id in 2 bytes and then the 16-byte record, so byte n of the record is
    // at n + 2. The timestamp at record byte 3 is therefore read at 5.
    EXPECT_EQ(18, entry.length);
    EXPECT_EQ(2, Word(entry, 0)) << "next id";
    EXPECT_EQ(1, Word(entry, 2));
    EXPECT_EQ(tqvemu::IpmiTimestamp(tqvtest::kStartMs),
              static_cast<uint32_t>(Word(entry, 5) | Word(entry, 7) << 16));

    entry = m.Ipmi(kNetFnStorage, 0x43, GetEntry(2));
    // Type 0xE0 has no timestamp field, so the controller must not write one over the record's
    // bytes 3 to 6.
    EXPECT_EQ(0xABAB, Word(entry, 5)) << "a non-timestamped record keeps its bytes";
    EXPECT_EQ(3, Word(entry, 0));
    // 0xFFFF asks for the last entry; as the next id in an answer it means that no entry follows.
    entry = m.Ipmi(kNetFnStorage, 0x43, GetEntry(0xFFFF));
    EXPECT_EQ(3, Word(entry, 2));
    EXPECT_EQ(0xFFFF, Word(entry, 0));
    EXPECT_EQ(0xCB, m.Ipmi(kNetFnStorage, 0x43, GetEntry(9)).completionCode);

    const IpmiResponse info = m.Ipmi(kNetFnStorage, 0x40);
    EXPECT_EQ(0x51, info.data[0]);
    EXPECT_EQ(3, Word(info, 1));
    // Free space is given in bytes, 16 for an entry.
    EXPECT_EQ((tqvemu::kSelCapacity - 3) * 16, Word(info, 3));
}

TEST(IpmiSel, PartialReadsAndClearingNeedTheCurrentReservation) {
    EmulatedMachine m;
    ASSERT_EQ(0, m.Ipmi(kNetFnStorage, 0x44, SystemEvent(0x12)).completionCode);
    // A read that starts inside the record needs a reservation, and 0 is not a current one.
    EXPECT_EQ(0xC5, m.Ipmi(kNetFnStorage, 0x43, GetEntry(1, 0, 2, 4)).completionCode);
    const uint16_t first = Word(m.Ipmi(kNetFnStorage, 0x42), 0);
    const uint16_t second = Word(m.Ipmi(kNetFnStorage, 0x42), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(0xC5, m.Ipmi(kNetFnStorage, 0x43, GetEntry(1, first, 2, 4)).completionCode)
        << "a new reservation cancels the old one";
    const IpmiResponse part = m.Ipmi(kNetFnStorage, 0x43, GetEntry(1, second, 2, 4));
    ASSERT_EQ(0, part.completionCode);
    // Two bytes of next id and the four bytes asked for. The first byte after the id is the
    // record's byte 2, its type.
    EXPECT_EQ(6, part.length);
    EXPECT_EQ(0x02, part.data[2]) << "record type at offset 2";
    // Offset 14 plus 4 runs past the 16 bytes, which is a different error from an offset that
    // itself lies outside the record, as in the next check.
    EXPECT_EQ(0xCA, m.Ipmi(kNetFnStorage, 0x43, GetEntry(1, second, 14, 4)).completionCode);
    EXPECT_EQ(0xC9, m.Ipmi(kNetFnStorage, 0x43, GetEntry(1, second, 16, 1)).completionCode);

    // The third letter of the "CLR" signature is a parameter so that a wrong one can be sent.
    // Operation 0xAA starts the erasure and 0x00 asks for its progress.
    const auto clear = [&](uint16_t reservation, uint8_t r, uint8_t operation) {
        return m.Ipmi(kNetFnStorage, 0x47,
                      {static_cast<uint8_t>(reservation), static_cast<uint8_t>(reservation >> 8),
                       'C', 'L', r, operation});
    };
    EXPECT_EQ(0xC5, clear(first, 'R', 0xAA).completionCode);
    EXPECT_EQ(0xCC, clear(second, 'X', 0xAA).completionCode);
    // Neither refusal, for an old reservation or for a wrong signature, may erase anything.
    EXPECT_EQ(1u, m.state->selCount);
    const IpmiResponse cleared = clear(second, 'R', 0xAA);
    EXPECT_EQ(0, cleared.completionCode);
    EXPECT_EQ(0x01, cleared.data[0]) << "erasure completed";
    EXPECT_EQ(0u, m.state->selCount);
    EXPECT_EQ(0xC5, clear(second, 'R', 0x00).completionCode) << "clearing ends the reservation";
}

TEST(IpmiSel, AFullLogRefusesMoreEntriesAndIdsStayUnique) {
    EmulatedMachine m;
    for (uint32_t i = 0; i < tqvemu::kSelCapacity; ++i) {
        ASSERT_EQ(0, m.Ipmi(kNetFnStorage, 0x44, SystemEvent(0x12)).completionCode);
    }
    EXPECT_EQ(0xC4, m.Ipmi(kNetFnStorage, 0x44, SystemEvent(0x12)).completionCode);

    // Ids wrap after 0xFFFE and skip those still in the log.
    EmulatedMachine wrap;
    // Set directly, because getting here by adding entries would take tens of thousands of them.
    wrap.state->selNextId = 0xFFFE;
    ASSERT_EQ(0xFFFE, Word(wrap.Ipmi(kNetFnStorage, 0x44, SystemEvent(1)), 0));
    wrap.state->selNextId = 0xFFFE;
    // 0xFFFE is still in the log, and 0xFFFF and 0 stand for the last and the first entry in
    // requests, so the next usable id is 1.
    EXPECT_EQ(1, Word(wrap.Ipmi(kNetFnStorage, 0x44, SystemEvent(1)), 0));
}

TEST(IpmiChassis, ControlChangesThePowerStateTheStatusReports) {
    EmulatedMachine m;
    // Bit 0 of the first status byte is the power state.
    EXPECT_EQ(0x01, m.Ipmi(kNetFnChassis, 0x01).data[0]);
    ASSERT_EQ(0, m.Ipmi(kNetFnChassis, 0x02, {0x00}).completionCode);
    EXPECT_EQ(0x00, m.Ipmi(kNetFnChassis, 0x01).data[0]);
    // Control 2 is a power cycle; sent while the power is off, it leaves the machine on.
    ASSERT_EQ(0, m.Ipmi(kNetFnChassis, 0x02, {0x02}).completionCode);
    EXPECT_EQ(0x01, m.Ipmi(kNetFnChassis, 0x01).data[0]);
    EXPECT_EQ(0xCC, m.Ipmi(kNetFnChassis, 0x02, {0x06}).completionCode);
}

TEST(IpmiMessages, TheSystemInterfaceFormatWrapsTheSameCommands) {
    EmulatedMachine m;
    // The first byte holds the network function above two bits of LUN, so it is shifted by 2. The
    // answer has the function plus 1 in the same place, then the command, the completion code and
    // any data.
    const uint8_t request[] = {kNetFnApp << 2, 0x22};
    uint8_t response[8] = {};
    uint32_t length = 0;
    ASSERT_TRUE(tqvemu::IpmiExecuteMessage(&m.controller, request, sizeof request, response,
                                           sizeof response, &length));
    // Only the two header bytes and the completion code. A refused command is still a delivered
    // message, so the call returned true with 0x80 inside.
    EXPECT_EQ(3u, length);
    EXPECT_EQ((kNetFnApp + 1) << 2, response[0]);
    EXPECT_EQ(0x22, response[1]);
    EXPECT_EQ(0x80, response[2]);
    // One byte holds no command, so there is nothing to execute or answer.
    EXPECT_FALSE(
        tqvemu::IpmiExecuteMessage(&m.controller, request, 1, response, sizeof response, &length));
    const uint8_t deviceId[] = {kNetFnApp << 2, 0x01};
    // With the three bytes in front of it, that answer needs 14.
    EXPECT_FALSE(tqvemu::IpmiExecuteMessage(&m.controller, deviceId, 2, response, 8, &length))
        << "an 11-byte answer does not fit 8 bytes";
}

} // namespace
