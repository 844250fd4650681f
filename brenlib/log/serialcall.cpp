// The serialised-call registry: one record per function being called, each with the critical
// section its callers queue on. The registry lock guards the tree only; it is never held while a
// function runs, so a slow function delays only the callers of that same function.
#include "brenlib/core/services.h"
#include "brenlib/log/serialcall_internal.h"
#include "brenlib/sync/servicelock.h"
#include "brenlib/tree/bltree.h"

#include <cstdint>

namespace {

BLServiceLock g_service = {0, 0, nullptr};
BLTree g_records = nullptr;

uintptr_t Address(BLSerialFunction function) {
    return reinterpret_cast<uintptr_t>(function);
}

SerialCallRecord* FindRecord(BLSerialFunction function) {
    return static_cast<SerialCallRecord*>(
        BLTreeFind(g_records, &function, BLSerialCallCompare, BL_TREE_EXACT));
}

void FreeRecord(SerialCallRecord* record) {
    BLCritSecDestroy(record->section);
    BLMemFree(record);
}

// A new record with no users yet, in the tree; null (and nothing left behind) when any part of
// it cannot be made.
SerialCallRecord* AddRecord(BLSerialFunction function) {
    auto* record = static_cast<SerialCallRecord*>(BLMemAlloc(sizeof(SerialCallRecord)));
    if (record == nullptr) {
        return nullptr;
    }
    record->function = function;
    record->users = 0;
    record->section = BLCritSecCreate();
    if (record->section == nullptr ||
        BLTreeInsert(&g_records, record, &record->function, BLSerialCallCompare) != BLS_OK) {
        FreeRecord(record);
        return nullptr;
    }
    return record;
}

// Under the registry lock: the function's record, counting one more user.
SerialCallRecord* Announce(BLSerialFunction function) {
    SerialCallRecord* record = FindRecord(function);
    if (record == nullptr) {
        record = AddRecord(function);
    }
    if (record != nullptr) {
        ++record->users;
    }
    return record;
}

// Under the registry lock: one user fewer; the last one removes the record.
void Retire(BLSerialFunction function) {
    SerialCallRecord* record = FindRecord(function);
    if (record == nullptr) {
        return;
    }
    if (--record->users < 1) {
        (void)BLTreeRemove(&g_records, &function, BLSerialCallCompare);
        FreeRecord(record);
    }
}

// Runs step under the registry lock; false when there is no lock to take.
template <class Step> bool UnderRegistryLock(Step step) {
    MutexObject* lock = g_service.lock;
    if (BLMutexAcquire(lock, BL_WAIT_FOREVER) != BLS_OK) {
        return false;
    }
    step();
    (void)BLMutexRelease(lock);
    return true;
}

} // namespace

extern "C" {

int32_t BLSerialCallCompare(const void* key, const void* item) {
    const uintptr_t wanted = Address(*static_cast<const BLSerialFunction*>(key));
    const uintptr_t present = Address(static_cast<const SerialCallRecord*>(item)->function);
    return wanted < present ? -1 : (wanted > present ? 1 : 0);
}

void BLSerialCall(BLSerialFunction function, uint32_t argument, uint32_t timeoutMs) {
    if (function == nullptr || timeoutMs != BL_WAIT_FOREVER || g_service.lock == nullptr) {
        return;
    }
    SerialCallRecord* record = nullptr;
    if (!UnderRegistryLock([&] { record = Announce(function); }) || record == nullptr) {
        return;
    }
    // The record lives while this call counts as a user, so it is safe to use without the lock.
    BLCritSecEnter(record->section);
    (void)function(argument);
    BLCritSecLeave(record->section);
    (void)UnderRegistryLock([&] { Retire(function); });
}

uint16_t BLSerialCallStart(void) {
    if (g_service.started) {
        return g_service.result;
    }
    if (BLServiceLockStart(&g_service) == 0) {
        return 0;
    }
    (void)UnderRegistryLock([] { BLTreeInit(&g_records); });
    return 1;
}

void BLSerialCallStop(void) {
    if (!g_service.started) {
        return;
    }
    // No call may be in progress, so the tree is empty: the records are not freed here, since a
    // call that broke that rule would still be using its own.
    if (g_service.lock != nullptr && BLMutexAcquire(g_service.lock, BL_WAIT_FOREVER) == BLS_OK) {
        BLTreeTerm(&g_records);
    }
    BLServiceLockStop(&g_service);
}

MutexObject* BLSerialCallLock(void) {
    return g_service.lock;
}

int32_t BLSerialCallUsers(BLSerialFunction function) {
    int32_t users = -1;
    (void)UnderRegistryLock([&] {
        const SerialCallRecord* record = FindRecord(function);
        users = record != nullptr ? record->users : -1;
    });
    return users;
}

uint16_t BLSerialCallIsIdle(void) {
    uint16_t idle = 1;
    (void)UnderRegistryLock([&] { idle = BLTreeIsEmpty(g_records); });
    return idle;
}

} // extern "C"
