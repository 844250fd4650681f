// The system calls of mutex objects, behind BLMutexOs() so that tests can replace them.
#include "brenlib/sync/mutex_os.h"

#include <windows.h>

namespace {

// Adapts Win32 calls to the plain types of the call table, so that the code above needs no Windows
// types. The table at the end gathers the functions, and BLMutexOs hands out a pointer to it, so
// an entry replaced through that pointer takes effect for every later call made through the table.
// The list lock is the only other state kept here.
uint32_t CurrentThreadId() {
    return GetCurrentThreadId();
}

uint32_t Wait(void* handle, uint32_t timeoutMs) {
    return WaitForSingleObject(handle, timeoutMs);
}

void Close(void* handle) {
    CloseHandle(handle);
}

void Pause(uint32_t milliseconds) {
    Sleep(milliseconds);
}

void* CreateMutexObject(void* attributes, const BLWChar* name) {
    return CreateMutexW(static_cast<SECURITY_ATTRIBUTES*>(attributes), FALSE,
                        reinterpret_cast<LPCWSTR>(name));
}

constexpr DWORD kMutexFullAccess = 0x1F0001;

void* OpenMutexObject(const BLWChar* name) {
    return OpenMutexW(kMutexFullAccess, FALSE, reinterpret_cast<LPCWSTR>(name));
}

int32_t Release(void* mutex) {
    return ReleaseMutex(mutex) ? 1 : 0;
}

void* CreateWaitEvent(void* attributes) {
    return CreateEventW(static_cast<SECURITY_ATTRIBUTES*>(attributes), FALSE, FALSE, nullptr);
}

void Signal(void* event) {
    SetEvent(event);
}

void* OpenThreadForWaiting(uint32_t threadId) {
    return OpenThread(SYNCHRONIZE, FALSE, threadId);
}

// GetCurrentThread gives a pseudo-handle that means whichever thread uses it, so it is duplicated
// into a real handle, which the receiver has to close.
void* HoldCurrentThread() {
    HANDLE self = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, GetCurrentThread(), process, &self, SYNCHRONIZE, FALSE, 0)) {
        return nullptr;
    }
    return self;
}

uint64_t Milliseconds() {
    return GetTickCount64();
}

SRWLOCK g_listLock = SRWLOCK_INIT;

void LockList() {
    AcquireSRWLockExclusive(&g_listLock);
}

void UnlockList() {
    ReleaseSRWLockExclusive(&g_listLock);
}

// Filled by position: the order must match the fields of BLMutexOsCalls. Several entries share a
// signature, so swapping two of them would still compile.
constinit BLMutexOsCalls g_os = {
    CurrentThreadId,   Wait,         Close,           Pause,      CreateMutexObject,
    OpenMutexObject,   Release,      CreateWaitEvent, Signal,     OpenThreadForWaiting,
    HoldCurrentThread, Milliseconds, LockList,        UnlockList,
};

} // namespace

extern "C" BLMutexOsCalls* BLMutexOs(void) {
    return &g_os;
}
