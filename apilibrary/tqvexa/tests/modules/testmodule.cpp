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

uint32_t Address(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Logs the call, counts it as running and waits out the entry point's delay.
void Enter(TestMachine* m, TestEntry entry, uint32_t a0, uint32_t a1, uint32_t a2,
           const SmbiosCommandBlock* block) {
    const int32_t index = __atomic_fetch_add(&m->callCount, 1, __ATOMIC_SEQ_CST);
    if (index < TQVTEST_MAX_CALLS) {
        TestCall& call = m->calls[index];
        call.entry = entry;
        call.args[0] = a0;
        call.args[1] = a1;
        call.args[2] = a2;
        call.thread = tqvtest::CurrentThreadId();
        if (block != nullptr) {
            std::memcpy(&call.block, block, sizeof call.block);
        }
    }
    const int32_t running = __atomic_add_fetch(&m->running, 1, __ATOMIC_SEQ_CST);
    int32_t most = m->mostRunning;
    while (running > most && !__atomic_compare_exchange_n(&m->mostRunning, &most, running, false,
                                                          __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    if (m->delayMs[entry] != 0) {
        tqvtest::SleepMs(m->delayMs[entry]);
    }
}

uint16_t Leave(TestMachine* m, uint16_t result) {
    __atomic_sub_fetch(&m->running, 1, __ATOMIC_SEQ_CST);
    return result;
}

uint16_t Plain(TestEntry entry, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0) {
    TestMachine* m = Machine();
    if (m == nullptr) {
        return 0;
    }
    Enter(m, entry, a0, a1, a2, nullptr);
    return Leave(m, m->results[entry]);
}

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
    if (block->code == 2 && m->structureLength != 0) {
        auto* buffer = reinterpret_cast<uint8_t*>(BlockField<uint32_t>(block, 13));
        const uint16_t size = BlockField<uint16_t>(block, 11);
        const uint32_t count = m->structureLength < size ? m->structureLength : size;
        std::memcpy(buffer, m->structure, count);
    }
    if (block->code == 32) {
        const uint32_t length = BlockField<uint32_t>(block, 8);
        const auto* buffer = reinterpret_cast<const uint8_t*>(BlockField<uint32_t>(block, 12));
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
    Enter(m, TE_BASSMBIOSCommand, Address(block), 0, 0, block);
    if (block->code >= sizeof m->smbios / sizeof m->smbios[0]) {
        return Leave(m, 0);
    }
    const TestSmbiosAnswer& answer = m->smbios[block->code];
    ServeRequest(m, block);
    block->status = answer.status;
    std::memcpy(block->fields, answer.reply, answer.replyLength);
    return Leave(m, answer.result);
}

} // namespace

// The plain entry points, one a line: the entry point, and the test's name for it.
#define TQVTEST_ONE(entryPoint, testEntry)                                                         \
    extern "C" uint16_t TQVEXA_CALL entryPoint(uint32_t a) {                                       \
        return Plain(testEntry, a);                                                                \
    }
#define TQVTEST_TWO(entryPoint, testEntry)                                                         \
    extern "C" uint16_t TQVEXA_CALL entryPoint(uint32_t a, uint32_t b) {                           \
        return Plain(testEntry, a, b);                                                             \
    }
#define TQVTEST_RECORD(entryPoint, testEntry)                                                      \
    extern "C" uint16_t TQVEXA_CALL entryPoint(LogEventRecord* record) {                           \
        return Plain(testEntry, Address(record));                                                  \
    }

TQVTEST_ONE(TQVBASDriverVersion, TE_BASDriverVersion)
TQVTEST_ONE(TQVBASBIOSVersion, TE_BASBIOSVersion)
TQVTEST_ONE(TQVBASHostInfo, TE_BASHostInfo)
TQVTEST_TWO(TQVBASHostTagControl, TE_BASHostTagControl)
TQVTEST_TWO(TQVBASOSShutdown, TE_BASOSShutdown)
TQVTEST_RECORD(TQVRBQLogEvent, TE_RBQLogEvent)
TQVTEST_TWO(TQVRBQDriverHeartBeatInterval, TE_RBQDriverHeartBeatInterval)
TQVTEST_TWO(TQVRBQ2Command, TE_RBQ2Command)
TQVTEST_TWO(TQVRBQHostControl, TE_RBQHostControl)
TQVTEST_TWO(TQVRBQHostWatchDogControl, TE_RBQHostWatchDogControl)
TQVTEST_TWO(TQVIPMCommand, TE_IPMCommand)
TQVTEST_TWO(TQVIPMHostTagControl, TE_IPMHostTagControl)
TQVTEST_RECORD(TQVIPMLogEvent, TE_IPMLogEvent)
TQVTEST_ONE(TQVIPMBIOSVersion, TE_IPMBIOSVersion)
TQVTEST_TWO(TQVIPMDriverHeartBeatInterval, TE_IPMDriverHeartBeatInterval)
TQVTEST_TWO(TQVIPMHostControl, TE_IPMHostControl)
TQVTEST_TWO(TQVIPMHostWatchDogControl, TE_IPMHostWatchDogControl)
TQVTEST_TWO(TQVIPMSMICCommand, TE_IPMSMICCommand)
TQVTEST_TWO(TQVWXLDriverHeartBeatInterval, TE_WXLDriverHeartBeatInterval)
TQVTEST_TWO(TQVWXLHostControl, TE_WXLHostControl)
TQVTEST_TWO(TQVWXLHostWatchDogControl, TE_WXLHostWatchDogControl)
TQVTEST_TWO(TQVWXL3Command, TE_WXL3Command)
TQVTEST_TWO(TQVWXL4Command, TE_WXL4Command)
TQVTEST_TWO(TQVWXL5Command, TE_WXL5Command)
TQVTEST_TWO(TQVWXL6Command, TE_WXL6Command)

extern "C" uint16_t TQVEXA_CALL TQVBASHostInfoEx(uint8_t* systemId, uint16_t* extendedId,
                                                 uint32_t* hostValue) {
    TestMachine* m = Machine();
    if (m == nullptr) {
        return 0;
    }
    Enter(m, TE_BASHostInfoEx, Address(systemId), Address(extendedId), Address(hostValue), nullptr);
    *systemId = m->systemId;
    *extendedId = m->extendedId;
    *hostValue = m->hostValue;
    return Leave(m, m->results[TE_BASHostInfoEx]);
}

extern "C" uint16_t TQVEXA_CALL TQVBASSMBIOSCommand(SmbiosCommandBlock* block) {
    return Smbios(block);
}

namespace {

#define TQVTEST_ENTRY_POINT(name, rank) {#name, reinterpret_cast<void (*)(void)>(&name)},
const tqvtest::TestEntryPoint kEntryPoints[] = {
    TQVEXA_BASE_ENTRIES(TQVTEST_ENTRY_POINT) TQVEXA_RBQ_ENTRIES(TQVTEST_ENTRY_POINT)
        TQVEXA_IPM_ENTRIES(TQVTEST_ENTRY_POINT) TQVEXA_WXL_ENTRIES(TQVTEST_ENTRY_POINT)};
#undef TQVTEST_ENTRY_POINT

} // namespace

const tqvtest::TestEntryPoint* tqvtest::TestModuleEntryPoints(size_t* count) {
    *count = sizeof kEntryPoints / sizeof kEntryPoints[0];
    return kEntryPoints;
}
