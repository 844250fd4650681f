// The support library's allocator: the C runtime's heap behind one test seam.
#include "brenlib/core/blcore.h"
#include "brenlib/core/memory_seam.h"

#include <atomic>
#include <cstdlib>

namespace {

// Constant-initialised, so no global constructor runs.
std::atomic<int32_t> g_liveBlocks{0};
std::atomic<uint32_t> g_allocCount{0};
std::atomic<uint32_t> g_failFrom{0};
std::atomic<uint32_t> g_failOnce{0};
// Attempts are counted only once a test has used the seam: a shared counter's atomic increment
// would otherwise tax every allocation of the product for nothing.
std::atomic<bool> g_seamInUse{false};

// Counts the attempt and says whether the test seam makes it fail.
bool InjectedFailure() {
    if (!g_seamInUse.load(std::memory_order_relaxed)) {
        return false;
    }
    const uint32_t number = g_allocCount.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint32_t from = g_failFrom.load(std::memory_order_relaxed);
    const uint32_t once = g_failOnce.load(std::memory_order_relaxed);
    return (from != 0 && number >= from) || (once != 0 && number == once);
}

// malloc(0) may answer null, which would read as a failure: every block has at least one byte.
size_t AtLeastOne(size_t size) {
    return size == 0 ? 1 : size;
}

} // namespace

extern "C" {

void* BLMemAlloc(size_t size) {
    if (InjectedFailure()) {
        return nullptr;
    }
    void* block = std::malloc(AtLeastOne(size));
    if (block != nullptr) {
        g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void* BLMemRealloc(void* block, size_t size) {
    if (InjectedFailure()) {
        return nullptr;
    }
    void* moved = std::realloc(block, AtLeastOne(size));
    if (moved != nullptr && block == nullptr) {
        g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    return moved;
}

void BLMemFree(void* block) {
    if (block == nullptr) {
        return;
    }
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

void BLMemFailFrom(uint32_t n) {
    g_seamInUse.store(true);
    g_failOnce.store(0);
    g_failFrom.store(n);
    g_allocCount.store(0);
}

void BLMemFailOnce(uint32_t n) {
    g_seamInUse.store(true);
    g_failFrom.store(0);
    g_failOnce.store(n);
    g_allocCount.store(0);
}

int32_t BLMemLiveBlocks(void) {
    return g_liveBlocks.load();
}
uint32_t BLMemAllocCount(void) {
    return g_allocCount.load();
}
void BLMemResetCount(void) {
    g_seamInUse.store(true);
    g_allocCount.store(0);
}

} // extern "C"
