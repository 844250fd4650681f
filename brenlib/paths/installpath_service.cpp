// The install-path table: loaded at the service start, reloaded on a missed lookup, read under
// the service's lock.
#include "brenlib/core/services.h"
#include "brenlib/paths/paths_os.h"
#include "brenlib/paths/paths_internal.h"
#include "brenlib/text/bltext.h"

#include <cstring>

namespace {

// The lock lives from the start to the stop. The table is read and changed only under the lock,
// or by the start and stop, when nothing else runs.
constinit MutexObject* g_lock = nullptr;
constinit InstallPathEntry* g_table = nullptr;
constinit uint32_t g_count = 0;

// Slot of each kind; -1 for a value that is no kind.
int SlotOfKind(uint32_t kind) {
    switch (kind) {
    case BL_PATH_INSTALL:
    case 32u:
        return 0;
    case BL_PATH_INIROOT:
        return 1;
    case BL_PATH_DIR4:
        return 2;
    case BL_PATH_LOGROOT:
        return 3;
    case BL_PATH_DIR16:
        return 4;
    default:
        return -1;
    }
}

void FreeEntry(InstallPathEntry* entry) {
    for (char*& path : entry->paths) {
        BLMemFree(path);
        path = nullptr;
    }
}

// One variable's value when it is set and not empty: 1; set but empty: 0; not set or too long
// to keep: -1.
int ReadVariable(const char* key, bool upper, char (&value)[blpaths::kPathCapacity]) {
    char name[blpaths::kPathCapacity];
    if (!blpaths::VariableName(key, upper, name, sizeof name)) {
        return -1;
    }
    const int32_t length = BLPathsOs()->getEnvironment(name, value, sizeof value);
    if (length < 0 || length >= static_cast<int32_t>(sizeof value)) {
        return -1;
    }
    return length > 0 ? 1 : 0;
}

// The product's variable, lower-cased first; a lower-cased one that is set but empty sends the
// product to the registry without asking the upper-cased one.
bool ReadEnvironmentBase(const char* key, char (&value)[blpaths::kPathCapacity]) {
    const int lower = ReadVariable(key, false, value);
    if (lower >= 0) {
        return lower == 1;
    }
    return ReadVariable(key, true, value) == 1;
}

bool CopyInto(InstallPathEntry* entry, int slot, const char* path) {
    if (path == nullptr) {
        return true; // the slot stays empty
    }
    entry->paths[slot] = BLStrDupLen(path, &entry->sizes[slot]);
    return entry->paths[slot] != nullptr;
}

// Fills one entry; false when memory ran out (the entry may hold some copies then). Every
// registry-filled slot gets the same path, so the registry is read once.
bool LoadEntry(const blpaths::ProductRow& row, InstallPathEntry* entry) {
    std::memset(entry, 0, sizeof *entry);
    entry->productId = row.id;
    char environment[blpaths::kPathCapacity];
    char registry[blpaths::kPathCapacity];
    uint32_t registrySize = sizeof registry;
    const bool fromRegistry =
        BLProductRegistryPath(row.id, BL_PATH_INSTALL, registry, &registrySize) == BLS_OK;
    const char* base = ReadEnvironmentBase(row.key, environment) ? environment
                       : fromRegistry                            ? registry
                                                                 : nullptr;
    if (!CopyInto(entry, 0, base)) {
        return false;
    }
    for (int slot = 1; slot < BL_PATH_SLOT_COUNT; ++slot) {
        if (!CopyInto(entry, slot, fromRegistry ? registry : entry->paths[0])) {
            return false;
        }
    }
    return true;
}

void UnloadTable() {
    InstallPathEntry* table = g_table;
    if (table == nullptr) {
        return;
    }
    g_table = nullptr;
    for (uint32_t i = 0; i < g_count; ++i) {
        FreeEntry(&table[i]);
    }
    BLMemFree(table);
    g_count = 0;
}

// 1 when all seven entries were loaded and published; 0 when a table is already loaded or
// memory ran out, leaving no table and nothing allocated.
uint16_t LoadTable() {
    if (g_table != nullptr) {
        return 0;
    }
    g_count = 0;
    auto* table =
        static_cast<InstallPathEntry*>(BLMemAlloc(sizeof(InstallPathEntry) * BL_PRODUCT_COUNT));
    if (table == nullptr) {
        return 0;
    }
    const blpaths::ProductRow* rows = blpaths::ProductRows();
    for (uint32_t i = 0; i < BL_PRODUCT_COUNT; ++i) {
        if (!LoadEntry(rows[i], &table[i])) {
            // The entry being built is not counted yet; its copies go with the counted ones.
            FreeEntry(&table[i]);
            g_count = i;
            g_table = table;
            UnloadTable();
            return 0;
        }
    }
    g_count = BL_PRODUCT_COUNT;
    g_table = table;
    return 1;
}

void SetSize(uint32_t* size, uint32_t value) {
    if (size != nullptr) {
        *size = value;
    }
}

const InstallPathEntry* FindEntry(const InstallPathEntry* table, int32_t productId) {
    for (uint32_t i = 0; i < g_count; ++i) {
        if (table[i].productId == productId) {
            return &table[i];
        }
    }
    return nullptr;
}

// The lookup proper, with the lock held.
BLStatus LookUpLocked(int32_t productId, uint32_t kind, char* buffer, uint32_t* size) {
    const InstallPathEntry* table = g_table;
    if (table == nullptr) {
        SetSize(size, 0);
        return BLS_NOT_FOUND;
    }
    const InstallPathEntry* entry = FindEntry(table, productId);
    if (entry == nullptr) {
        return BLS_NOT_FOUND;
    }
    const int slot = SlotOfKind(kind);
    if (slot < 0) {
        return BLS_INVALID_PARAM;
    }
    const char* path = entry->paths[slot];
    const uint32_t pathSize = entry->sizes[slot];
    if (path == nullptr) {
        SetSize(size, 0);
        return BLS_NOT_FOUND;
    }
    if (BLPathsOs()->pathExists(path) == 0) {
        SetSize(size, 0);
        return BLS_BAD_STATE;
    }
    if (size != nullptr && *size < pathSize) {
        *size = pathSize;
        return BLS_BUFFER_TOO_SMALL;
    }
    if (buffer != nullptr) {
        std::memcpy(buffer, path, pathSize);
    }
    SetSize(size, pathSize);
    return BLS_OK;
}

} // namespace

extern "C" {

uint16_t BLInstallPathStart(void) {
    // A start while the service runs keeps its lock: the load then refuses the loaded table.
    const bool createdLock = g_lock == nullptr;
    if (createdLock) {
        g_lock = BLPathsOs()->createLock();
        if (g_lock == nullptr) {
            return 0;
        }
    }
    if (LoadTable() == 1) {
        return 1;
    }
    // BLStartup does not stop a service whose start failed, so the start undoes itself.
    if (createdLock) {
        MutexObject* lock = g_lock;
        g_lock = nullptr;
        BLPathsOs()->destroyLock(lock);
    }
    return 0;
}

void BLInstallPathStop(void) {
    MutexObject* lock = g_lock;
    g_lock = nullptr;
    UnloadTable();
    if (lock != nullptr) {
        BLPathsOs()->destroyLock(lock);
    }
}

uint16_t BLInstallPathReload(void) {
    // Without the lock the service is not started; loading then would leave a table that no
    // stop frees.
    MutexObject* lock = g_lock;
    if (lock == nullptr || BLPathsOs()->acquireLock(lock, BL_WAIT_FOREVER) != BLS_OK) {
        return 0;
    }
    UnloadTable();
    const uint16_t loaded = LoadTable();
    (void)BLPathsOs()->releaseLock(lock);
    return loaded;
}

BLStatus BLInstallPathGet(int32_t productId, uint32_t kind, char* buffer, uint32_t* size) {
    if (buffer != nullptr && size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    if (buffer != nullptr && *size > 0) {
        buffer[0] = 0;
    }
    // The table is looked at under the lock: a lookup during another thread's reload waits for
    // the new table instead of missing it. Without the lock the service is not started.
    MutexObject* lock = g_lock;
    if (lock == nullptr) {
        SetSize(size, 0);
        return BLS_NOT_FOUND;
    }
    const BLStatus held = BLPathsOs()->acquireLock(lock, BL_WAIT_FOREVER);
    if (held != BLS_OK) {
        return held;
    }
    const BLStatus status = LookUpLocked(productId, kind, buffer, size);
    (void)BLPathsOs()->releaseLock(lock);
    return status;
}

BLStatus BLInstallPathQuery(int32_t productId, uint32_t kind, char* buffer, uint32_t* size) {
    const uint32_t capacity = size != nullptr ? *size : 0;
    const BLStatus first = BLInstallPathGet(productId, kind, buffer, size);
    if (first != BLS_NOT_FOUND) {
        return first;
    }
    (void)BLInstallPathReload();
    // The miss may have zeroed the size; the second lookup gets the caller's buffer again.
    SetSize(size, capacity);
    return BLInstallPathGet(productId, kind, buffer, size);
}

} // extern "C"
