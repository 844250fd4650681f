// The native build's stand-in for the mutex object: an unnamed MutexObject is a lock word in the
// record (the holder's thread number) taken by compare-and-swap, so the logic above it runs under
// the sanitizers. Named records need the operating system's object namespace and are not made
// here. As on Windows the lock is not recursive: a second acquisition by its holder waits out
// the time-out and answers BLS_TIMEOUT, keeping the first hold.
#include "brenlib/sync/blmutex.h"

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

std::atomic_ref<uint32_t> Holder(MutexObject* m) {
    return std::atomic_ref<uint32_t>(m->holder);
}

bool TryTake(MutexObject* m, uint32_t self) {
    uint32_t expected = 0;
    return Holder(m).compare_exchange_strong(expected, self, std::memory_order_acquire);
}

// Waits for the lock by yielding; false when the time-out passes first.
bool WaitForLock(MutexObject* m, uint32_t self, uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!TryTake(m, self)) {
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

extern "C" {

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
    if (!WaitForLock(mutex, self, timeoutMs)) {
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
    return Holder(mutex).compare_exchange_strong(expected, 0, std::memory_order_release)
               ? BLS_OK
               : BLS_FAILED;
}

void BLMutexDestroy(MutexObject* mutex) {
    if (CheckMutex(mutex) == BLS_OK) {
        BLMemFree(mutex);
    }
}

} // extern "C"
