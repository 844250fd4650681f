// The library registry: clients share one loaded copy of a library by path; entry points are
// resolved once per library and cached; the last client's release unloads the library.
#include "brenlib/core/services.h"
#include "brenlib/dynlib/bldynlib.h"
#include "brenlib/sync/blmutex.h"
#include "brenlib/text/bltext.h"
#include "brenlib/tree/bltree.h"

#include <cstring>

namespace {

// The name is owned and is also the tree's key: CompareSymbol reads it from the item, so it must
// not change or go while the entry is in the tree.
struct LibSymbolEntry {
    char* name;
    BLSymbol address;
};

// Owns everything it points to. The path is the key in the registry's tree, and the library is
// lent to callers but unloaded only with the entry.
struct LibRegistryEntry {
    char* path;
    BLLibrary* library;
    BLTree clients; // owned client names
    BLTree symbols; // LibSymbolEntry
    // Number of names in clients; when a release brings it to 0 the library is unloaded.
    int32_t clientCount;
    int32_t symbolCount;
};

struct Registry {
    // Also the mark that the registry is started: Get and Release return early while it is null.
    // The tree of entries is used only with it held.
    MutexObject* lock;
    BLTree entries; // LibRegistryEntry by path
    int32_t entryCount;
    int32_t startCount;
};

Registry g_registry = {nullptr, nullptr, 0, 0};

// Byte-by-byte, unsigned, -1/0/1: two spellings of one path are two entries.
int32_t CompareText(const char* a, const char* b) {
    const int result = std::strcmp(a, b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
// The key is a bare string and the item a whole entry, so a look-up needs no dummy entry.
int32_t CompareEntry(const void* key, const void* item) {
    return CompareText(static_cast<const char*>(key),
                       static_cast<const LibRegistryEntry*>(item)->path);
}
int32_t CompareClient(const void* key, const void* item) {
    return CompareText(static_cast<const char*>(key), static_cast<const char*>(item));
}
int32_t CompareSymbol(const void* key, const void* item) {
    return CompareText(static_cast<const char*>(key),
                       static_cast<const LibSymbolEntry*>(item)->name);
}

int32_t FreeClientName(void*, void* item) {
    BLMemFree(item);
    return 0;
}

// The context is the library the symbol came from. The name is freed only after the release call,
// which takes it.
int32_t FreeSymbol(void* context, void* item) {
    auto* symbol = static_cast<LibSymbolEntry*>(item);
    BLLibraryReleaseSymbol(static_cast<BLLibrary*>(context), symbol->name);
    BLMemFree(symbol->name);
    BLMemFree(symbol);
    return 0;
}

// Frees every client name and symbol, unloads the library, frees the entry.
int32_t FreeEntry(void*, void* item) {
    auto* entry = static_cast<LibRegistryEntry*>(item);
    // Also runs on a half-built entry from CreateEntry, where the trees, the library or the path
    // may still be null.
    BLTreeDestroy(&entry->clients, nullptr, FreeClientName);
    // Must come before the library is freed, because FreeSymbol hands the library's record to
    // BLLibraryReleaseSymbol.
    BLTreeDestroy(&entry->symbols, entry->library, FreeSymbol);
    if (entry->library != nullptr) {
        BLLibraryFree(entry->library);
    }
    BLMemFree(entry->path);
    BLMemFree(entry);
    return 0;
}

BLStatus AddClient(LibRegistryEntry* entry, const char* client) {
    // A client is recorded once however often it asks. Three Gets by one client leave a count of
    // 1, and a single release gives up its claim.
    if (BLTreeFind(entry->clients, client, CompareClient, BL_TREE_EXACT) != nullptr) {
        return BLS_OK;
    }
    char* copy = BLStrDup(client);
    if (copy == nullptr) {
        return BLS_NO_RESOURCE;
    }
    // The copy is both item and key. When the insert fails the tree has not taken it, so it is
    // freed here.
    const BLStatus status = BLTreeInsert(&entry->clients, copy, copy, CompareClient);
    if (status != BLS_OK) {
        BLMemFree(copy);
        return status;
    }
    ++entry->clientCount;
    return BLS_OK;
}

void Unregister(LibRegistryEntry* entry) {
    // Removal comes first, because the tree compares by the entry's path, which FreeEntry frees.
    // The entry pointer is dead once this function returns.
    BLTreeRemove(&g_registry.entries, entry->path, CompareEntry);
    --g_registry.entryCount;
    FreeEntry(nullptr, entry);
}

// A new entry for the path, registered and holding the client; null when any step fails, with
// nothing left loaded or registered.
LibRegistryEntry* CreateEntry(const char* path, const char* client) {
    auto* entry = static_cast<LibRegistryEntry*>(BLMemAlloc(sizeof(LibRegistryEntry)));
    if (entry == nullptr) {
        return nullptr;
    }
    // Zeroed so that FreeEntry can undo the entry from any step on.
    std::memset(entry, 0, sizeof *entry);
    entry->library = BLLibraryLoad(path);
    // A null path stands for a failed load as well as a failed copy, so one test below covers
    // both.
    entry->path = entry->library != nullptr ? BLStrDup(path) : nullptr;
    if (entry->path == nullptr ||
        BLTreeInsert(&g_registry.entries, entry, entry->path, CompareEntry) != BLS_OK) {
        FreeEntry(nullptr, entry);
        return nullptr;
    }
    ++g_registry.entryCount;
    // A library handed out without its client on record could never be released.
    if (AddClient(entry, client) != BLS_OK) {
        // The entry is in the tree by now, so FreeEntry alone would leave a dangling item behind.
        Unregister(entry);
        return nullptr;
    }
    return entry;
}

LibRegistryEntry* EntryForClient(const char* client, const char* path) {
    auto* entry = static_cast<LibRegistryEntry*>(
        BLTreeFind(g_registry.entries, path, CompareEntry, BL_TREE_EXACT));
    if (entry == nullptr) {
        return CreateEntry(path, client);
    }
    // When the client cannot be added, the entry stays as it was for the clients it already has.
    return AddClient(entry, client) == BLS_OK ? entry : nullptr;
}

BLSymbol CachedSymbol(LibRegistryEntry* entry, const char* name) {
    auto* cached = static_cast<LibSymbolEntry*>(
        BLTreeFind(entry->symbols, name, CompareSymbol, BL_TREE_EXACT));
    if (cached != nullptr) {
        return cached->address;
    }
    auto* symbol = static_cast<LibSymbolEntry*>(BLMemAlloc(sizeof(LibSymbolEntry)));
    if (symbol == nullptr) {
        return nullptr;
    }
    symbol->name = BLStrDup(name);
    // Without a name there is no look-up, so a null address covers both failures. A symbol that is
    // not found is not cached, and the next request asks the library again.
    symbol->address = symbol->name != nullptr ? BLLibraryGetSymbol(entry->library, name) : nullptr;
    if (symbol->address == nullptr) {
        BLMemFree(symbol->name);
        BLMemFree(symbol);
        return nullptr;
    }
    if (BLTreeInsert(&entry->symbols, symbol, symbol->name, CompareSymbol) != BLS_OK) {
        // The symbol is complete here, so FreeSymbol can undo it, name included.
        FreeSymbol(entry->library, symbol);
        return nullptr;
    }
    ++entry->symbolCount;
    return symbol->address;
}

} // namespace

extern "C" {

void* BLLibRegistryGet(const char* client, const char* path, const char* symbol) {
    if (client == nullptr || path == nullptr || g_registry.lock == nullptr) {
        return nullptr;
    }
    BLMutexAcquire(g_registry.lock, BL_WAIT_FOREVER);
    void* result = nullptr;
    // The claim is taken before the symbol is looked up, so a null result for an unknown symbol
    // still leaves the client registered on the library.
    LibRegistryEntry* entry = EntryForClient(client, path);
    if (entry != nullptr) {
        result = symbol == nullptr ? static_cast<void*>(entry->library)
                                   : reinterpret_cast<void*>(CachedSymbol(entry, symbol));
    }
    BLMutexRelease(g_registry.lock);
    return result;
}

BLStatus BLLibRegistryRelease(const char* client, const char* path) {
    if (client == nullptr || path == nullptr) {
        return BLS_INVALID_PARAM;
    }
    if (g_registry.lock == nullptr) {
        return BLS_OK; // nothing is registered before the start
    }
    BLMutexAcquire(g_registry.lock, BL_WAIT_FOREVER);
    BLStatus status = BLS_OK;
    auto* entry = static_cast<LibRegistryEntry*>(
        BLTreeFind(g_registry.entries, path, CompareEntry, BL_TREE_EXACT));
    if (entry != nullptr) {
        auto* name =
            static_cast<char*>(BLTreeFind(entry->clients, client, CompareClient, BL_TREE_EXACT));
        // The stored name is fetched before the removal, since afterwards the tree can no longer
        // give the pointer that has to be freed.
        if (name == nullptr || BLTreeRemove(&entry->clients, client, CompareClient) != BLS_OK) {
            status = BLS_FAILED; // a client without a claim changes nothing
        } else {
            BLMemFree(name);
            // With two clients the first release leaves a count of 1 and the library loaded; the
            // second brings it to 0 and unloads it. The entry must not be used after that.
            if (--entry->clientCount < 1) {
                Unregister(entry);
            }
        }
    }
    BLMutexRelease(g_registry.lock);
    return status;
}

uint16_t BLLibRegistryStart(void) {
    if (g_registry.startCount != 0) {
        return 0; // a second start is refused
    }
    g_registry.startCount = 1;
    g_registry.lock = BLMutexCreate(nullptr);
    if (g_registry.lock == nullptr) {
        // Taken back so that a later start is not refused because of this failed one.
        g_registry.startCount = 0;
        return 0;
    }
    BLMutexAcquire(g_registry.lock, BL_WAIT_FOREVER);
    g_registry.entryCount = 0;
    BLTreeInit(&g_registry.entries);
    BLMutexRelease(g_registry.lock);
    return 1;
}

void BLLibRegistryStop(void) {
    if (g_registry.lock == nullptr) {
        return;
    }
    BLMutexAcquire(g_registry.lock, BL_WAIT_FOREVER);
    if (--g_registry.startCount != 0) {
        BLMutexRelease(g_registry.lock);
        return;
    }
    // Unloads every library still registered, whatever its clients.
    BLTreeDestroy(&g_registry.entries, nullptr, FreeEntry);
    BLTreeTerm(&g_registry.entries);
    g_registry.entryCount = 0;
    MutexObject* lock = g_registry.lock;
    // Cleared while the lock is still held, so later calls find the registry stopped. The local
    // copy is needed to release the mutex and then destroy it, in that order.
    g_registry.lock = nullptr;
    BLMutexRelease(lock);
    BLMutexDestroy(lock);
}

} // extern "C"
