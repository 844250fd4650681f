// A test hardware module: answers what the test's TestMachine says and records every call. One
// source for all four modules; each module's .def file exports its own entry points. How a
// module finds the machine, names the thread and sleeps is its platform's (testmodule_os.h).
#include "apilibrary/tqvexa/interface_table.h"
#include "apilibrary/tqvexa/tests/modules/testmodule_os.h"

#include <cstring>

namespace {

using tqvtest::Machine;

// Addresses in SMBIOS blocks are 32-bit: a 64-bit native build cannot follow them.
constexpr bool kBlockAddressesFit = sizeof(void*) == 4;

// Keeps the low 32 bits, so on a 64-bit build the logged value can be compared with another such
// address but not followed.
uint32_t Address(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Logs the call, counts it as running and waits out the entry point's delay.
void Enter(TestMachine* m, TestEntry entry, uint32_t a0, uint32_t a1, uint32_t a2,
           const SmbiosCommandBlock* block) {
    // The atomic add gives each call a slot of its own, so calls on several threads never share an
    // entry. The count goes on past the end of the log: the 513th call gets index 512 and is
    // counted but not stored.
    const int32_t index = __atomic_fetch_add(&m->callCount, 1, __ATOMIC_SEQ_CST);
    if (index < TQVTEST_MAX_CALLS) {
        TestCall& call = m->calls[index];
        call.entry = entry;
        call.args[0] = a0;
        call.args[1] = a1;
        call.args[2] = a2;
        call.thread = tqvtest::CurrentThreadId();
        // Copied before the reply is written, so the log shows the request as the module received
        // it.
        if (block != nullptr) {
            std::memcpy(&call.block, block, sizeof call.block);
        }
    }
    // This value includes the call itself, so a lone call gives 1.
    const int32_t running = __atomic_add_fetch(&m->running, 1, __ATOMIC_SEQ_CST);
    int32_t most = m->mostRunning;
    // Raises the maximum without a lock. A failed exchange reloads most: with running at 3 and
    // most at 1, another thread storing 2 makes the loop try again with 2, while one storing 4
    // ends it.
    while (running > most && !__atomic_compare_exchange_n(&m->mostRunning, &most, running, false,
                                                          __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    // The sleep comes after the call is counted as running, so calls that overlap during it show
    // in mostRunning.
    if (m->delayMs[entry] != 0) {
        tqvtest::SleepMs(m->delayMs[entry]);
    }
}

// Each path that went through Enter must end here, or running stays too high for the rest of the
// test.
uint16_t Leave(TestMachine* m, uint16_t result) {
    __atomic_sub_fetch(&m->running, 1, __ATOMIC_SEQ_CST);
    return result;
}

// Serves the entry points that only log and answer. Arguments an entry point lacks are logged as
// 0, which the routing test relies on.
uint16_t Plain(TestEntry entry, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0) {
    TestMachine* m = Machine();
    // Without a published machine there is nowhere to log, so the call just answers 0.
    if (m == nullptr) {
        return 0;
    }
    Enter(m, entry, a0, a1, a2, nullptr);
    return Leave(m, m->results[entry]);
}

// Copies bytes because fields can lie at unaligned offsets such as 13. Offsets count from the
// start of the block, so fields[0] is offset 8.
template <class T> T BlockField(const SmbiosCommandBlock* block, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(block) + offset, sizeof value);
    return value;
}

// Reads the request fields of codes 2 and 32 before the reply overwrites them.
void ServeRequest(TestMachine* m, const SmbiosCommandBlock* block) {
    if (!kBlockAddressesFit) {
        return;
    }
    // The buffer's size is at offset 11 and its address at 13. The smaller length wins: a 40-byte
    // structure offered to a 16-byte buffer copies 16 bytes.
    if (block->code == 2 && m->structureLength != 0) {
        auto* buffer = reinterpret_cast<uint8_t*>(BlockField<uint32_t>(block, 13));
        const uint16_t size = BlockField<uint16_t>(block, 11);
        const uint32_t count = m->structureLength < size ? m->structureLength : size;
        std::memcpy(buffer, m->structure, count);
    }
    if (block->code == 32) {
        const uint32_t length = BlockField<uint32_t>(block, 8);
        const auto* buffer = reinterpret_cast<const uint8_t*>(BlockField<uint32_t>(block, 12));
        // Holds the full length even when the copy is cut: 600 submitted bytes give 600 here but
        // only 512 in submitted.
        m->submittedLength = length;
        std::memcpy(m->submitted, buffer,
                    length < TQVTEST_MAX_SUBMITTED ? length : TQVTEST_MAX_SUBMITTED);
    }
}

uint16_t Smbios(SmbiosCommandBlock* block) {
    TestMachine* m = Machine();
    if (m == nullptr) {
        return 0;
    }
    Enter(m, TE_TQVBASSMBIOSCommand, Address(block), 0, 0, block);
    // The code indexes the answer table, so one of 64 or more answers 0 and leaves the block as it
    // came, though the call is already logged.
    if (block->code >= sizeof m->smbios / sizeof m->smbios[0]) {
        return Leave(m, 0);
    }
    const TestSmbiosAnswer& answer = m->smbios[block->code];
    ServeRequest(m, block);
    // Status and reply are written whatever the result is. A replyLength of 0 leaves the request
    // fields in place.
    block->status = answer.status;
    std::memcpy(block->fields, answer.reply, answer.replyLength);
    return Leave(m, answer.result);
}

} // namespace

// The plain entry points, one a line by name; each logs itself as TE_<entry point>.
#define TQVTEST_ONE(entryPoint)                                                                    \
    extern "C" uint16_t TQVEXA_CALL entryPoint(uint32_t a) {                                       \
        return Plain(TE_##entryPoint, a);                                                          \
    }
#define TQVTEST_TWO(entryPoint)                                                                    \
    extern "C" uint16_t TQVEXA_CALL entryPoint(uint32_t a, uint32_t b) {                           \
        return Plain(TE_##entryPoint, a, b);                                                       \
    }
// Only the record's address is logged; its contents are not read.
#define TQVTEST_RECORD(entryPoint)                                                                 \
    extern "C" uint16_t TQVEXA_CALL entryPoint(LogEventRecord* record) {                           \
        return Plain(TE_##entryPoint, Address(record));                                            \
    }

TQVTEST_ONE(TQVBASDriverVersion)
TQVTEST_ONE(TQVBASBIOSVersion)
TQVTEST_ONE(TQVBASHostInfo)
TQVTEST_TWO(TQVBASHostTagControl)
TQVTEST_TWO(TQVBASOSShutdown)
TQVTEST_RECORD(TQVRBQLogEvent)
TQVTEST_TWO(TQVRBQDriverHeartBeatInterval)
TQVTEST_TWO(TQVRBQ2Command)
TQVTEST_TWO(TQVRBQHostControl)
TQVTEST_TWO(TQVRBQHostWatchDogControl)
TQVTEST_TWO(TQVIPMCommand)
TQVTEST_TWO(TQVIPMHostTagControl)
TQVTEST_RECORD(TQVIPMLogEvent)
TQVTEST_ONE(TQVIPMBIOSVersion)
TQVTEST_TWO(TQVIPMDriverHeartBeatInterval)
TQVTEST_TWO(TQVIPMHostControl)
TQVTEST_TWO(TQVIPMHostWatchDogControl)
TQVTEST_TWO(TQVIPMSMICCommand)
TQVTEST_TWO(TQVWXLDriverHeartBeatInterval)
TQVTEST_TWO(TQVWXLHostControl)
TQVTEST_TWO(TQVWXLHostWatchDogControl)
TQVTEST_TWO(TQVWXL3Command)
TQVTEST_TWO(TQVWXL4Command)
TQVTEST_TWO(TQVWXL5Command)
TQVTEST_TWO(TQVWXL6Command)

extern "C" uint16_t TQVEXA_CALL TQVBASHostInfoEx(uint8_t* systemId, uint16_t* extendedId,
                                                 uint32_t* hostValue) {
    TestMachine* m = Machine();
    if (m == nullptr) {
        return 0;
    }
    Enter(m, TE_TQVBASHostInfoEx, Address(systemId), Address(extendedId), Address(hostValue),
          nullptr);
    *systemId = m->systemId;
    *extendedId = m->extendedId;
    *hostValue = m->hostValue;
    // The three outputs are filled even when this result reports a failure.
    return Leave(m, m->results[TE_TQVBASHostInfoEx]);
}

extern "C" uint16_t TQVEXA_CALL TQVBASSMBIOSCommand(SmbiosCommandBlock* block) {
    return Smbios(block);
}

namespace {

// Stores each function under one common pointer type; a caller must cast the address back to the
// real signature before calling it.
#define TQVTEST_ENTRY_POINT(name, rank) {#name, reinterpret_cast<void (*)(void)>(&name)},
#define TQVTEST_GROUP_ENTRY_POINTS(group, file, entries) entries(TQVTEST_ENTRY_POINT)
// Built from the same groups as TestEntry, so the entry at index i belongs to the TE_ value i. A
// name added to the interface table needs a definition above, or this does not compile.
const tqvtest::TestEntryPoint kEntryPoints[] = {TQVEXA_MODULE_GROUPS(TQVTEST_GROUP_ENTRY_POINTS)};
#undef TQVTEST_GROUP_ENTRY_POINTS
#undef TQVTEST_ENTRY_POINT

} // namespace

const tqvtest::TestEntryPoint* tqvtest::TestModuleEntryPoints(size_t* count) {
    *count = sizeof kEntryPoints / sizeof kEntryPoints[0];
    // The table has static storage, so the caller must not free it.
    return kEntryPoints;
}
