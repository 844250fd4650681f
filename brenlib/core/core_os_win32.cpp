// The core service on Windows: the global-namespace flag, the built-in SIDs, the OS checks.
#include "brenlib/core/blcore.h"
#include "brenlib/core/core_os.h"
#include "brenlib/core/services.h"

#include <windows.h>

#include <conio.h>
#include <cstring>
#include <ctime>

namespace {

// Answers what the library asks of Windows itself: whether shared names need the global prefix,
// which SIDs stand for the built-in groups, and a few direct system questions. BLCoreStart works
// out the flag and the SID set and keeps both in file-level variables that the getters hand out;
// BLCoreStop frees the set again. The Terminal Services test reads the version through the call
// table, then turns either to the ProductSuite registry value or to VerifyVersionInfoA.
uint32_t OsGetVersion() {
    return GetVersion();
}

BLCoreOsCalls g_os = {OsGetVersion};

uint16_t g_globalNamespace = 0;
// Owned here: null until BLCoreStart builds it, and null again after BLCoreStop or a failed build.
BuiltinSidSet* g_builtinSids = nullptr;

// Same order as the slots in SidSlot, because BuildBuiltinSids uses one index for both.
constexpr DWORD kBuiltinGroups[] = {DOMAIN_ALIAS_RID_ADMINS, DOMAIN_ALIAS_RID_POWER_USERS,
                                    DOMAIN_ALIAS_RID_USERS};

void** SidSlot(BuiltinSidSet* set, int index) {
    void** slots[] = {&set->administrators, &set->powerUsers, &set->users};
    return slots[index];
}

// Also takes a partly built set: slots still null are skipped. The SIDs go back through FreeSid,
// the record itself through BLMemFree.
void FreeBuiltinSids(BuiltinSidSet* set) {
    for (int i = 0; i < 3; ++i) {
        if (*SidSlot(set, i) != nullptr) {
            FreeSid(*SidSlot(set, i));
            *SidSlot(set, i) = nullptr;
        }
    }
    BLMemFree(set);
}

BuiltinSidSet* BuildBuiltinSids() {
    auto* set = static_cast<BuiltinSidSet*>(BLMemAlloc(sizeof(BuiltinSidSet)));
    if (set == nullptr) {
        return nullptr;
    }
    // Null slots tell FreeBuiltinSids which SIDs were never made, and totalLength has to start at
    // 0 for the sum below.
    std::memset(set, 0, sizeof *set);
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    for (int i = 0; i < 3; ++i) {
        PSID sid = nullptr;
        // Two sub-authorities, the built-in domain and then the group, so index 0 gives
        // S-1-5-32-544.
        if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                      kBuiltinGroups[i], 0, 0, 0, 0, 0, 0, &sid)) {
            FreeBuiltinSids(set);
            return nullptr;
        }
        *SidSlot(set, i) = sid;
        set->totalLength += GetLengthSid(sid);
    }
    return set;
}

// A multi-string: strings one after another, each zero-terminated, an empty one ends the list.
// A string that runs to the end of the value without its terminator is not compared.
bool MultiStringContains(const char* list, size_t size, const char* name) {
    const char* end = list + size;
    // With "A\0B\0\0" (5 bytes) the entries start at offsets 0 and 2; offset 4 holds the empty
    // string that ends the walk.
    for (const char* entry = list; entry < end && *entry != '\0';) {
        const size_t length = strnlen(entry, static_cast<size_t>(end - entry));
        // A length that stops short of end proves the terminator lies inside the value, so strcmp
        // cannot read past it.
        if (entry + length < end && std::strcmp(entry, name) == 0) {
            return true;
        }
        entry += length + 1;
    }
    return false;
}

uint16_t ProductSuiteValueContains(HKEY key, const char* name) {
    DWORD type = 0;
    DWORD size = 0;
    // A null data pointer makes this first query report only the size, which the buffer below is
    // allocated to.
    if (RegQueryValueExA(key, "ProductSuite", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        size == 0) {
        return 0;
    }
    auto* buffer = static_cast<char*>(BLMemAlloc(size));
    if (buffer == nullptr) {
        return 0;
    }
    std::memset(buffer, 0, size);
    uint16_t found = 0;
    // If the value has grown since the size query, this call fails and the answer stays 0.
    if (RegQueryValueExA(key, "ProductSuite", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &size) == ERROR_SUCCESS &&
        type == REG_MULTI_SZ && buffer[0] != '\0') {
        found = MultiStringContains(buffer, size, name) ? 1 : 0;
    }
    BLMemFree(buffer);
    return found;
}

using VerSetConditionMaskFn = ULONGLONG(WINAPI*)(ULONGLONG, DWORD, BYTE);
using VerifyVersionInfoAFn = BOOL(WINAPI*)(OSVERSIONINFOEXA*, DWORD, DWORDLONG);

// Finds a function in a module that is already loaded. GetModuleHandleA takes no reference, so
// there is nothing to release; null means the module or the export is absent.
template <class Fn> Fn LoadedFunction(const char* module, const char* name) {
    HMODULE handle = GetModuleHandleA(module);
    if (handle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

uint16_t VerifyTerminalSuite() {
    auto setMask = LoadedFunction<VerSetConditionMaskFn>("ntdll.dll", "VerSetConditionMask");
    auto verify = LoadedFunction<VerifyVersionInfoAFn>("KERNEL32.DLL", "VerifyVersionInfoA");
    if (setMask == nullptr || verify == nullptr) {
        return 0;
    }
    const ULONGLONG condition = setMask(0, VER_SUITENAME, VER_AND);
    OSVERSIONINFOEXA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    info.wSuiteMask = VER_SUITE_TERMINAL;
    return verify(&info, VER_SUITENAME, condition) ? 1 : 0;
}

} // namespace

static_assert(sizeof(OSVERSIONINFOEXA) == 156, "the version record the suite test fills");

extern "C" {

BLCoreOsCalls* BLCoreOs(void) {
    return &g_os;
}

uint16_t BLCoreStart(void) {
    BLMaskClear(BLCoreGlobalMask());
    g_globalNamespace = BLIsTerminalServices();
    g_builtinSids = BuildBuiltinSids();
    return g_builtinSids != nullptr ? 1 : 0;
}

void BLCoreStop(void) {
    if (g_builtinSids != nullptr) {
        FreeBuiltinSids(g_builtinSids);
        g_builtinSids = nullptr;
    }
}

uint16_t BLCoreGlobalNamespace(void) {
    return g_globalNamespace;
}
const BuiltinSidSet* BLCoreBuiltinSids(void) {
    return g_builtinSids;
}

uint16_t BLIsTerminalServices(void) {
    const uint32_t version = g_os.getVersion();
    // Tested before the major number, since this family can also carry a 4 there: 0xC0000A04 has
    // low byte 4 but must not reach the registry test.
    if ((version & 0x80000000u) != 0) {
        return 0; // the Windows 95 family
    }
    if ((version & 0xFFu) <= 4) {
        return BLProductSuiteContains("Terminal Server");
    }
    return VerifyTerminalSuite();
}

uint16_t BLProductSuiteContains(const char* suiteName) {
    if (suiteName == nullptr) {
        return 0;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\ProductOptions", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return 0;
    }
    const uint16_t found = ProductSuiteValueContains(key, suiteName);
    RegCloseKey(key);
    return found;
}

int32_t BLIsRemoteSession(void) {
    return GetSystemMetrics(SM_REMOTESESSION);
}

int32_t BLKeyPressed(void) {
    return _kbhit();
}

int64_t BLClockMs(void) {
    // msvcrt's clock() ticks 1000 times a second in wall time; the 32-bit value is sign-extended.
    return static_cast<int64_t>(static_cast<int32_t>(clock()));
}

} // extern "C"
