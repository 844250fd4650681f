// The native build's stand-ins for the mutex object and the critical section, so that the logic
// above them runs under the sanitizers. Each is a lock word (the holder's thread number) taken by
// compare-and-swap. An unnamed MutexObject is, as on Windows, not recursive: a second
// acquisition by its holder waits out the time-out and answers BLS_TIMEOUT, keeping the first
// hold. Named records need the operating system's object namespace and are not made here. A
// critical section is recursive for its holder, as the system's is.
#include "brenlib/sync/blmutex.h"
#include "brenlib/sync/blthread.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A number per thread, never 0 (0 marks a free lock).
uint32_t CurrentThread() {
    static std::atomic<uint32_t> next{1};
    thread_local const uint32_t self = next.fetch_add(1);
    return self;
}

bool TryTake(std::atomic_ref<uint32_t> holder, uint32_t self) {
    uint32_t expected = 0;
    return holder.compare_exchange_strong(expected, self, std::memory_order_acquire);
}

// Waits for a lock word by yielding; false when the time-out passes first.
bool WaitForLock(std::atomic_ref<uint32_t> holder, uint32_t self, uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!TryTake(holder, self)) {
        if (timeoutMs != BL_WAIT_FOREVER && std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

BLStatus CheckMutex(const MutexObject* m) {
    if (m == nullptr) {
        return BLS_INVALID_PARAM;
    }
    return m->kind == BL_KIND_MUTEX ? BLS_OK : BLS_BAD_STATE;
}

} // namespace

struct BLCritSec {
    uint32_t holder; // thread number, 0 when free
    uint32_t depth;  // the holder's nested entries
};

extern "C" {

BLCritSec* BLCritSecCreate(void) {
    auto* section = static_cast<BLCritSec*>(BLMemAlloc(sizeof(BLCritSec)));
    if (section != nullptr) {
        *section = {0, 0};
    }
    return section;
}

void BLCritSecEnter(BLCritSec* section) {
    if (section == nullptr) {
        return;
    }
    const uint32_t self = CurrentThread();
    std::atomic_ref<uint32_t> holder(section->holder);
    if (holder.load(std::memory_order_relaxed) != self) {
        (void)WaitForLock(holder, self, BL_WAIT_FOREVER);
    }
    ++section->depth;
}

void BLCritSecLeave(BLCritSec* section) {
    if (section != nullptr && --section->depth == 0) {
        std::atomic_ref<uint32_t>(section->holder).store(0, std::memory_order_release);
    }
}

void BLCritSecDestroy(BLCritSec* section) {
    BLMemFree(section);
}

MutexObject* BLMutexCreate(const char* name) {
    return BLMutexCreateEx(name, 0);
}

MutexObject* BLMutexCreateEx(const char* name, uint32_t access) {
    (void)access;
    if (name != nullptr) {
        return nullptr;
    }
    auto* record = static_cast<MutexObject*>(BLMemAlloc(sizeof(MutexObject)));
    if (record != nullptr) {
        std::memset(record, 0, sizeof *record);
        record->kind = BL_KIND_MUTEX;
    }
    return record;
}

MutexObject* BLMutexOpen(const char* name) {
    (void)name;
    return nullptr;
}

BLStatus BLMutexAcquire(MutexObject* mutex, uint32_t timeoutMs) {
    const BLStatus status = CheckMutex(mutex);
    if (status != BLS_OK) {
        return status;
    }
    const uint32_t self = CurrentThread();
    if (!WaitForLock(std::atomic_ref<uint32_t>(mutex->holder), self, timeoutMs)) {
        return BLS_TIMEOUT;
    }
    mutex->owner = self;
    return BLS_OK;
}

BLStatus BLMutexRelease(MutexObject* mutex) {
    const BLStatus status = CheckMutex(mutex);
    if (status != BLS_OK) {
        return status;
    }
    uint32_t expected = CurrentThread();
    return std::atomic_ref<uint32_t>(mutex->holder)
                   .compare_exchange_strong(expected, 0, std::memory_order_release)
               ? BLS_OK
               : BLS_FAILED;
}

void BLMutexDestroy(MutexObject* mutex) {
    if (CheckMutex(mutex) == BLS_OK) {
        BLMemFree(mutex);
    }
}

} // extern "C"
