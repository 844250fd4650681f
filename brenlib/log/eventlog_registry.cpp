// The size-limit registry: one process-wide tree of LogLimitEntry records ordered by path,
// guarded by an unnamed MutexObject.
#include "brenlib/core/services.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/tree/bltree.h"

#include <cstring>

namespace {

// Remembers a size limit for each log path and answers with the default for paths it has not met.
// A lookup that finds nothing stores the default through BLSetLogSizeLimit, which is told not to
// take the lock already held. BLLogRegistryStart must run first, because a null lock is how the
// other calls recognise a stopped registry. BLLogRegistryStop also closes the kept file locks, so
// no writer may be running then.
struct LogRegistry {
    uint16_t started;
    uint16_t startResult;
    MutexObject* lock;
    BLTree entries;
    uint32_t defaultLimit;
};

// The default limit is set before any start, so a lookup in a stopped registry still hands out a
// usable value.
LogRegistry g_registry = {0, 0, nullptr, nullptr, BL_LOG_DEFAULT_LIMIT};

constexpr uint32_t kSmallPlatformLimit = 131072u;
constexpr int32_t kSmallPlatformId = 4;

// strcmp orders by unsigned byte values, as paths are meant to be compared.
int32_t ComparePath(const void* key, const void* item) {
    return std::strcmp(static_cast<const char*>(key),
                       static_cast<const LogLimitEntry*>(item)->path);
}

int32_t FreeEntry(void*, void* item) {
    BLMemFree(item);
    return 0;
}

// The length must stay below the array size to leave room for the terminator that strcpy writes in
// StoreLimit.
bool ValidPath(const char* path) {
    return path != nullptr && path[0] != '\0' && std::strlen(path) < sizeof(LogLimitEntry{}.path);
}

// Inserts or updates; the caller holds the lock when it must.
BLStatus StoreLimit(const char* path, uint32_t limit) {
    auto* entry = static_cast<LogLimitEntry*>(BLMemAlloc(sizeof(LogLimitEntry)));
    if (entry == nullptr) {
        return BLS_NO_RESOURCE;
    }
    std::memset(entry, 0, sizeof *entry);
    std::strcpy(entry->path, path);
    entry->limit = limit;
    // The key points into the entry itself, so it lives exactly as long as the record.
    const BLStatus inserted = BLTreeInsert(&g_registry.entries, entry, entry->path, ComparePath);
    if (inserted == BLS_OK) {
        return BLS_OK;
    }
    BLMemFree(entry);
    // A duplicate path is the normal way to change a limit: the new record has been dropped and
    // the existing one is updated in place.
    if (inserted != BLS_EXISTS) {
        return BLS_FAILED;
    }
    auto* existing = static_cast<LogLimitEntry*>(
        BLTreeFind(g_registry.entries, path, ComparePath, BL_TREE_EXACT));
    if (existing == nullptr) {
        return BLS_FAILED;
    }
    existing->limit = limit;
    return BLS_OK;
}

} // namespace

extern "C" {

BLStatus BLSetLogSizeLimit(const char* path, uint32_t limit, uint16_t takeLock) {
    BLMaskRecord mask;
    BLMaskPush(&mask, BLCoreGlobalMask());
    BLStatus status = BLS_INVALID_PARAM;
    // The default is also the lower bound, so a path's limit can be raised above it but never set
    // below it.
    if (limit >= g_registry.defaultLimit && limit <= BL_LOG_MAX_LIMIT && ValidPath(path)) {
        if (g_registry.lock == nullptr) {
            status = BLS_NOT_STARTED;
        } else if (takeLock != 1) {
            // For callers that already hold the lock, as BLGetLogSizeLimit does.
            status = StoreLimit(path, limit);
        } else if ((status = BLMutexAcquire(g_registry.lock, BL_WAIT_FOREVER)) == BLS_OK) {
            status = StoreLimit(path, limit);
            (void)BLMutexRelease(g_registry.lock);
        }
    }
    BLMaskPop(&mask);
    return status;
}

BLStatus BLGetLogSizeLimit(const char* path, uint32_t* limit) {
    if (path == nullptr || path[0] == '\0' || limit == nullptr) {
        return BLS_INVALID_PARAM;
    }
    *limit = g_registry.defaultLimit;
    if (g_registry.lock == nullptr) {
        return BLS_NOT_STARTED;
    }
    const BLStatus acquired = BLMutexAcquire(g_registry.lock, BL_WAIT_FOREVER);
    if (acquired != BLS_OK) {
        return acquired;
    }
    const auto* entry = static_cast<const LogLimitEntry*>(
        BLTreeFind(g_registry.entries, path, ComparePath, BL_TREE_EXACT));
    if (entry != nullptr) {
        *limit = entry->limit;
    } else {
        (void)BLSetLogSizeLimit(path, g_registry.defaultLimit, 0);
    }
    (void)BLMutexRelease(g_registry.lock);
    return BLS_OK;
}

uint16_t BLLogRegistryStart(void) {
    if (g_registry.started != 0) {
        // A repeated start returns the first result, so a failed start stays failed until
        // BLLogRegistryStop resets it.
        return g_registry.startResult;
    }
    g_registry.started = 1;
    MutexObject* lock = BLMutexCreate(nullptr);
    if (lock == nullptr) {
        return g_registry.startResult;
    }
    (void)BLMutexAcquire(lock, BL_WAIT_FOREVER);
    BLTreeInit(&g_registry.entries);
    g_registry.defaultLimit =
        BLPlatformId() == kSmallPlatformId ? kSmallPlatformLimit : BL_LOG_DEFAULT_LIMIT;
    // The lock is published last, once the tree and the default limit are ready, since the other
    // calls take a non-null lock to mean both can be used.
    g_registry.lock = lock;
    (void)BLMutexRelease(lock);
    g_registry.startResult = 1;
    return 1;
}

void BLLogRegistryStop(void) {
    if (g_registry.started == 0) {
        return;
    }
    g_registry.started = 0;
    g_registry.startResult = 0;
    // Comes before the null check so that kept file locks are closed even when the registry's own
    // lock was never created.
    BLLogFileLocksClose();
    MutexObject* lock = g_registry.lock;
    if (lock == nullptr) {
        return;
    }
    (void)BLMutexAcquire(lock, BL_WAIT_FOREVER);
    BLTreeDestroy(&g_registry.entries, nullptr, FreeEntry);
    BLTreeTerm(&g_registry.entries);
    g_registry.lock = nullptr;
    BLMutexDestroy(lock);
}

} // extern "C"
