// The unnamed lock: an atomic holder word, a sleeper count and an auto-reset event.
//
// Taking a free lock is one compare-and-swap of holder from 0 to the caller's thread id; giving
// it back stores 0 and sets the event only when a thread sleeps on it. A waiter spins briefly,
// then sleeps on the event in slices; whenever a slice passes without a wake-up it checks
// whether the holder's thread has ended, and takes the lock over if so (abandoned).
//
// The id in holder must name the holder even after that thread has ended, or a new thread given
// the same id would pass for the holder. Every unnamed record is on one list; a thread that ends
// (returns or calls ExitThread) looks through it, and if it still holds a lock it opens a handle
// to itself that is never closed, which keeps its thread object, and so its id, in existence. A
// thread terminated from outside runs nothing: its id stays reserved only while some handle to
// it is open, and a lock it held is taken over by the first waiter that finds the thread gone.
#include "brenlib/sync/mutex_os.h"
#include "brenlib/sync/mutex_local.h"

#include <windows.h>

#include <atomic>

namespace blsync {
namespace {

constexpr int kSpins = 256;
// How often a sleeping waiter looks for a holder that has ended: soon at first, then less often
// the longer the lock stays held.
constexpr uint32_t kFirstSliceMs = 10;
constexpr uint32_t kLongestSliceMs = 160;

// Every unnamed record, under the list lock of the call table.
constinit MutexObject* g_records = nullptr;

const BLMutexOsCalls& Os() {
    return *BLMutexOs();
}

// The thread is ending: if it still holds a lock, its id must stay its own.
void PinIfHolding() {
    const uint32_t self = Os().currentThreadId();
    bool holding = false;
    Os().lockList();
    for (MutexObject* m = g_records; m != nullptr && !holding; m = m->next) {
        holding = __atomic_load_n(&m->holder, __ATOMIC_RELAXED) == self;
    }
    Os().unlockList();
    if (holding) {
        (void)Os().holdCurrentThread(); // never closed
    }
}

std::atomic_ref<uint32_t> Holder(MutexObject* m) {
    return std::atomic_ref<uint32_t>(m->holder);
}
std::atomic_ref<uint32_t> Sleepers(MutexObject* m) {
    return std::atomic_ref<uint32_t>(m->sleepers);
}

bool TryTake(MutexObject* m, uint32_t self) {
    uint32_t expected = 0;
    return Holder(m).compare_exchange_strong(expected, self, std::memory_order_acquire,
                                             std::memory_order_relaxed);
}

// A short spin: most holds last far less than a trip to the system and back.
bool SpinTake(MutexObject* m, uint32_t self) {
    for (int i = 0; i < kSpins; ++i) {
        __builtin_ia32_pause();
        if (Holder(m).load(std::memory_order_relaxed) == 0 && TryTake(m, self)) {
            return true;
        }
    }
    return false;
}

// Takes the lock over when its holder's thread has ended.
bool TakeFromEndedHolder(MutexObject* m, uint32_t self) {
    uint32_t holder = Holder(m).load(std::memory_order_acquire);
    if (holder == 0 || holder == self) {
        return false;
    }
    void* thread = Os().openThread(holder);
    // No thread with that id: a terminated holder whose last handle is closed (one that ended
    // any other way keeps its id), or a holder that let go since the load; the swap tells.
    // While the handle is open the id cannot pass to a new thread.
    const bool ended = thread == nullptr || Os().wait(thread, 0) == kWaitObject0;
    const bool taken =
        ended && Holder(m).compare_exchange_strong(holder, self, std::memory_order_acquire,
                                                   std::memory_order_relaxed);
    if (thread != nullptr) {
        Os().closeHandle(thread);
    }
    return taken;
}

// Milliseconds of the time-out still to wait; never 0 without a limit.
uint32_t Remaining(uint64_t start, uint32_t timeoutMs) {
    if (timeoutMs == BL_WAIT_FOREVER) {
        return kLongestSliceMs;
    }
    const uint64_t elapsed = Os().milliseconds() - start;
    return elapsed >= timeoutMs ? 0u : static_cast<uint32_t>(timeoutMs - elapsed);
}

LockWait SleepUntilTaken(MutexObject* m, uint32_t self, uint32_t timeoutMs) {
    const uint64_t start = timeoutMs == BL_WAIT_FOREVER ? 0 : Os().milliseconds();
    Sleepers(m).fetch_add(1, std::memory_order_seq_cst);
    LockWait result;
    uint32_t slice = kFirstSliceMs;
    for (;;) {
        if (TryTake(m, self)) {
            result = LockWait::Obtained;
            break;
        }
        const uint32_t left = Remaining(start, timeoutMs);
        const uint32_t waited =
            left == 0 ? kWaitTimeout : Os().wait(m->mutex, left < slice ? left : slice);
        if (waited == kWaitObject0) {
            continue;
        }
        if (waited != kWaitTimeout) {
            result = LockWait::Failed;
            break;
        }
        if (TakeFromEndedHolder(m, self)) {
            result = LockWait::Abandoned;
            break;
        }
        if (left == 0) {
            result = LockWait::TimedOut;
            break;
        }
        slice = slice < kLongestSliceMs / 2 ? slice * 2 : kLongestSliceMs;
    }
    Sleepers(m).fetch_sub(1, std::memory_order_seq_cst);
    return result;
}

LockWait Contended(MutexObject* m, uint32_t self, uint32_t timeoutMs) {
    if (timeoutMs != 0 && SpinTake(m, self)) {
        return LockWait::Obtained;
    }
    return SleepUntilTaken(m, self, timeoutMs);
}

void NTAPI ThreadEnds(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_DETACH) {
        PinIfHolding();
    }
}

} // namespace

void LocalLockRegister(MutexObject* m) {
    Os().lockList();
    m->previous = nullptr;
    m->next = g_records;
    if (g_records != nullptr) {
        g_records->previous = m;
    }
    g_records = m;
    Os().unlockList();
}

void LocalLockUnregister(MutexObject* m) {
    Os().lockList();
    // A record that was never listed (not made by BLMutexCreate) leaves the list alone.
    if (m->previous != nullptr || g_records == m) {
        (m->previous != nullptr ? m->previous->next : g_records) = m->next;
        if (m->next != nullptr) {
            m->next->previous = m->previous;
        }
    }
    Os().unlockList();
}

LockWait LocalLockWait(MutexObject* m, uint32_t timeoutMs, uint32_t self) {
    if (Holder(m).load(std::memory_order_relaxed) == self) {
        ++m->holds; // recursive, as a system mutex is; the guard makes the record refuse it
        return LockWait::Obtained;
    }
    const LockWait result = TryTake(m, self) ? LockWait::Obtained : Contended(m, self, timeoutMs);
    if (result == LockWait::Obtained || result == LockWait::Abandoned) {
        m->holds = 1;
    }
    return result;
}

bool LocalLockRelease(MutexObject* m, uint32_t self) {
    if (Holder(m).load(std::memory_order_relaxed) != self) {
        return false;
    }
    if (--m->holds != 0) {
        return true;
    }
    // Ordered before the sleeper count is read: a waiter counts itself before its last try.
    Holder(m).store(0, std::memory_order_seq_cst);
    if (Sleepers(m).load(std::memory_order_seq_cst) != 0) {
        Os().setEvent(m->mutex);
    }
    return true;
}

} // namespace blsync

// Called by the loader in every thread that ends by returning or by ExitThread.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK kBLMutexThreadEnds =
    blsync::ThreadEnds;
