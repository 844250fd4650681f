// Joinable and detached threads, and critical sections.
//
// A joinable thread takes its running lock itself before the routine and gives it back after, so
// a joiner that gets the lock knows the routine has returned, even when the joiner runs under
// the loader lock and the thread could not finish its exit. A joiner that comes before the new
// thread has taken the lock would get it at once: it first waits for the thread's started mark
// (or for the thread to end without ever starting the routine).
#include "brenlib/sync/secured_win32.h"
#include "brenlib/sync/blthread.h"
#include "brenlib/sync/thread_os.h"

#include <windows.h>

#include <cstring>

namespace {

void* SystemCreateThread(void* attributes, uint32_t stackBytes, BLThreadProc procedure,
                         void* argument, uint32_t flags, uint32_t* threadId) {
    DWORD id = 0;
    // A BLThreadProc is the system's thread procedure; only the result's spelling differs.
    HANDLE handle =
        CreateThread(static_cast<SECURITY_ATTRIBUTES*>(attributes), stackBytes,
                     reinterpret_cast<LPTHREAD_START_ROUTINE>(procedure), argument, flags, &id);
    *threadId = id;
    return handle;
}

BLThreadOsCalls g_os = {SystemCreateThread};

constexpr int kExitWaits = 10;
constexpr DWORD kExitWaitMs = 10;
constexpr DWORD kStartPollMs = 1;

// The size given is the whole reservation, so the stack really is that small.
void* StartThread(void* attributes, BLThreadProc procedure, void* argument, uint32_t* id) {
    return g_os.createThread(attributes, BL_THREAD_STACK_BYTES, procedure, argument,
                             STACK_SIZE_PARAM_IS_A_RESERVATION, id);
}

uint32_t BL_THREAD_PROC_CALL RunRoutine(void* parameter) {
    auto* thread = static_cast<BLThread*>(parameter);
    BLThreadRunning* running = thread->running;
    WaitForSingleObject(running->lock, INFINITE);
    __atomic_store_n(&running->started, 1, __ATOMIC_RELEASE);
    thread->routine(thread->argument);
    // The joiner may free the record as soon as the lock is free: nothing is touched after.
    ReleaseMutex(running->lock);
    return 0;
}

bool HasEnded(HANDLE thread, DWORD waitMs) {
    return WaitForSingleObject(thread, waitMs) != WAIT_TIMEOUT;
}

void WaitUntilStartedOrEnded(const BLThread* thread) {
    while (__atomic_load_n(&thread->running->started, __ATOMIC_ACQUIRE) == 0) {
        if (HasEnded(thread->thread, kStartPollMs)) {
            return;
        }
    }
}

void WaitForRoutine(const BLThread* thread) {
    if (HasEnded(thread->thread, 0)) {
        return;
    }
    WaitUntilStartedOrEnded(thread);
    WaitForSingleObject(thread->running->lock, INFINITE); // obtained or abandoned: routine done
    for (int i = 0; i < kExitWaits && !HasEnded(thread->thread, kExitWaitMs); ++i) {
    }
}

void FreeThreadRecord(BLThread* thread) {
    if (thread->thread != nullptr) {
        CloseHandle(thread->thread);
    }
    if (thread->running != nullptr) {
        if (thread->running->lock != nullptr) {
            CloseHandle(thread->running->lock);
        }
        BLMemFree(thread->running);
    }
    BLMemFree(thread);
}

BLThread* AllocateThreadRecord(BLThreadRoutine routine, void* argument) {
    auto* thread = static_cast<BLThread*>(BLMemAlloc(sizeof(BLThread)));
    if (thread == nullptr) {
        return nullptr;
    }
    std::memset(thread, 0, sizeof *thread);
    thread->running = static_cast<BLThreadRunning*>(BLMemAlloc(sizeof(BLThreadRunning)));
    if (thread->running == nullptr) {
        BLMemFree(thread);
        return nullptr;
    }
    std::memset(thread->running, 0, sizeof *thread->running);
    BLMaskClear(&thread->running->mask);
    thread->routine = routine;
    thread->argument = argument;
    return thread;
}

// The running lock and the thread, both under one set of attributes.
bool StartJoinable(BLThread* thread) {
    const BuiltinSidSet* sids = BLCoreBuiltinSids();
    void* attributes = BLSecurityAttributesCreate(sids, BL_ACCESS_DEFAULT);
    thread->running->lock =
        CreateMutexW(static_cast<SECURITY_ATTRIBUTES*>(attributes), FALSE, nullptr);
    if (thread->running->lock != nullptr) {
        thread->thread = StartThread(attributes, RunRoutine, thread, &thread->threadId);
    }
    BLSecurityAttributesFree(sids, attributes);
    return thread->thread != nullptr;
}

BLStatus CheckThread(const BLThread* thread) {
    if (thread == nullptr) {
        return BLS_INVALID_PARAM;
    }
    return thread->thread != nullptr ? BLS_OK : BLS_BAD_STATE;
}

} // namespace

struct BLCritSec {
    CRITICAL_SECTION section;
};

extern "C" {

BLThreadOsCalls* BLThreadOs(void) {
    return &g_os;
}

BLThread* BLThreadCreate(BLThreadRoutine routine, void* argument) {
    if (routine == nullptr) {
        return nullptr;
    }
    BLThread* thread = AllocateThreadRecord(routine, argument);
    if (thread != nullptr && !StartJoinable(thread)) {
        FreeThreadRecord(thread);
        return nullptr;
    }
    return thread;
}

BLStatus BLThreadJoin(BLThread* thread) {
    const BLStatus checked = CheckThread(thread);
    if (checked != BLS_OK) {
        return checked;
    }
    WaitForRoutine(thread);
    FreeThreadRecord(thread);
    return BLS_OK;
}

BLStatus BLThreadKill(BLThread* thread) {
    const BLStatus checked = CheckThread(thread);
    if (checked != BLS_OK) {
        return checked;
    }
    // Termination is asynchronous: the record is freed only once the thread can no longer run.
    TerminateThread(thread->thread, 0);
    WaitForSingleObject(thread->thread, INFINITE);
    FreeThreadRecord(thread);
    return BLS_OK;
}

BLStatus BLThreadStartDetached(BLThreadProc routine, void* argument) {
    if (routine == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const BuiltinSidSet* sids = BLCoreBuiltinSids();
    void* attributes = BLSecurityAttributesCreate(sids, BL_ACCESS_DEFAULT);
    uint32_t id = 0;
    void* handle = StartThread(attributes, routine, argument, &id);
    BLSecurityAttributesFree(sids, attributes);
    if (handle == nullptr) {
        return BLS_FAILED;
    }
    CloseHandle(handle);
    return BLS_OK;
}

void BLThreadYield(void) {
    Sleep(0);
}

uint32_t BLThreadSelf(void) {
    return GetCurrentThreadId();
}

BLCritSec* BLCritSecCreate(void) {
    auto* section = static_cast<BLCritSec*>(BLMemAlloc(sizeof(BLCritSec)));
    if (section != nullptr) {
        InitializeCriticalSection(&section->section);
    }
    return section;
}

void BLCritSecEnter(BLCritSec* section) {
    if (section != nullptr) {
        EnterCriticalSection(&section->section);
    }
}

void BLCritSecLeave(BLCritSec* section) {
    if (section != nullptr) {
        LeaveCriticalSection(&section->section);
    }
}

void BLCritSecDestroy(BLCritSec* section) {
    if (section != nullptr) {
        DeleteCriticalSection(&section->section);
        BLMemFree(section);
    }
}

} // extern "C"
