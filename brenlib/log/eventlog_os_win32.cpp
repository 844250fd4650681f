// The operating system's event log: the source registered for one report and deregistered after.
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/eventlog_os.h"
#include "brenlib/text/bltext.h"

#include <windows.h>

#include <cstring>

namespace {

// Reports events to the system log and supplies the mutex calls behind the file lock, all gathered
// in one table. BLReportEvent goes through g_os instead of calling Windows itself, so an entry
// replaced through BLEventLogOs takes effect there as well. A single heap buffer holds first the
// source name and then the description, which is why the source must be registered before the text
// is overwritten.
constexpr uint32_t kTextBufferBytes = 2048u;

void* RegisterSource(const BLWChar* source) {
    return RegisterEventSourceW(nullptr, reinterpret_cast<LPCWSTR>(source));
}

int32_t Report(void* handle, uint16_t type, uint16_t category, uint32_t eventId,
               uint16_t stringCount, const BLWChar** strings, uint32_t dataSize, const void* data) {
    return ReportEventW(static_cast<HANDLE>(handle), type, category, eventId, nullptr, stringCount,
                        dataSize, reinterpret_cast<LPCWSTR*>(strings), const_cast<void*>(data))
               ? 1
               : 0;
}

int32_t DeregisterSource(void* handle) {
    return DeregisterEventSource(static_cast<HANDLE>(handle)) ? 1 : 0;
}

void* CreateLock(const BLWChar* name, void* attributes) {
    // FALSE leaves the mutex unowned, so its creator has to wait for it like everyone else. If the
    // name already exists, the call opens that object.
    return CreateMutexW(static_cast<SECURITY_ATTRIBUTES*>(attributes), FALSE,
                        reinterpret_cast<LPCWSTR>(name));
}

int32_t TakeLock(void* lock) {
    switch (WaitForSingleObject(static_cast<HANDLE>(lock), INFINITE)) {
    case WAIT_OBJECT_0:
        return 0;
    // An abandoned mutex still passes to the waiting thread, so this result must be followed by a
    // release just like 0.
    case WAIT_ABANDONED:
        return 1;
    default:
        return -1;
    }
}

int32_t GiveLock(void* lock) {
    // Windows lets only the owning thread release a mutex, so take and give belong on the same
    // thread.
    return ReleaseMutex(static_cast<HANDLE>(lock)) ? 1 : 0;
}

void CloseLock(void* lock) {
    CloseHandle(static_cast<HANDLE>(lock));
}

constinit BLEventLogOsCalls g_os = {RegisterSource, Report,   DeregisterSource, CreateLock,
                                    TakeLock,       GiveLock, CloseLock};

// An unknown type is reported as information here, whereas the text log refuses it.
uint16_t ReportedType(uint16_t type) {
    switch (type) {
    case BL_EVENT_SUCCESS:
    case BL_EVENT_ERROR:
    case BL_EVENT_WARNING:
    case BL_EVENT_AUDIT_SUCCESS:
    case BL_EVENT_AUDIT_FAILURE:
        return type;
    default:
        return BL_EVENT_INFORMATION;
    }
}

BLStatus Widen(BLWChar* out, const char* text) {
    if (text == nullptr) {
        return BLS_INVALID_PARAM;
    }
    // The size is in bytes, so the buffer has room for 1024 units including the terminator.
    uint32_t size = kTextBufferBytes;
    return BLUtf8ToWide(out, &size, text);
}

BLStatus ReportWithSource(void* handle, uint16_t type, uint16_t category, uint32_t eventId,
                          BLWChar* text, const char* description, const uint8_t* data,
                          uint32_t dataSize) {
    // Clears the source name left from registration before the description goes into the same
    // buffer.
    std::memset(text, 0, kTextBufferBytes);
    const BLStatus converted = Widen(text, description);
    if (converted != BLS_OK) {
        return converted;
    }
    const BLWChar* strings[] = {text};
    return g_os.report(handle, ReportedType(type), category, eventId, 1, strings, dataSize, data)
               ? BLS_OK
               : BLS_FAILED;
}

} // namespace

extern "C" {

BLEventLogOsCalls* BLEventLogOs(void) {
    return &g_os;
}

BLStatus BLReportEvent(uint16_t type, uint16_t category, uint32_t eventId, const char* source,
                       const char* description, const uint8_t* data, uint32_t dataSize) {
    if (dataSize > BL_LOG_MAX_DATA || (dataSize > 0 && data == nullptr)) {
        return BLS_BAD_ARGUMENT;
    }
    auto* text = static_cast<BLWChar*>(BLMemAlloc(kTextBufferBytes));
    if (text == nullptr) {
        return BLS_FAILED;
    }
    BLStatus status = Widen(text, source);
    if (status == BLS_OK) {
        void* handle = g_os.registerSource(text);
        if (handle == nullptr) {
            status = BLS_FAILED;
        } else {
            status = ReportWithSource(handle, type, category, eventId, text, description, data,
                                      dataSize);
            // The source is deregistered whether or not the report worked. A failure here spoils a
            // success but never hides an earlier error.
            if (g_os.deregisterSource(handle) == 0 && status == BLS_OK) {
                status = BLS_FAILED;
            }
        }
    }
    BLMemFree(text);
    return status;
}

} // extern "C"
