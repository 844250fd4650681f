/*
 * Loads the emulated machine once per module and runs the entry points' operations on it. The
 * first call to ThisMachine parses the description, obtains the SMBIOS table and settles the state
 * paths; later calls share the result. RunWithState holds the lock file from loading the state
 * until it is stored, so changes by several processes follow one another instead of overwriting
 * each other. Loading failures carry a status and a message, which the Run functions reduce to
 * TQVM_REFUSED. ReleaseThisMachine must come after the last operation.
 */
#include "refmodules/modules/machine_runtime.h"
#include "refmodules/emu/smbios_builder.h"
#include "refmodules/emu/state_codec.h"
#include "refmodules/modules/file_io.h"
#include "refmodules/modules/firmware_table.h"
#include "refmodules/modules/paths.h"
#include "refmodules/tqvmodules.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace tqvemu {
namespace {

constexpr size_t kMaxTableFileBytes = kMaxTableBytes + 64; // an entry point or header before it

// Constant-initialised; set once by the first entry point call, under the one-time lock.
INIT_ONCE g_loadOnce = INIT_ONCE_STATIC_INIT;
// Null before the first load, after a failed one and after release.
LoadedMachine* g_machine = nullptr;

// Hands the status back unchanged, so a caller can fill in the message and return in one
// statement.
BLStatus Say(char* message, size_t size, BLStatus status, const wchar_t* path, const char* what) {
    char file[kWidePathChars * 3];
    PathText(path, file, sizeof file);
    std::snprintf(message, size, "%s: %s", file, what);
    return status;
}

BLStatus ParseDescription(LoadedMachine* m, char* message, size_t size) {
    // The leading L"" makes the joined literal a wide string.
    if (!PathFromEnvironment(L"" TQVM_MACHINE_VARIABLE, m->descriptionPath, kWidePathChars)) {
        m->builtinDefault = true;
        m->descriptionPath[0] = L'\0';
        const char* text = DefaultMachineText();
        DescriptionProblem problem = {};
        return MachineDescriptionParse(text, std::strlen(text), &m->description, &problem);
    }
    char* text = nullptr;
    size_t length = 0;
    const FileRead read = ReadWholeFile(m->descriptionPath, kMaxFileBytes, &text, &length);
    if (read != FileRead::Ok) {
        return Say(message, size, BLS_OPEN_FAILED, m->descriptionPath, FileReadText(read));
    }
    DescriptionProblem problem = {};
    const BLStatus status = MachineDescriptionParse(text, length, &m->description, &problem);
    BLMemFree(text);
    if (status != BLS_OK) {
        char what[kMessageBytes];
        DescribeProblem(problem, what, sizeof what);
        return Say(message, size, status, m->descriptionPath, what);
    }
    return BLS_OK;
}

// Origin only names the source in the message. Both callers free the bytes as soon as this
// returns, so the loaded table must not point into them.
BLStatus LoadTableBytes(LoadedMachine* m, const char* bytes, size_t length, const wchar_t* origin,
                        char* message, size_t size) {
    TableProblem problem = {};
    const ByteView view = {reinterpret_cast<const uint8_t*>(bytes), length};
    const BLStatus status = SmbiosTableLoad(view, m->description.smbiosVersion[0],
                                            m->description.smbiosVersion[1], &m->table, &problem);
    if (status != BLS_OK) {
        char what[kMessageBytes];
        // The offset is printed in hexadecimal: 26 appears as 0x1A.
        std::snprintf(what, sizeof what, "SMBIOS table refused: %s (offset 0x%X)",
                      TableErrorText(problem.error), static_cast<unsigned>(problem.offset));
        return Say(message, size, status, origin, what);
    }
    return BLS_OK;
}

BLStatus LoadTableFile(LoadedMachine* m, char* message, size_t size) {
    // A relative table name is resolved against the description's location. Say cannot report a
    // failure here, as there is no finished path to name.
    if (!PathBeside(m->descriptionPath, m->description.tableFile, m->tablePath, kWidePathChars)) {
        std::snprintf(message, size, "the SMBIOS table path '%s' cannot be used",
                      m->description.tableFile);
        return BLS_BAD_VALUE;
    }
    char* bytes = nullptr;
    size_t length = 0;
    const FileRead read = ReadWholeFile(m->tablePath, kMaxTableFileBytes, &bytes, &length);
    if (read != FileRead::Ok) {
        return Say(message, size, BLS_OPEN_FAILED, m->tablePath, FileReadText(read));
    }
    const BLStatus status = LoadTableBytes(m, bytes, length, m->tablePath, message, size);
    BLMemFree(bytes);
    return status;
}

BLStatus LoadFirmwareTable(LoadedMachine* m, char* message, size_t size) {
    char* bytes = nullptr;
    size_t length = 0;
    // Uses the same size limit as a table file, since both end up in LoadTableBytes.
    if (!ReadFirmwareTable(kMaxTableFileBytes, &bytes, &length)) {
        std::snprintf(message, size, "the system's own SMBIOS table is not available");
        return BLS_NOT_FOUND;
    }
    const BLStatus status = LoadTableBytes(m, bytes, length, L"firmware table", message, size);
    BLMemFree(bytes);
    return status;
}

BLStatus LoadTable(LoadedMachine* m, char* message, size_t size) {
    switch (m->description.tableSource) {
    case TableSource::File:
        return LoadTableFile(m, message, size);
    case TableSource::Firmware:
        return LoadFirmwareTable(m, message, size);
    default:
        // With no outside source named, the table is built from the description itself.
        if (SmbiosTableBuild(m->description, &m->table) != BLS_OK) {
            std::snprintf(message, size, "out of memory");
            return BLS_NO_RESOURCE;
        }
        return BLS_OK;
    }
}

BLStatus ChooseStatePaths(LoadedMachine* m, char* message, size_t size) {
    // The environment variable wins; otherwise the default machine has a path of its own, and a
    // description C:\m\a.txt leads to C:\m\a.txt.state with the lock C:\m\a.txt.state.lock.
    const bool chosen =
        PathFromEnvironment(L"" TQVM_STATE_VARIABLE, m->statePath, kWidePathChars) ||
        (m->builtinDefault
             ? DefaultStatePath(m->statePath, kWidePathChars)
             : PathWithSuffix(m->descriptionPath, L".state", m->statePath, kWidePathChars));
    // The lock needs its own file: StoreState replaces the state file, and a lock held on that
    // would stay with the old one.
    if (!chosen || !PathWithSuffix(m->statePath, L".lock", m->lockPath, kWidePathChars)) {
        std::snprintf(message, size, "no usable path for the state file");
        return BLS_BAD_VALUE;
    }
    return BLS_OK;
}

BLStatus LoadState(const LoadedMachine& m, ControllerState* state, char* message, size_t size) {
    char* text = nullptr;
    size_t length = 0;
    const FileRead read = ReadWholeFile(m.statePath, kMaxFileBytes, &text, &length);
    // No state file yet means a fresh controller, not an error; the file appears once an operation
    // changes something.
    if (read == FileRead::Missing) {
        ControllerStateInit(state);
        return BLS_OK;
    }
    if (read != FileRead::Ok) {
        return Say(message, size, BLS_OPEN_FAILED, m.statePath, FileReadText(read));
    }
    StateProblem problem = {};
    const BLStatus status = StateDecode(text, length, state, &problem);
    BLMemFree(text);
    if (status != BLS_OK) {
        char what[kMessageBytes];
        DescribeStateProblem(problem, what, sizeof what);
        return Say(message, size, status, m.statePath, what);
    }
    return BLS_OK;
}

// On failure the previous state file is left as it was, because the new text goes to a temporary
// file first.
bool StoreState(const LoadedMachine& m, const ControllerState& state) {
    size_t length = 0;
    char* text = StateEncode(state, &length);
    if (text == nullptr) {
        return false;
    }
    const bool stored = ReplaceFileContents(m.statePath, text, length);
    BLMemFree(text);
    return stored;
}

// Returns TRUE even when loading fails, which marks the one-time step as done. The load is then
// not tried again, and g_machine stays null for later calls.
BOOL CALLBACK LoadOnce(PINIT_ONCE, PVOID, PVOID*) {
    auto* machine = static_cast<LoadedMachine*>(BLMemAlloc(sizeof(LoadedMachine)));
    if (machine == nullptr) {
        return TRUE;
    }
    char message[kMessageBytes];
    if (LoadMachineFromEnvironment(machine, message, sizeof message) != BLS_OK) {
        // LoadMachineFromEnvironment has already released the table, so only the structure itself
        // remains.
        BLMemFree(machine);
        return TRUE;
    }
    g_machine = machine;
    return TRUE;
}

// The clock is read once here, so an operation works with a single time from start to end.
Controller ControllerOf(const LoadedMachine& m, ControllerState* state) {
    return Controller{&m.description, &m.table, state, WallClockMs(), false};
}

// The state loaded under the lock, for the time the object lives.
class LockedState {
public:
    explicit LockedState(const LoadedMachine& m) : machine_(m) {
        state_ = static_cast<ControllerState*>(BLMemAlloc(sizeof(ControllerState)));
        // The order counts: opening the lock file creates the file but not its folder, so the
        // folder has to exist first.
        locked_ = state_ != nullptr && EnsureParentDirectory(m.lockPath) &&
                  FileLockAcquire(m.lockPath, &lock_);
    }
    ~LockedState() {
        // Does nothing if the lock was never obtained, since the handle is then null.
        FileLockRelease(&lock_);
        BLMemFree(state_);
    }
    // A copy would release the lock and free the state a second time.
    LockedState(const LockedState&) = delete;
    LockedState& operator=(const LockedState&) = delete;

    BLStatus Load(char* message, size_t size) {
        // The constructor cannot return an error, so a failure in any of its steps surfaces here.
        if (!locked_) {
            return Say(message, size, BLS_OPEN_FAILED, machine_.lockPath, "cannot be locked");
        }
        return LoadState(machine_, state_, message, size);
    }
    ControllerState* state() { return state_; }

private:
    // Held by reference, so the machine must outlive this object.
    const LoadedMachine& machine_;
    ControllerState* state_ = nullptr;
    FileLock lock_ = {};
    bool locked_ = false;
};

} // namespace

BLStatus LoadMachineFromEnvironment(LoadedMachine* m, char* message, size_t size) {
    // A failure before the table is loaded still reaches FreeMachine below, which must then find a
    // zeroed table and not stray memory.
    std::memset(m, 0, sizeof *m);
    message[0] = '\0';
    // Each step needs the one before: the table source comes from the description, and the state
    // path depends on whether a description was named.
    BLStatus status = ParseDescription(m, message, size);
    if (status == BLS_OK) {
        status = LoadTable(m, message, size);
    }
    if (status == BLS_OK) {
        status = ChooseStatePaths(m, message, size);
    }
    if (status != BLS_OK) {
        FreeMachine(m);
    }
    return status;
}

// Releases only the table; the structure belongs to whoever allocated it.
void FreeMachine(LoadedMachine* machine) {
    SmbiosTableFree(&machine->table);
}

const LoadedMachine* ThisMachine() {
    // Threads that arrive during the first load wait here until it finishes.
    InitOnceExecuteOnce(&g_loadOnce, LoadOnce, nullptr, nullptr);
    return g_machine;
}

// The one-time flag is not reset, so ThisMachine returns null afterwards and does not load again.
// Nothing here waits for running operations, which must have ended.
void ReleaseThisMachine() {
    if (g_machine != nullptr) {
        FreeMachine(g_machine);
        BLMemFree(g_machine);
        g_machine = nullptr;
    }
}

int64_t WallClockMs() {
    constexpr int64_t kUnixEpochIn100ns = 116444736000000000ll;
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    // Joins the two halves into a count of 100 ns steps since 1601. Dividing by 10000 gives
    // milliseconds: 10,000,000 steps past the Unix epoch become 1000.
    const int64_t ticks =
        static_cast<int64_t>(static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime);
    return (ticks - kUnixEpochIn100ns) / 10000;
}

uint16_t RunStateless(ControllerOperation operation, void* context) {
    const LoadedMachine* m = ThisMachine();
    if (m == nullptr) {
        return TQVM_REFUSED;
    }
    // The state pointer is null, so operations run this way must not touch the state.
    Controller c = ControllerOf(*m, nullptr);
    return operation(&c, context);
}

uint16_t RunWithState(ControllerOperation operation, void* context) {
    const LoadedMachine* m = ThisMachine();
    if (m == nullptr) {
        return TQVM_REFUSED;
    }
    // Lives until the function returns, so the lock covers the load, the operation and the store,
    // and early returns release it too.
    LockedState locked(*m);
    char message[kMessageBytes];
    if (locked.Load(message, sizeof message) != BLS_OK) {
        return TQVM_REFUSED;
    }
    Controller c = ControllerOf(*m, locked.state());
    // Comes before the operation, which would otherwise act on the state as it was last stored.
    ControllerAdvance(&c);
    const uint16_t result = operation(&c, context);
    // An unchanged state is not written back. If the store fails, the operation's result is
    // dropped, although it may already have filled the caller's records.
    if (c.changed && !StoreState(*m, *locked.state())) {
        return TQVM_REFUSED;
    }
    return result;
}

// Decodes the state into a temporary and stores nothing. A missing file counts as BLS_OK, and the
// call can wait for the lock and create the lock file.
BLStatus CheckStateFile(const LoadedMachine& machine, char* message, size_t size) {
    LockedState locked(machine);
    return locked.Load(message, size);
}

} // namespace tqvemu
