// The fixture's platform-independent part: machines, the call log, the test's steps.
#include "apilibrary/tqvexa/tests/dll_fixture.h"

namespace tqvtest {

// Characters 3 to 5 of the entry name pick the module, each lower-cased by its distance from 'A'.
// The name therefore needs at least six characters, with upper-case ASCII letters in those places.
std::string ModuleFileOf(const char* entry) {
    std::string file = "tqv";
    for (int i = 3; i < 6; ++i) {
        file += static_cast<char>(entry[i] - 'A' + 'a');
    }
    return file + "32.dll";
}

void SetSmbiosAnswer(TestMachine* machine, uint32_t code, uint16_t result, uint32_t status) {
    machine->smbios[code].result = result;
    machine->smbios[code].status = status;
}

// The memset also empties the call log, so a test may call this again to start from a fresh
// machine.
void MakeMachine(TestMachine* machine, uint8_t systemId, uint16_t extendedId) {
    std::memset(machine, 0, sizeof *machine);
    machine->magic = TQVTEST_MAGIC;
    machine->systemId = systemId;
    machine->extendedId = extendedId;
    machine->hostValue = 0x12345678;
    for (int entry = 0; entry < TE_COUNT; ++entry) {
        machine->results[entry] = static_cast<uint16_t>(100 + entry);
    }
    // Has to follow the loop, which gave this entry 100 + entry like the others.
    machine->results[TE_TQVBASHostInfoEx] = 1;
    SetSmbiosAnswer(machine, 1, 1, 0);
    SetReplyField<int16_t>(machine, 1, 8, 1);
    // Block offset 22 is reply[14], so this field raises the answer's replyLength from 2 to 16.
    SetReplyField<uint16_t>(machine, 1, 22, 128);
    SetSmbiosAnswer(machine, 2, 1, 1);  // no type 38 structure
    SetSmbiosAnswer(machine, 41, 1, 1); // no RBQ4 information
    SetSmbiosAnswer(machine, 30, 1, 0);
    SetReplyField<uint16_t>(machine, 30, 8, 1);  // the firmware keeps an event log
    SetReplyField<uint32_t>(machine, 30, 22, 0); // with no header
    SetSmbiosAnswer(machine, 32, 1, 0);
}

void DllTest::SetUp() {
    machine = std::make_unique<TestMachine>();
    MakeMachine(machine.get(), 0x10);
    PublishMachine(machine.get());
    modules = std::make_unique<ModuleSet>();
}

void DllTest::TearDown() {
    // The library goes first, while the modules it loaded and the machine they answer from still
    // exist.
    Unload();
    modules.reset();
    PublishMachine(nullptr);
}

void DllTest::UseModules(std::initializer_list<const char*> lackingEntries) {
    // The old set must be destroyed before the new one is built. Assigning directly would run the
    // old destructor last, and that would withdraw the modules just installed.
    modules.reset();
    modules = std::make_unique<ModuleSet>(lackingEntries);
}

bool DllTest::Load() {
    return LoadLibraryUnderTest(&dll, &api);
}

void DllTest::Unload() {
    UnloadLibraryUnderTest(&dll);
}

int DllTest::CallsOf(TestEntry entry) const {
    int count = 0;
    // Both bounds are needed: callCount may run past the array, and calls beyond its end are not
    // counted.
    for (int i = 0; i < machine->callCount && i < TQVTEST_MAX_CALLS; ++i) {
        count += machine->calls[i].entry == static_cast<uint32_t>(entry) ? 1 : 0;
    }
    return count;
}

void DllTest::ClearCalls() {
    machine->callCount = 0;
}

} // namespace tqvtest
