// The fixture in the native build: the dispatch layer linked into the test, attached and
// detached directly, over fake modules whose entry points are the test module's functions
// (modules/testmodule.cpp) and which the fake loader of brenlib/dynlib/fake_modules.h serves.
#include "apilibrary/tqvexa/dispatch.h"
#include "apilibrary/tqvexa/tests/dll_fixture.h"
#include "apilibrary/tqvexa/tests/modules/testmodule_os.h"
#include "brenlib/dynlib/fake_modules.h"

#include <chrono>
#include <functional>
#include <thread>

namespace tqvtest {
namespace {

// Constant-initialised: set by the fixture before anything is loaded.
TestMachine* g_machine = nullptr;

#define TQVTEST_FILE(group, file, entries) file,
constexpr const char* kFakeModuleFiles[] = {TQVEXA_MODULE_GROUPS(TQVTEST_FILE)};
#undef TQVTEST_FILE
constexpr size_t kModuleCount = sizeof kFakeModuleFiles / sizeof kFakeModuleFiles[0];

// k<group>Entries: the names of each group's entry points, in slot order.
#define TQVTEST_NAME(name, rank) #name,
// The inner macro is handed to the group's entry list, which applies it to each entry and so
// yields one quoted name per slot.
#define TQVTEST_GROUP_NAMES(group, file, entries)                                                  \
    constexpr const char* k##group##Entries[] = {entries(TQVTEST_NAME)};
TQVEXA_MODULE_GROUPS(TQVTEST_GROUP_NAMES)
#undef TQVTEST_GROUP_NAMES
#undef TQVTEST_NAME

struct NameList {
    const char* const* names;
    size_t count;
};
// Deduces the length from the array itself, so a group that gains an entry needs no count changed
// here.
template <size_t N> constexpr NameList ListOf(const char* const (&names)[N]) {
    return {names, N};
}
#define TQVTEST_GROUP_LIST(group, file, entries) ListOf(k##group##Entries),
// Built from the same group list as kFakeModuleFiles, so index m means the same module in both
// tables and in g_modules.
constexpr NameList kEntries[kModuleCount] = {TQVEXA_MODULE_GROUPS(TQVTEST_GROUP_LIST)};
#undef TQVTEST_GROUP_LIST

BLFakeModule g_modules[kModuleCount];
// One row per module, filled from the front without a bound check; a row must be able to hold its
// group's whole entry list.
BLFakeEntryPoint g_entryPoints[kModuleCount][tqvexa::kMaxSlots];

// A name the test module does not define fails the running test but does not stop it; the entry is
// then listed with a null address.
BLSymbol AddressOf(const char* name) {
    size_t count = 0;
    const TestEntryPoint* points = TestModuleEntryPoints(&count);
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(points[i].name, name) == 0) {
            return points[i].address;
        }
    }
    ADD_FAILURE() << "the test module lacks " << name;
    return nullptr;
}

bool Lacks(std::initializer_list<const char*> lacking, const char* name) {
    for (const char* entry : lacking) {
        if (std::strcmp(entry, name) == 0) {
            return true;
        }
    }
    return false;
}

// Cuts each wide character to one byte, which is right only for ASCII names such as the module
// files.
std::string Narrow(const wchar_t* text) {
    std::string narrow;
    for (; *text != 0; ++text) {
        narrow += static_cast<char>(*text);
    }
    return narrow;
}

} // namespace

// The library under test is linked in and is no fake module, so its attach count stands for being
// loaded. Other names are matched exactly, case included, and an unknown name counts as not
// loaded.
bool ModuleLoaded(const wchar_t* name) {
    const std::string file = Narrow(name);
    if (file == "tqvexa32.dll") {
        return tqvexa::State().attachCount > 0;
    }
    for (size_t i = 0; i < kModuleCount; ++i) {
        if (file == kFakeModuleFiles[i]) {
            return g_modules[i].loads > 0;
        }
    }
    return false;
}

// Rewrites the shared tables from scratch, load counts included. Because the tables are file-wide,
// only one set can be in use at a time.
ModuleSet::ModuleSet(std::initializer_list<const char*> lackingEntries) {
    for (size_t m = 0; m < kModuleCount; ++m) {
        size_t count = 0;
        for (size_t e = 0; e < kEntries[m].count; ++e) {
            const char* name = kEntries[m].names[e];
            if (!Lacks(lackingEntries, name)) {
                // count advances only for kept entries, so the row has no gaps: if the second of
                // three names is lacking, the third lands in slot 1 and count ends at 2.
                g_entryPoints[m][count++] = {name, AddressOf(name)};
            }
        }
        g_modules[m] = {kFakeModuleFiles[m], g_entryPoints[m], count, 0};
    }
    BLFakeModulesSet(g_modules, kModuleCount);
}

ModuleSet::~ModuleSet() {
    BLFakeModulesSet(nullptr, 0);
}

void ModuleSet::Remove(const wchar_t* moduleFile) {
    for (size_t i = 0; i < kModuleCount; ++i) {
        if (Narrow(moduleFile) == kFakeModuleFiles[i]) {
            g_modules[i].file = ""; // no name the library loads by
        }
    }
}

// Keeps the bare pointer and takes no ownership; the fixture passes null before the machine is
// freed.
void PublishMachine(TestMachine* machine) {
    g_machine = machine;
}

// On failure the library mark stays as it was, null in a new fixture, so a later unload detaches
// nothing.
bool LoadLibraryUnderTest(void** library, Api* api) {
    if (tqvexa::Attach() != 1) {
        return false;
    }
    *library = &g_modules; // any non-null mark: attached
#define TQVTEST_LINKED(name, route, wxl, rbq, ipm, base) api->name = &::name;
    TQVEXA_EXPORTS(TQVTEST_LINKED)
#undef TQVTEST_LINKED
    return true;
}

void UnloadLibraryUnderTest(void** library) {
    // Detaches once per outstanding attach. The mark is null after the first unload, so the
    // repeated call from TearDown does nothing.
    while (*library != nullptr && tqvexa::State().attachCount > 0) {
        tqvexa::Detach();
    }
    *library = nullptr;
}

// Gives null when no machine is published or when its magic is not the one MakeMachine writes.
TestMachine* Machine() {
    return g_machine != nullptr && g_machine->magic == TQVTEST_MAGIC ? g_machine : nullptr;
}

// The hash is cut to 32 bits: equal for calls on one thread, but not guaranteed to differ between
// two threads.
uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

void SleepMs(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace tqvtest
