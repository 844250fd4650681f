// Semaphores, events and shared memory shared by name, and the read-write lock name records.
#include "brenlib/sync/named_build.h"
#include "brenlib/sync/blobjects.h"
#include "brenlib/sync/secured_win32.h"

namespace {

using blsync::BuildRecord;
using blsync::CreateSecured;
using blsync::WideName;

// Each create or open call builds a name record first, then makes the system object under the
// record's UTF-16 name, and last stores the handle in the record. MakeRecord fixes that order,
// while CreateRecord and OpenRecord supply the step that makes the handle. The keep step, Finish
// or MapWhole, takes over both record and handle, so a failure there leaves nothing behind. Later
// calls check the record's kind before they touch its handle, and the destroy calls close the
// handle before they free the record.
constexpr DWORD kSemaphoreFullAccess = 0x1F0003;
constexpr DWORD kEventFullAccess = 0x1F0003;
constexpr DWORD kMappingFullAccess = 0xF001F;

// Unnamed objects are private to their creator whatever the caller asked for.
uint32_t AccessFor(const char* name, uint32_t access) {
    return name != nullptr ? access : 0u;
}

template <class Record> bool IsKind(const Record* record, uint32_t kind) {
    return record != nullptr && record->kind == kind;
}

// Tells a null record (BLS_INVALID_PARAM) from one of another kind (BLS_BAD_STATE). The kind is
// read from the record itself, so the pointer must still refer to a live record.
template <class Record> BLStatus CheckRecord(const Record* record, uint32_t kind) {
    if (record == nullptr) {
        return BLS_INVALID_PARAM;
    }
    return record->kind == kind ? BLS_OK : BLS_BAD_STATE;
}

// Stores the handle in its field, or frees the record when there is none.
template <class Record> Record* Finish(Record* record, void* Record::*field, HANDLE handle) {
    // The create and open calls used here report failure with null, not INVALID_HANDLE_VALUE, so
    // null is the one value to test.
    if (handle == nullptr) {
        BLMemFree(record);
        return nullptr;
    }
    record->*field = handle;
    return record;
}

// The finisher of records that keep the one handle in field.
template <class Record> auto KeepIn(void* Record::*field) {
    return [field](Record* record, HANDLE handle) { return Finish(record, field, handle); };
}

// Builds the record for name, then hands it with the handle that make gives for the UTF-16 name
// (null for an unnamed object) to keep, which stores the handle or frees the record.
template <class Record, class Make, class Keep>
Record* MakeRecord(const char* name, uint32_t kind, Make make, Keep keep) {
    // The UTF-16 name lives on this stack frame and For returns a pointer into it, so make has to
    // finish its system call before this function returns.
    WideName wide;
    auto* record = BuildRecord<Record>(name, wide, kind);
    // A refused name ends here, before any system object exists that would need closing.
    if (record == nullptr) {
        return nullptr;
    }
    return keep(record, make(wide.For(name)));
}

// create(attributes, UTF-16 name) under the attributes of the access mask.
template <class Record, class Create, class Keep>
Record* CreateRecord(const char* name, uint32_t access, uint32_t kind, Create create, Keep keep) {
    return MakeRecord<Record>(
        name, kind,
        [&](LPCWSTR wideName) {
            // The attributes exist only while create runs, since CreateSecured frees them right
            // after it; create must not keep the pointer.
            return CreateSecured(AccessFor(name, access),
                                 [&](SECURITY_ATTRIBUTES* sa) { return create(sa, wideName); });
        },
        keep);
}

// Opening needs a name; an empty one is refused by the builder.
template <class Record, class Open, class Keep>
Record* OpenRecord(const char* name, uint32_t kind, Open open, Keep keep) {
    return name != nullptr ? MakeRecord<Record>(name, kind, open, keep) : nullptr;
}

// A successful wait also changes the object: it takes one from a semaphore's count, or resets an
// auto-reset event. A time-out leaves it as it was.
BLStatus WaitStatus(HANDLE handle, uint32_t timeoutMs) {
    switch (WaitForSingleObject(handle, timeoutMs)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
        return BLS_OK;
    case WAIT_TIMEOUT:
        return BLS_TIMEOUT;
    default:
        return BLS_FAILED;
    }
}

template <class Record>
void DestroyHandleRecord(Record* record, uint32_t kind, void* Record::*field) {
    // Null and records of another kind are ignored. The handle is closed first because it is read
    // from the record that is freed next.
    if (IsKind(record, kind)) {
        CloseHandle(record->*field);
        BLMemFree(record);
    }
}

// A view of the whole mapping into the record; on failure the mapping is closed and the record
// freed.
BLSharedMem* MapWhole(BLSharedMem* memory, HANDLE mapping) {
    // Offset 0 and length 0 map the section from its start to its end, so an opener needs no size
    // from the creator.
    void* view = mapping != nullptr ? MapViewOfFile(mapping, kMappingFullAccess, 0, 0, 0) : nullptr;
    if (view == nullptr) {
        if (mapping != nullptr) {
            CloseHandle(mapping);
        }
        BLMemFree(memory);
        return nullptr;
    }
    memory->mapping = mapping;
    memory->address = view;
    return memory;
}

template <class Setter> BLStatus SignalEvent(BLEvent* event, Setter setter) {
    const BLStatus checked = CheckRecord(event, BL_KIND_EVENT);
    if (checked != BLS_OK) {
        return checked;
    }
    // A refusal by the system comes back as BLS_BAD_STATE here, the same answer as for a record of
    // the wrong kind, and not as BLS_FAILED.
    return setter(event->event) ? BLS_OK : BLS_BAD_STATE;
}

} // namespace

extern "C" {

void* BLObjectRecordCreate(const char* name, BLWChar* wideName, uint32_t wideSize,
                           uint32_t headerSize, uint32_t kind) {
    // The global-namespace flag becomes part of the name, so two processes with different flags
    // build different names and do not meet at the same object.
    return BLObjectRecordBuild(name, wideName, wideSize, headerSize, kind, BLCoreGlobalNamespace());
}

BLSemaphore* BLSemaphoreCreate(const char* name, int32_t initial) {
    return BLSemaphoreCreateEx(name, initial, BL_ACCESS_BUILTIN_GROUPS);
}

BLSemaphore* BLSemaphoreCreateEx(const char* name, int32_t initial, uint32_t access) {
    // Only the upper bound is tested here. A negative initial count is refused by
    // CreateSemaphoreW, after which Finish frees the record and the caller gets null as well.
    if (initial > BL_SEMAPHORE_MAXIMUM) {
        return nullptr;
    }
    return CreateRecord<BLSemaphore>(
        name, access, BL_KIND_SEMAPHORE,
        [&](SECURITY_ATTRIBUTES* sa, LPCWSTR wideName) {
            // When a semaphore of this name already exists, the system opens it and ignores the
            // initial and maximum counts.
            return CreateSemaphoreW(sa, initial, BL_SEMAPHORE_MAXIMUM, wideName);
        },
        KeepIn(&BLSemaphore::semaphore));
}

BLSemaphore* BLSemaphoreOpen(const char* name) {
    return OpenRecord<BLSemaphore>(
        name, BL_KIND_SEMAPHORE,
        [](LPCWSTR wideName) { return OpenSemaphoreW(kSemaphoreFullAccess, FALSE, wideName); },
        KeepIn(&BLSemaphore::semaphore));
}

BLStatus BLSemaphoreAcquire(BLSemaphore* semaphore, uint32_t timeoutMs) {
    const BLStatus checked = CheckRecord(semaphore, BL_KIND_SEMAPHORE);
    return checked != BLS_OK ? checked : WaitStatus(semaphore->semaphore, timeoutMs);
}

BLStatus BLSemaphoreRelease(BLSemaphore* semaphore, int32_t count, int32_t* previous) {
    if (semaphore == nullptr || count > BL_SEMAPHORE_MAXIMUM) {
        return BLS_INVALID_PARAM;
    }
    if (semaphore->kind != BL_KIND_SEMAPHORE) {
        return BLS_BAD_STATE;
    }
    LONG before = 0;
    // The system refuses a count of zero or less, and one that would pass the maximum; the
    // semaphore then stays unchanged and *previous is not written. On success *previous gets the
    // count from before: a semaphore at 0 released by 2 reports 0.
    if (!ReleaseSemaphore(semaphore->semaphore, count, &before)) {
        return BLS_FAILED;
    }
    if (previous != nullptr) {
        *previous = before;
    }
    return BLS_OK;
}

void BLSemaphoreDestroy(BLSemaphore* semaphore) {
    DestroyHandleRecord(semaphore, BL_KIND_SEMAPHORE, &BLSemaphore::semaphore);
}

BLSharedMem* BLSharedMemCreate(const char* name, uint32_t size) {
    return BLSharedMemCreateEx(name, size, BL_ACCESS_BUILTIN_GROUPS);
}

BLSharedMem* BLSharedMemCreateEx(const char* name, uint32_t size, uint32_t access) {
    // Shared memory is reached by name only, so unlike semaphores and events it has no unnamed
    // form.
    if (name == nullptr) {
        return nullptr;
    }
    return CreateRecord<BLSharedMem>(
        name, access, BL_KIND_SHMEM,
        [&](SECURITY_ATTRIBUTES* sa, LPCWSTR wideName) {
            // INVALID_HANDLE_VALUE asks for memory backed by the paging file. The high half of the
            // size is 0, so size is the full length in bytes, and a size of 0 makes the call fail.
            // If the name already exists, the existing mapping keeps its own size and this one is
            // ignored.
            return CreateFileMappingW(INVALID_HANDLE_VALUE, sa, PAGE_READWRITE, 0, size, wideName);
        },
        MapWhole);
}

BLSharedMem* BLSharedMemOpen(const char* name) {
    return OpenRecord<BLSharedMem>(
        name, BL_KIND_SHMEM,
        [](LPCWSTR wideName) { return OpenFileMappingW(kMappingFullAccess, FALSE, wideName); },
        MapWhole);
}

void* BLSharedMemAddress(BLSharedMem* memory) {
    // The address is good until BLSharedMemDestroy unmaps the view.
    return IsKind(memory, BL_KIND_SHMEM) ? memory->address : nullptr;
}

void BLSharedMemDestroy(BLSharedMem* memory) {
    if (IsKind(memory, BL_KIND_SHMEM)) {
        // Unmapped before the shared teardown, which closes the mapping and frees the record that
        // holds the address.
        UnmapViewOfFile(memory->address);
    }
    DestroyHandleRecord(memory, BL_KIND_SHMEM, &BLSharedMem::mapping);
}

BLEvent* BLEventCreate(const char* name, uint16_t manualReset, uint16_t initiallySet) {
    return BLEventCreateEx(name, manualReset, initiallySet, BL_ACCESS_BUILTIN_GROUPS);
}

BLEvent* BLEventCreateEx(const char* name, uint16_t manualReset, uint16_t initiallySet,
                         uint32_t access) {
    return CreateRecord<BLEvent>(
        name, access, BL_KIND_EVENT,
        [&](SECURITY_ATTRIBUTES* sa, LPCWSTR wideName) {
            // Any nonzero flag counts as true. For a name that already exists, the system ignores
            // both flags and returns the event in its present state.
            return CreateEventW(sa, manualReset != 0, initiallySet != 0, wideName);
        },
        KeepIn(&BLEvent::event));
}

BLEvent* BLEventOpen(const char* name) {
    return OpenRecord<BLEvent>(
        name, BL_KIND_EVENT,
        [](LPCWSTR wideName) { return OpenEventW(kEventFullAccess, FALSE, wideName); },
        KeepIn(&BLEvent::event));
}

BLStatus BLEventWait(BLEvent* event, uint32_t timeoutMs) {
    const BLStatus checked = CheckRecord(event, BL_KIND_EVENT);
    // A manual-reset event stays set after the wait and lets further waiters through; an
    // auto-reset one lets a single waiter through and resets.
    return checked != BLS_OK ? checked : WaitStatus(event->event, timeoutMs);
}

BLStatus BLEventSet(BLEvent* event) {
    return SignalEvent(event, SetEvent);
}
BLStatus BLEventReset(BLEvent* event) {
    return SignalEvent(event, ResetEvent);
}
BLStatus BLEventPulse(BLEvent* event) {
    return SignalEvent(event, PulseEvent);
}

void BLEventDestroy(BLEvent* event) {
    DestroyHandleRecord(event, BL_KIND_EVENT, &BLEvent::event);
}

void* BLRWLockRecordCreate(const char* name, uint32_t headerSize) {
    // Only the record is wanted, as no system object is made for this kind. The buffer makes the
    // builder convert the name as for the others, and its text is dropped on return.
    WideName discarded;
    return BLObjectRecordCreate(name, discarded.text, blsync::kObjectNameBytes, headerSize,
                                BL_KIND_RWLOCK);
}

void BLRWLockRecordFree(void* record) {
    if (IsKind(static_cast<BLObjectHeader*>(record), BL_KIND_RWLOCK)) {
        BLMemFree(record);
    }
}

} // extern "C"
