// The base module's SMBIOS commands, the entry points' services on their records, the register
// interface of the older controllers, and the state file's text form.
#include "refmodules/emu/bytes.h"
#include "refmodules/emu/firmware_log.h"
#include "refmodules/emu/host_services.h"
#include "refmodules/emu/legacy_registers.h"
#include "refmodules/emu/smbios_commands.h"
#include "refmodules/emu/state_codec.h"
#include "refmodules/emu/watchdog.h"
#include "refmodules/tests/emulated_machine.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>

namespace {

using tqvemu::Load;
using tqvemu::Store;
using tqvtest::EmulatedMachine;

// Addresses in blocks are offsets into one test buffer, so the commands run on 64-bit hosts.
struct Memory {
    uint8_t bytes[512];
};

// Turns an offset into a pointer, or null when the range does not lie inside the buffer. Offset 0
// is refused as the null address. The length is compared with the room left instead of being added
// to the address, so a large length cannot wrap: at offset 500 a length of 13 fails because 12
// bytes remain.
uint8_t* Resolve(uint32_t address, uint32_t length, void* context) {
    auto* memory = static_cast<Memory*>(context);
    if (address == 0 || address > sizeof memory->bytes || length > sizeof memory->bytes - address) {
        return nullptr;
    }
    return memory->bytes + address;
}

class SmbiosCommands : public ::testing::Test {
protected:
    // The block is passed by value and the served copy is returned, so the caller's request stays
    // as it was and can be changed and sent again.
    SmbiosCommandBlock Send(SmbiosCommandBlock block) {
        const tqvemu::SmbiosRequestContext context = {&machine.controller, Resolve, &memory};
        tqvemu::SmbiosCommandServe(context, &block);
        return block;
    }
    static SmbiosCommandBlock Block(uint32_t code) {
        SmbiosCommandBlock block = {};
        block.code = code;
        return block;
    }
    // The offset counts from the start of the block, not from fields. Some values sit at odd
    // offsets, such as the 32-bit address at 13, so they are read through Load instead of a typed
    // pointer.
    template <class T> static T Field(const SmbiosCommandBlock& b, size_t offset) {
        return Load<T>(reinterpret_cast<const uint8_t*>(&b) + offset);
    }
    template <class T> static void Put(SmbiosCommandBlock* b, size_t offset, T value) {
        Store<T>(reinterpret_cast<uint8_t*>(b) + offset, value);
    }
    // instance counts from 0, size is the room the caller offers, and at is the offset in memory
    // that receives the structure.
    SmbiosCommandBlock StructureRequest(uint8_t type, uint16_t instance, uint16_t size,
                                        uint32_t at) {
        SmbiosCommandBlock block = Block(TQVM_SMBIOS_STRUCTURE_BY_TYPE);
        block.fields[0] = type;
        Put<uint16_t>(&block, 9, instance);
        Put<uint16_t>(&block, 11, size);
        Put<uint32_t>(&block, 13, at);
        return block;
    }
    // A log buffer at offset 64: header area, then the entry.
    SmbiosCommandBlock Submit(const std::vector<uint8_t>& entry) {
        // The 0xEE fill makes sure that a record id or timestamp found here afterwards was written
        // by the command.
        std::memset(memory.bytes + 64, 0xEE, TQVM_LOG_HEADER_SIZE);
        std::memcpy(memory.bytes + 64 + TQVM_LOG_HEADER_SIZE, entry.data(), entry.size());
        SmbiosCommandBlock block = Block(TQVM_SMBIOS_LOG_SUBMIT);
        // The length sent covers the header area and the entry together; the 64 after it is the
        // offset that Resolve maps back to this buffer.
        Put<uint32_t>(&block, 8, static_cast<uint32_t>(TQVM_LOG_HEADER_SIZE + entry.size()));
        Put<uint32_t>(&block, 12, 64);
        return Send(block);
    }

    EmulatedMachine machine;
    Memory memory = {};
};

TEST_F(SmbiosCommands, TableInformationDescribesTheTable) {
    const SmbiosCommandBlock info = Send(Block(TQVM_SMBIOS_TABLE_INFO));
    EXPECT_EQ(TQVM_STATUS_OK, info.status);
    EXPECT_EQ(1, Field<int16_t>(info, 8));
    EXPECT_EQ(3, info.fields[2]);
    EXPECT_EQ(2, info.fields[3]);
    EXPECT_EQ(TQVM_TABLE_BUILTIN, info.fields[5]);
    EXPECT_EQ(machine.table.structureCount, Field<uint16_t>(info, 14));
    EXPECT_EQ(machine.table.length, Field<uint32_t>(info, 16));
    EXPECT_EQ(machine.table.largestStructure, Field<uint16_t>(info, 22));

    // The controller refers to the table by pointer, so clearing it is enough to take the table
    // away. The command then reports 0 at offset 8, where it reported 1 before.
    machine.controller.table = nullptr;
    const SmbiosCommandBlock none = Send(Block(TQVM_SMBIOS_TABLE_INFO));
    EXPECT_EQ(TQVM_STATUS_NO_TABLE, none.status);
    EXPECT_EQ(0, Field<int16_t>(none, 8));
}

// Walks the whole table with buffers of every size from the largest structure up: each request
// copies whole structures only, the replies chain from offset to offset, and the walk ends with
// the end-of-table structure after exactly the table's structures.
TEST_F(SmbiosCommands, StructuresFromAnOffsetWalkTheTableInOrder) {
    const uint16_t largest = machine.table.largestStructure;
    // A buffer below the largest structure could not finish the walk, so the sizes start there.
    // The last one is at most 400 bytes, which fits the 512-byte memory from offset 8.
    for (uint16_t size = largest; size <= 400; size = static_cast<uint16_t>(size + 37)) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> walked;
        uint32_t offset = 0;
        unsigned structures = 0;
        // The limit of 100 requests makes a reply that does not advance the offset fail the checks
        // below instead of looping forever.
        for (int request = 0; request < 100 && offset < machine.table.length; ++request) {
            SmbiosCommandBlock block = Block(TQVM_SMBIOS_STRUCTURES_FROM);
            Put<uint16_t>(&block, 11, size);
            Put<uint32_t>(&block, 13, 8);
            Put<uint32_t>(&block, 21, offset);
            block = Send(block);
            ASSERT_EQ(TQVM_STATUS_OK, block.status);
            const uint16_t copied = Field<uint16_t>(block, 17);
            ASSERT_LE(copied, size);
            // Offset 17 holds the bytes copied and offset 25 the place to go on from, which
            // becomes the start of the next request.
            EXPECT_EQ(offset + copied, Field<uint32_t>(block, 25));
            // Bytes 2 and 3 of an SMBIOS structure are its handle, so the reply has to name the
            // first structure it copied.
            EXPECT_EQ(Load<uint16_t>(machine.table.bytes + offset + 2), Field<uint16_t>(block, 19));
            structures += Field<uint16_t>(block, 29);
            walked.insert(walked.end(), memory.bytes + 8, memory.bytes + 8 + copied);
            offset = Field<uint32_t>(block, 25);
        }
        EXPECT_EQ(machine.table.structureCount, structures);
        ASSERT_EQ(machine.table.length, walked.size());
        EXPECT_EQ(0, std::memcmp(machine.table.bytes, walked.data(), walked.size()));
    }
    // A start equal to the table's length lies just behind the last structure, so nothing is left
    // to find.
    SmbiosCommandBlock past = Block(TQVM_SMBIOS_STRUCTURES_FROM);
    Put<uint16_t>(&past, 11, 400);
    Put<uint32_t>(&past, 13, 8);
    Put<uint32_t>(&past, 21, machine.table.length);
    EXPECT_EQ(TQVM_STATUS_NOT_FOUND, Send(past).status);
    SmbiosCommandBlock small = past;
    // Three bytes are less than the 4-byte SMBIOS structure header, so no structure can fit
    // whatever the table holds.
    Put<uint16_t>(&small, 11, 3);
    Put<uint32_t>(&small, 21, 0);
    small = Send(small);
    EXPECT_EQ(TQVM_STATUS_BUFFER_TOO_SMALL, small.status);
    tqvemu::SmbiosStructure first = {};
    // The table's first byte is the type of its first structure, so instance 0 of that type is the
    // first structure itself.
    ASSERT_TRUE(tqvemu::SmbiosFindStructure(machine.table, machine.table.bytes[0], 0, &first));
    EXPECT_EQ(first.totalLength, Field<uint16_t>(small, 17)) << "the first one's length";
}

TEST_F(SmbiosCommands, StructureByTypeCopiesTheInstanceAsked) {
    SmbiosCommandBlock reply = Send(StructureRequest(38, 0, 200, 8));
    ASSERT_EQ(TQVM_STATUS_OK, reply.status);
    EXPECT_EQ(38, memory.bytes[8]);
    EXPECT_EQ(0x2600, Field<uint16_t>(reply, 19));
    const uint16_t length = Field<uint16_t>(reply, 17);
    // An empty string set is two zero bytes, hence 18 + 2 = 20.
    EXPECT_EQ(20, length) << "18 formatted bytes and an empty string set";

    reply = Send(StructureRequest(17, 3, 200, 8));
    EXPECT_EQ(TQVM_STATUS_OK, reply.status);
    // The handles combine type and instance: 17 is 0x11, so its instance 3 has 0x1103, just as
    // instance 0 of type 38 (0x26) had 0x2600. Instance 4 is one past the last.
    EXPECT_EQ(0x1103, Field<uint16_t>(reply, 19));
    EXPECT_EQ(TQVM_STATUS_NOT_FOUND, Send(StructureRequest(17, 4, 200, 8)).status);
    EXPECT_EQ(TQVM_STATUS_NOT_FOUND, Send(StructureRequest(39, 0, 200, 8)).status);

    // One byte short: nothing is copied, the size needed comes back.
    memory.bytes[8] = 0;
    reply = Send(StructureRequest(38, 0, 19, 8));
    EXPECT_EQ(TQVM_STATUS_BUFFER_TOO_SMALL, reply.status);
    EXPECT_EQ(20, Field<uint16_t>(reply, 17));
    EXPECT_EQ(0, memory.bytes[8]);
    // The exact size is enough. With the same size but destination 0, the request fails as a bad
    // one, not as a buffer too small.
    EXPECT_EQ(TQVM_STATUS_OK, Send(StructureRequest(38, 0, 20, 8)).status);
    EXPECT_EQ(TQVM_STATUS_BAD_REQUEST, Send(StructureRequest(38, 0, 20, 0)).status);
}

TEST_F(SmbiosCommands, SubmittedEntriesAreCheckedLoggedAndReadBack) {
    const SmbiosCommandBlock info = Send(Block(TQVM_SMBIOS_LOG_INFO));
    EXPECT_EQ(1, Field<uint16_t>(info, 8));
    EXPECT_EQ(TQVM_LOG_HEADER_SIZE, Field<uint32_t>(info, 22));

    // Byte 2 is the length of the whole entry: 7 header bytes and 3 data bytes make 10.
    const std::vector<uint8_t> good = {0x80, 0x12, 10, 0, 0, 0, 0, 1, 2, 3};
    const SmbiosCommandBlock logged = Submit(good);
    ASSERT_EQ(TQVM_STATUS_OK, logged.status);
    EXPECT_EQ(1u, Load<uint32_t>(memory.bytes + 64)) << "the record id in the header area";
    EXPECT_EQ(tqvemu::IpmiTimestamp(tqvtest::kStartMs), Load<uint32_t>(memory.bytes + 68));

    const std::vector<uint8_t> refused[] = {
        {0x82, 0x12, 7, 0, 0, 0, 0},          // unknown marker
        {0x80, 0x12, 9, 0, 0, 0, 0, 1, 2, 3}, // length byte disagrees
        {0x81, 0x12, 8, 0, 0, 0, 0, 1},       // fixed entries are 28 bytes
        std::vector<uint8_t>(32, 0x80),       // longer than any entry
        {0x80, 0x12, 6, 0, 0, 0},             // shorter than the entry header
    };
    // A refused entry must not reach the log, so the count checked after this loop is still the 1
    // of the good entry.
    for (const auto& entry : refused) {
        EXPECT_EQ(TQVM_STATUS_BAD_REQUEST, Submit(entry).status);
    }
    ASSERT_EQ(1u, machine.state->logCount);

    SmbiosCommandBlock read = Block(TQVM_SMBIOS_LOG_READ);
    read = Send(read);
    ASSERT_EQ(TQVM_STATUS_OK, read.status);
    EXPECT_EQ(1u, Field<uint32_t>(read, 12));
    EXPECT_EQ(10, read.fields[12]);
    // The reply gives the record id at offset 12 and the entry's bytes from 21, with their length
    // in fields[12].
    EXPECT_EQ(0, std::memcmp(good.data(), reinterpret_cast<uint8_t*>(&read) + 21, good.size()));
    // The value at offset 8 is an index from 0, not a record id: record id 1 was just read at
    // index 0, while index 1 equals the count and finds nothing.
    Put<uint32_t>(&read, 8, 1);
    EXPECT_EQ(TQVM_STATUS_NOT_FOUND, Send(read).status);

    // Clearing needs the letters CLR in the block; a zeroed block is refused, so a bare command
    // code cannot empty the log.
    EXPECT_EQ(TQVM_STATUS_BAD_REQUEST, Send(Block(TQVM_SMBIOS_LOG_CLEAR)).status);
    SmbiosCommandBlock clear = Block(TQVM_SMBIOS_LOG_CLEAR);
    std::memcpy(clear.fields, "CLR", 3);
    EXPECT_EQ(TQVM_STATUS_OK, Send(clear).status);
    EXPECT_EQ(0u, machine.state->logCount);
}

TEST_F(SmbiosCommands, AFirmwareWithoutLogSaysSoAndNeedsNoStateForTableCommands) {
    // This machine's description turns the log off. Its commands still use the fixture's memory,
    // but the fixture's own machine is not involved.
    EmulatedMachine quiet("[machine]\nsystem_id = 0x9A\n[controller]\nfirmware_log = no\n");
    const tqvemu::SmbiosRequestContext context = {&quiet.controller, Resolve, &memory};
    SmbiosCommandBlock info = Block(TQVM_SMBIOS_LOG_INFO);
    tqvemu::SmbiosCommandServe(context, &info);
    EXPECT_EQ(TQVM_STATUS_OK, info.status);
    EXPECT_EQ(0, Field<uint16_t>(info, 8));
    SmbiosCommandBlock read = Block(TQVM_SMBIOS_LOG_READ);
    tqvemu::SmbiosCommandServe(context, &read);
    EXPECT_EQ(TQVM_STATUS_LOG_DISABLED, read.status);

    // The context holds a pointer to this controller, so the calls below see the missing state
    // without a new context. Table information still works, while the log query that succeeded
    // above now fails.
    quiet.controller.state = nullptr;
    EXPECT_FALSE(tqvemu::SmbiosCommandNeedsState(TQVM_SMBIOS_TABLE_INFO));
    EXPECT_TRUE(tqvemu::SmbiosCommandNeedsState(TQVM_SMBIOS_LOG_SUBMIT));
    SmbiosCommandBlock table = Block(TQVM_SMBIOS_TABLE_INFO);
    tqvemu::SmbiosCommandServe(context, &table);
    EXPECT_EQ(TQVM_STATUS_OK, table.status);
    tqvemu::SmbiosCommandServe(context, &info);
    EXPECT_EQ(TQVM_STATUS_STATE_UNAVAILABLE, info.status);
    // An unknown code is reported as such even though the state is missing too.
    SmbiosCommandBlock unknown = Block(7);
    tqvemu::SmbiosCommandServe(context, &unknown);
    EXPECT_EQ(TQVM_STATUS_UNKNOWN_CODE, unknown.status);
}

TEST_F(SmbiosCommands, Rbq4InformationAnswersOnlyTheQueryForItsFunction) {
    const auto query = [&](uint16_t vendor, uint16_t device, uint8_t function) {
        SmbiosCommandBlock block = Block(TQVM_SMBIOS_RBQ4_INFO);
        Put<uint16_t>(&block, 8, vendor);
        Put<uint16_t>(&block, 10, device);
        block.fields[6] = function;
        return Send(block);
    };
    const SmbiosCommandBlock found = query(0x1D7A, 12, 5);
    ASSERT_EQ(TQVM_STATUS_OK, found.status);
    EXPECT_EQ(0x03, found.fields[8]);
    EXPECT_EQ(0x04, found.fields[11]);
    // Each of these three queries changes one value of the matching one, in turn vendor, device
    // and function, so a match on the other two is shown not to be enough.
    EXPECT_EQ(TQVM_STATUS_NOT_FOUND, query(0x8086, 12, 5).status);
    EXPECT_EQ(TQVM_STATUS_NOT_FOUND, query(0x1D7A, 13, 5).status);
    EXPECT_EQ(TQVM_STATUS_NOT_FOUND, query(0x1D7A, 12, 4).status);
    // The controller works from this description, so the change takes effect at once and the query
    // that matched before finds nothing.
    machine.machine.rbq4 = 0;
    EXPECT_EQ(TQVM_STATUS_NOT_FOUND, query(0x1D7A, 12, 5).status);
}

// Gives a zeroed record with size set to the full type, which the services require: a size even
// one byte smaller is refused.
template <class T> T Record() {
    T record = {};
    record.size = sizeof record;
    return record;
}

// Tables before SMBIOS 2.6 keep the UUID in reading order; a built table must say the same
// UUID back whatever its version.
TEST(HostServices, TheBuiltTablesUuidReadsBackAtEveryVersion) {
    for (const char* version : {"2.4", "2.6", "3.2"}) {
        SCOPED_TRACE(version);
        // The digits rise from 00 to ff, so a wrong byte order shows up: swapping the first three
        // groups would give 33221100-5544-7766 in place of 00112233-4455-6677.
        const std::string text = std::string("[machine]\nsystem_id = 1\n[smbios]\nversion = ") +
                                 version +
                                 "\n[system]\nuuid = 00112233-4455-6677-8899-aabbccddeeff\n";
        EmulatedMachine m(text.c_str());
        TQVHostInfo info = Record<TQVHostInfo>();
        ASSERT_EQ(TQVM_DONE, tqvemu::ServeHostInfo(m.controller, &info));
        EXPECT_STREQ("00112233-4455-6677-8899-aabbccddeeff", info.uuid);
    }
}

TEST(HostServices, RecordsSmallerThanTheirTypeAreRefused) {
    EmulatedMachine m;
    TQVHostInfo info = Record<TQVHostInfo>();
    // One byte less than the type is already refused; the size is put back below before the record
    // is used again.
    info.size -= 1;
    EXPECT_EQ(TQVM_REFUSED, tqvemu::ServeHostInfo(m.controller, &info));
    EXPECT_EQ(TQVM_REFUSED, tqvemu::ServeHostInfo(m.controller, nullptr));
    info.size += 1;
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeHostInfo(m.controller, &info));
    EXPECT_STREQ("TX42-0019-2281", info.serialNumber);
    EXPECT_STREQ("6f2c9b1e-42a0-4c55-9d1a-0019228100a4", info.uuid);

    TQVBiosVersion bios = Record<TQVBiosVersion>();
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeBiosVersion(m.controller, tqvemu::kAnsweredByBase, &bios));
    EXPECT_STREQ("2.6.1", bios.version);
    EXPECT_EQ(0, bios.controllerMajor) << "only the IPM module knows the controller";
    // The same record is passed again, so the zeros from the first answer must be overwritten with
    // the controller's version, 2.14.
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeBiosVersion(m.controller, tqvemu::kAnsweredByIpm, &bios));
    EXPECT_EQ(2, bios.controllerMajor);
    EXPECT_EQ(14, bios.controllerMinor);
}

TEST(HostServices, TheAssetTagTakesPrintableTextAndReplacesTheChassisTag) {
    EmulatedMachine m("[machine]\nsystem_id = 1\n[chassis]\nasset_tag = CH-1\n");
    TQVHostInfo info = Record<TQVHostInfo>();
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeHostInfo(m.controller, &info));
    EXPECT_STREQ("CH-1", info.assetTag);

    // The chassis tag from the description shows through until a tag is set. Setting one covers it
    // without changing it, so the clear at the end brings CH-1 back.
    TQVAssetTag tag = Record<TQVAssetTag>();
    std::strcpy(tag.tag, "RACK 7");
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeAssetTag(&m.controller, TQVM_TAG_SET, &tag));
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeHostInfo(m.controller, &info));
    EXPECT_STREQ("RACK 7", info.assetTag);

    // A tab is not printable text, so the whole tag is refused instead of being stored without it.
    std::strcpy(tag.tag, "bad\ttag");
    EXPECT_EQ(TQVM_REFUSED, tqvemu::ServeAssetTag(&m.controller, TQVM_TAG_SET, &tag));
    std::memset(tag.tag, 'x', sizeof tag.tag); // no terminator
    EXPECT_EQ(TQVM_REFUSED, tqvemu::ServeAssetTag(&m.controller, TQVM_TAG_SET, &tag));
    EXPECT_EQ(TQVM_REFUSED, tqvemu::ServeAssetTag(&m.controller, 9, &tag));
    // The refusals above must have left the stored tag alone. The read also replaces the
    // unterminated text still in the record.
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeAssetTag(&m.controller, TQVM_TAG_GET, &tag));
    EXPECT_STREQ("RACK 7", tag.tag);
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeAssetTag(&m.controller, TQVM_TAG_CLEAR, &tag));
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeHostInfo(m.controller, &info));
    EXPECT_STREQ("CH-1", info.assetTag);
}

TEST(HostServices, TheWatchdogRecordSetsStartsAndReportsTheTimer) {
    EmulatedMachine m;
    TQVWatchdog w = Record<TQVWatchdog>();
    // No timer has been set yet. 0x80 is the IPMI completion code for resetting a watchdog that
    // was never initialized.
    EXPECT_EQ(TQVM_REFUSED, tqvemu::ServeWatchdog(&m.controller, TQVM_WATCHDOG_RESET, &w));
    EXPECT_EQ(0x80, w.completionCode);
    w.initialCountdown = 0;
    // A countdown of 0 is rejected with 0xCC, the general IPMI code for an invalid data field.
    EXPECT_EQ(TQVM_REFUSED, tqvemu::ServeWatchdog(&m.controller, TQVM_WATCHDOG_SET, &w));
    EXPECT_EQ(0xCC, w.completionCode);
    // The countdown runs in steps of 100 ms: 50 steps are 5 seconds, so the 2000 ms below use up
    // 20 and leave 30.
    w.initialCountdown = 50;
    w.action = TQVM_WATCHDOG_POWER_CYCLE;
    // One call both loads and starts the timer. Timer use 4 is IPMI's value for SMS/OS, which the
    // service fills in itself.
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeWatchdog(&m.controller, TQVM_WATCHDOG_SET, &w));
    EXPECT_EQ(1, w.running);
    EXPECT_EQ(4, w.timerUse);
    m.Advance(2000);
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeWatchdog(&m.controller, TQVM_WATCHDOG_GET, &w));
    EXPECT_EQ(30, w.presentCountdown);
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeWatchdog(&m.controller, TQVM_WATCHDOG_STOP, &w));
    // A minute is far more than the 3 seconds left, so a timer still running would have expired.
    // The last expiry action of 0xFF shows that it did not.
    m.Advance(60000);
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeWatchdog(&m.controller, TQVM_WATCHDOG_GET, &w));
    EXPECT_EQ(0, w.running);
    EXPECT_EQ(30, w.presentCountdown) << "a stopped timer keeps its count";
    EXPECT_EQ(0xFF, w.lastExpiryAction);
}

TEST(HostServices, MissedHeartBeatsAreCountedPerInterval) {
    EmulatedMachine m;
    TQVHeartBeat beat = Record<TQVHeartBeat>();
    // 86401 seconds is one more than a day. Setting and beating take a null record, as the calls
    // below show; the query is what fills one.
    EXPECT_EQ(TQVM_REFUSED,
              tqvemu::ServeHeartBeat(&m.controller, TQVM_HEARTBEAT_SET, 86401, nullptr));
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeHeartBeat(&m.controller, TQVM_HEARTBEAT_SET, 10, nullptr));
    m.Advance(35000);
    // 35 seconds hold three whole intervals of 10; the 5 seconds left over do not count as a miss.
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeHeartBeat(&m.controller, TQVM_HEARTBEAT_QUERY, 0, &beat));
    EXPECT_EQ(3u, beat.missed);
    EXPECT_EQ(35u, beat.secondsSinceBeat);
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeHeartBeat(&m.controller, TQVM_HEARTBEAT_BEAT, 0, nullptr));
    // The beat restarts the time since the last one but keeps the total of 3, and 9 seconds stay
    // within the interval of 10.
    m.Advance(9000);
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeHeartBeat(&m.controller, TQVM_HEARTBEAT_QUERY, 0, &beat));
    EXPECT_EQ(3u, beat.missed) << "beating in time misses nothing more";
    EXPECT_EQ(TQVM_REFUSED, tqvemu::ServeHeartBeat(&m.controller, 3, 0, &beat));
}

TEST(HostServices, AClockSetBackSinceTheBeatCountsAsNoTimePassed) {
    EmulatedMachine m;
    TQVHeartBeat beat = Record<TQVHeartBeat>();
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeHeartBeat(&m.controller, TQVM_HEARTBEAT_SET, 10, nullptr));
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeHeartBeat(&m.controller, TQVM_HEARTBEAT_BEAT, 0, nullptr));
    m.Advance(-1500); // the wall clock is stepped back
    // The difference is now -1500 ms. Taken as unsigned it would turn into a huge number of
    // seconds and of missed intervals, so it has to come out as 0.
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeHeartBeat(&m.controller, TQVM_HEARTBEAT_QUERY, 0, &beat));
    EXPECT_EQ(0u, beat.secondsSinceBeat) << "not the never-beaten marker, not a wrapped count";
    EXPECT_EQ(0u, beat.missed);
}

TEST(HostServices, EventRecordsGoToTheFirmwareLogAndOnIpmAlsoToTheSel) {
    EmulatedMachine m;
    LogEventRecord record = {};
    record.recordType = 0;
    record.eventByte = 0x21;
    // In a record of type 0 the first data byte counts the bytes after it. With 2 of them, the
    // logged entry is the 7-byte header plus 2, which makes 9.
    record.data[0] = 2;
    record.data[1] = 0xA1;
    record.data[2] = 0xA2;
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeLogEvent(&m.controller, &record, false));
    ASSERT_EQ(1u, m.state->logCount);
    EXPECT_EQ(9, m.state->log[0].length);
    EXPECT_EQ(0u, m.state->selCount);
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeLogEvent(&m.controller, &record, true));
    ASSERT_EQ(1u, m.state->selCount);
    // 0xC0 lies in IPMI's range for timestamped OEM records, which leave the six bytes from index
    // 10 free. The event byte is the first of them and the record's data begins at index 13.
    EXPECT_EQ(0xC0, m.state->sel[0][2]);
    EXPECT_EQ(0x21, m.state->sel[0][10]);
    EXPECT_EQ(0xA1, m.state->sel[0][13]);

    // 25 is refused here as a count that is too large. The same byte is accepted further down for
    // type 1, where it is plain data.
    record.data[0] = 25;
    EXPECT_EQ(TQVM_REFUSED, tqvemu::ServeLogEvent(&m.controller, &record, true));
    record.recordType = 2;
    EXPECT_EQ(TQVM_REFUSED, tqvemu::ServeLogEvent(&m.controller, &record, true));
    record.recordType = 1;
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeLogEvent(&m.controller, &record, false));
    // Index 2 is the third entry: both accepted calls above wrote to the firmware log, the one
    // with true included, and the two refused ones added nothing.
    EXPECT_EQ(28, m.state->log[2].length);
    EXPECT_EQ(25, m.state->log[2].entry[7]) << "a fixed record's first byte is data";
}

TEST(HostServices, TheFirmwareLogDropsItsOldestEntryWhenFull) {
    EmulatedMachine m;
    const uint8_t entry[] = {0x80, 1, 7, 0, 0, 0, 0};
    // The loop appends one entry more than fits, with timestamps from 0 and record ids from 1. The
    // last append pushes out id 1 with timestamp 0, so index 0 then holds id 2 with timestamp 1.
    for (uint32_t i = 0; i <= tqvemu::kFirmwareLogCapacity; ++i) {
        tqvemu::FirmwareLogAppend(m.state.get(), entry, sizeof entry, i);
    }
    EXPECT_EQ(tqvemu::kFirmwareLogCapacity, m.state->logCount);
    EXPECT_EQ(2u, m.state->log[0].recordId);
    TQVFirmwareLogEntry read = Record<TQVFirmwareLogEntry>();
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeFirmwareLogEntry(m.controller, 0, &read));
    EXPECT_EQ(1u, read.timestamp);
    // Valid indexes end at capacity - 1, even for a full log.
    EXPECT_EQ(TQVM_REFUSED,
              tqvemu::ServeFirmwareLogEntry(m.controller, tqvemu::kFirmwareLogCapacity, &read));
    // Any other confirmation value, here 0, leaves the log alone; the clear has to carry
    // TQVM_CLEAR_CONFIRM.
    EXPECT_EQ(TQVM_REFUSED, tqvemu::ServeFirmwareLogClear(&m.controller, 0));
    EXPECT_EQ(TQVM_DONE, tqvemu::ServeFirmwareLogClear(&m.controller, TQVM_CLEAR_CONFIRM));
    EXPECT_EQ(0u, m.state->logCount);
}

TEST(LegacyRegisters, TheRegistersShowAndDriveTheSameController) {
    EmulatedMachine m("[machine]\nsystem_id = 0x7C\n[controller]\nid = 0x52\nfirmware = 3.1\n");
    uint32_t value = 0;
    ASSERT_EQ(TQVM_DONE, tqvemu::RegisterRead(m.controller, TQVM_REG_CONTROLLER_ID, &value));
    EXPECT_EQ(0x52u, value);
    ASSERT_EQ(TQVM_DONE, tqvemu::RegisterRead(m.controller, TQVM_REG_FIRMWARE, &value));
    // Version 3.1 is packed with the major number in the high byte and the minor in the low one.
    EXPECT_EQ(0x0301u, value);
    EXPECT_EQ(TQVM_REFUSED, tqvemu::RegisterRead(m.controller, 0x99, &value));
    EXPECT_EQ(TQVM_REFUSED, tqvemu::RegisterWrite(&m.controller, TQVM_REG_FIRMWARE, 1));
    // The register takes seconds, while the timer holds steps of 100 ms in 16 bits. 6553 seconds
    // are 65530 steps and still fit; 6554 would be 65540, above 65535.
    EXPECT_EQ(TQVM_REFUSED, tqvemu::RegisterWrite(&m.controller, TQVM_REG_WATCHDOG_TIMEOUT, 6554));

    // Writing a timeout other than 0 also starts the timer; there is no separate start here.
    ASSERT_EQ(TQVM_DONE, tqvemu::RegisterWrite(&m.controller, TQVM_REG_WATCHDOG_TIMEOUT, 20));
    EXPECT_EQ(1, m.state->watchdog.running);
    EXPECT_EQ(1, tqvemu::WatchdogAction(m.state->watchdog)) << "a new timer resets the host";
    // 4.5 of the 20 seconds pass, so 15.5 are left and the register shows 16.
    m.Advance(4500);
    ASSERT_EQ(TQVM_DONE, tqvemu::RegisterRead(m.controller, TQVM_REG_WATCHDOG_LEFT, &value));
    EXPECT_EQ(16u, value) << "seconds left, rounded up";
    // A timeout of 0 stops the timer, although ServeWatchdog refuses a countdown of 0.
    ASSERT_EQ(TQVM_DONE, tqvemu::RegisterWrite(&m.controller, TQVM_REG_WATCHDOG_TIMEOUT, 0));
    EXPECT_EQ(0, m.state->watchdog.running);

    ASSERT_EQ(TQVM_DONE, tqvemu::RegisterWrite(&m.controller, TQVM_REG_HEARTBEAT, 30));
    ASSERT_EQ(TQVM_DONE, tqvemu::RegisterRead(m.controller, TQVM_REG_HEARTBEAT, &value));
    EXPECT_EQ(30u, value);
}

// A state with something in every part.
void Populate(tqvemu::ControllerState* s) {
    s->watchdog.initialized = 1;
    s->watchdog.timerUse = 0x84;
    // 65535 is the largest countdown that 16 bits hold.
    s->watchdog.initialCountdown = 65535;
    s->watchdog.deadlineMs = tqvtest::kStartMs + 123;
    s->watchdog.lastExpiryAction = 3;
    s->heartbeat.intervalSeconds = 60;
    s->chassis.powerOn = 0;
    s->shutdown.requests = 2;
    s->shutdown.delaySeconds = 30;
    // The outer blanks and the inner quotes survive the text form only if it quotes the value and
    // escapes what is inside.
    std::strcpy(s->assetTag, " tag with \"quotes\" ");
    for (uint32_t i = 0; i < tqvemu::kSelCapacity; ++i) {
        // memset uses the low byte of i, so records 0 and 256 get the same fill. The id written
        // afterwards, low byte first, is what tells them apart.
        std::memset(s->sel[i], static_cast<int>(i), tqvemu::kSelRecordBytes);
        s->sel[i][0] = static_cast<uint8_t>(i); // record ids are unique
        s->sel[i][1] = static_cast<uint8_t>(i >> 8);
    }
    s->selCount = tqvemu::kSelCapacity;
    s->selNextId = 0xFFFE;
    for (uint32_t i = 0; i < tqvemu::kFirmwareLogCapacity; ++i) {
        tqvemu::FirmwareLogRecord& r = s->log[i];
        r.recordId = 1000 + i;
        // The timestamps stay between 0xFFFFFFF0 and 0xFFFFFFFF; i % 16 keeps the sum from
        // wrapping to 0.
        r.timestamp = 0xFFFFFFF0u + i % 16;
        // The lengths run from 1 to kLogEntryMax and start over, so an entry is neither empty nor
        // too long.
        r.length = static_cast<uint8_t>(1 + i % tqvemu::kLogEntryMax);
        std::memset(r.entry, 0xA5, r.length);
    }
    s->logCount = tqvemu::kFirmwareLogCapacity;
}

TEST(StateFile, AFullStateSurvivesTheRoundTripExactly) {
    auto original = std::make_unique<tqvemu::ControllerState>();
    auto decoded = std::make_unique<tqvemu::ControllerState>();
    tqvemu::ControllerStateInit(original.get());
    Populate(original.get());
    size_t length = 0;
    char* text = tqvemu::StateEncode(*original, &length);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::strlen(text), length);
    tqvemu::StateProblem problem = {};
    ASSERT_EQ(BLS_OK, tqvemu::StateDecode(text, length, decoded.get(), &problem)) << problem.key;
    // The comparison covers the whole object, including the unused tail of short log entries, so
    // the decoder must leave those bytes equal as well.
    EXPECT_EQ(0, std::memcmp(original.get(), decoded.get(), sizeof *original));

    // A file written before the end line existed is read as it stands.
    std::string formatOne(text, length);
    // The 10 is the length of "format = 2". The erase below removes everything from the last "end
    // = " on, which works because the end line closes the file.
    formatOne.replace(formatOne.find("format = 2"), 10, "format = 1");
    formatOne.erase(formatOne.rfind("end = "));
    ASSERT_EQ(BLS_OK,
              tqvemu::StateDecode(formatOne.data(), formatOne.size(), decoded.get(), &problem));
    EXPECT_EQ(0, std::memcmp(original.get(), decoded.get(), sizeof *original));
    // The encoded text belongs to the caller and is given back with BLMemFree.
    BLMemFree(text);
}

// Copies the encoded text into a string and frees the buffer at once, so the tests that cut and
// alter it have nothing to release.
std::string EncodedState(const tqvemu::ControllerState& state) {
    size_t length = 0;
    char* text = tqvemu::StateEncode(state, &length);
    std::string copy(text, length);
    BLMemFree(text);
    return copy;
}

// Reduces a decode to one string, either "accepted" or the message for the problem found, so a
// test can compare outcomes directly.
std::string Described(const std::string& text) {
    auto state = std::make_unique<tqvemu::ControllerState>();
    tqvemu::StateProblem problem = {};
    if (tqvemu::StateDecode(text.data(), text.size(), state.get(), &problem) == BLS_OK) {
        return "accepted";
    }
    char message[200];
    tqvemu::DescribeStateProblem(problem, message, sizeof message);
    return message;
}

TEST(StateFile, EveryCutIsRefusedInBothFormats) {
    auto state = std::make_unique<tqvemu::ControllerState>();
    tqvemu::ControllerStateInit(state.get());
    Populate(state.get());
    // Lower counts shorten the text, which matters because it is decoded again for every cut.
    state->selCount = 3;
    state->logCount = 2;
    const std::string full = EncodedState(*state);
    std::string formatOne = full;
    formatOne.replace(formatOne.find("format = 2"), 10, "format = 1");
    formatOne.erase(formatOne.rfind("end = "));
    for (const std::string& text : {full, formatOne}) {
        ASSERT_EQ("accepted", Described(text));
        // Every line boundary; in the new format also every byte of the last lines, where a
        // cut removes least (a format-1 file cannot tell a value cut inside from a whole one).
        const bool withEnd = text.find("end = ") != std::string::npos;
        size_t cuts = 0;
        for (size_t at = 0; at < text.size(); ++at) {
            // The second condition picks the last 79 bytes. It is written as a sum because
            // text.size() - 80 would wrap for a shorter text.
            if (text[at] == '\n' || (withEnd && at + 80 > text.size())) {
                // At a line feed the cut keeps it and ends with a whole line; elsewhere the byte
                // at this position is already gone.
                const std::string cut = text.substr(0, at + (text[at] == '\n' ? 1 : 0));
                // Cutting after the final line feed would remove nothing, and that text is rightly
                // accepted.
                if (cut.size() < text.size()) {
                    EXPECT_NE("accepted", Described(cut)) << "cut at byte " << cut.size();
                    ++cuts;
                }
            }
        }
        // Guards the loop itself: if it found few places to cut, the checks above would pass
        // without testing much.
        EXPECT_LT(40u, cuts);
    }
    // Random cuts and single flipped bits of the new format: each one is refused.
    uint32_t seed = 12345;
    // The seed is fixed, so every run tries the same positions and a failure can be repeated.
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the position comes from
        // bit 8 upwards. The remainder keeps it below the size, which makes every cut a real one.
        const size_t at = (seed >> 8) % full.size();
        EXPECT_NE("accepted", Described(full.substr(0, at))) << "cut at byte " << at;
        std::string flipped = full;
        // The shift is between 0 and 6, so exactly one bit changes and the top bit of the byte is
        // left as it is.
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (seed % 7)));
        EXPECT_NE("accepted", Described(flipped)) << "bit flipped at byte " << at;
    }
}

TEST(StateFile, DamagedFilesAreRefusedAndNamed) {
    const struct {
        const char* text;
        uint32_t line;
    } cases[] = {
        {"format = 2\n", 2},
        {"format = 3\n", 1},
        {"format = 1\n[watchdog]\nrunning = 256\n", 3},
        {"format = 1\n[watchdog]\nrunning = 1\nrunning = 0\n", 4},
        {"format = 1\nformat = 1\n", 2},
        {"\xEF\xBB\xBF[watchdog]\r\nrunning = 1\rexpiries = 2\r\n", 2},
        {"[watchdog]\ncolour = blue\n", 2},
        {"[sel]\nentry = 0011\n", 2},
        {"[firmware_log]\nentry = 1 2\n", 2},
        {"[firmware_log]\nentry = 1 2 zz\n", 2},
        {"[firmware_log]\nentry = 1 2 80 extra\n", 2},
        {"[host]\nasset_tag = \"tab\there\"\n", 2},
        {"[watchdog\n", 1},
    };
    // The state is not initialized here, so the next id of 1 expected after each refusal has to
    // come from StateDecode.
    auto state = std::make_unique<tqvemu::ControllerState>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        tqvemu::StateProblem problem = {};
        EXPECT_EQ(BLS_BAD_FORMAT,
                  tqvemu::StateDecode(c.text, std::strlen(c.text), state.get(), &problem));
        EXPECT_EQ(c.line, problem.line);
        EXPECT_EQ(1u, state->selNextId) << "nothing of a damaged file is kept";
    }
    std::string tooMany = "[sel]\n";
    for (uint32_t i = 0; i <= tqvemu::kSelCapacity; ++i) {
        tooMany += "entry = 00000000000000000000000000000000\n";
    }
    tqvemu::StateProblem problem = {};
    EXPECT_EQ(BLS_BAD_FORMAT,
              tqvemu::StateDecode(tooMany.data(), tooMany.size(), state.get(), &problem));
    EXPECT_EQ(3u, problem.line) << "the second record has the first one's id";
}

TEST(StateFile, MessagesNameTheCause) {
    auto state = std::make_unique<tqvemu::ControllerState>();
    tqvemu::ControllerStateInit(state.get());
    Populate(state.get());
    const std::string full = EncodedState(*state);
    std::string flippedId = full;
    // The inner search finds the first entry and the outer one starts just behind it, so this is
    // the second; + 8 skips "entry = ". Its first four digits are the id, and 0000 repeats that of
    // record 0.
    const size_t second = flippedId.find("entry = ", flippedId.find("entry = ") + 1) + 8;
    flippedId.replace(second, 4, "0000");
    std::string tooMany = "format = 1\n[sel]\n";
    for (uint32_t i = 0; i <= tqvemu::kSelCapacity; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "entry = %04X0000000000000000000000000000\n",
                      static_cast<unsigned>(((i & 0xFF) << 8) | (i >> 8)));
        tooMany += line;
    }
    // The case built from full drops its last three characters, two of the end value and the line
    // feed, and adds "0" and a line feed. The value is then one character short and cannot match.
    // As the text ends with a line feed, the number of line feeds is the number of its last line.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "the file is empty"},
        {"format = 1\n", "'watchdog.initialized' is missing: the file is incomplete"},
        {"format = 2\n", "line 2: the end line is missing: the file is incomplete"},
        {"format = 7\n",
         "line 1: state format 7 is not supported (this version reads formats 1 and 2)"},
        {"format = 1\n[sel]\nnext_id = 1\nnext_id = 2\n",
         "line 4: 'sel.next_id' is given a second time"},
        {tooMany, "line 515: too many SEL entries (the SEL holds at most 512)"},
        {full.substr(0, full.size() - 3) + "0\n",
         "line " + std::to_string(std::count(full.begin(), full.end(), '\n')) +
             ": the end line does not match the lines before it: the file is damaged"},
        {"\xEF\xBB\xBF"
         "format = 1\r\n[watchdog]\r\n",
         "'watchdog.initialized' is missing: the "
         "file is incomplete"},
        {"format = 1\r[watchdog]\r",
         "line 1: carriage return without line feed: line ends must be LF or CRLF"},
    };
    for (const auto& c : cases) {
        // The longer texts hold hundreds of lines, so the trace shows just their beginning.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(c.message, Described(c.text));
    }
    // The altered id also breaks the match with the end line, yet the message must name the
    // repeated record, which tells the reader more.
    EXPECT_NE(std::string::npos, Described(flippedId).find("a second SEL entry with record id"))
        << Described(flippedId);
}

TEST(StateFile, EveryAllocationFailureLeavesNothingBehind) {
    auto state = std::make_unique<tqvemu::ControllerState>();
    tqvemu::ControllerStateInit(state.get());
    Populate(state.get());
    size_t length = 0;
    char* text = tqvemu::StateEncode(*state, &length);
    ASSERT_NE(nullptr, text);
    // The decoder overwrites state in the runs below, so its input is kept apart from it.
    const std::string copy(text, length);
    BLMemFree(text);
    // The first callback reports whether the operation succeeded and the second cleans up after
    // it. Decoding fills a state that the test owns, so there is nothing to free.
    bltest::ForEachAllocationFailure(
        [&] {
            tqvemu::StateProblem problem = {};
            return tqvemu::StateDecode(copy.data(), copy.size(), state.get(), &problem) == BLS_OK;
        },
        [] {});
    bltest::ForEachAllocationFailure(
        [&] {
            // text is declared outside the callbacks so that the second one can free what this one
            // produced.
            text = tqvemu::StateEncode(*state, &length);
            return text != nullptr;
        },
        [&] { BLMemFree(text); });
}

} // namespace
