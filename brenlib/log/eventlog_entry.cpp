// The public entry points: one event to any of the three logs, clearing, the backup path.
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/blxml.h"

namespace {

// Goes into the XML clear as its user information; the text log's clear takes no such argument.
constexpr const char* kClearedBy = "Local System";

// The path of one file target, and the limit its next entry is written against.
BLStatus TargetPath(uint8_t target, char* path, uint32_t* limit) {
    uint32_t size = BL_LOG_PATH_SIZE;
    const BLStatus found = BLGetLogPath(target, path, &size);
    // Clearing passes a null limit because it needs only the path. For a write, the limit getter's
    // status is dropped, and the caller has already put the default limit in place.
    if (found == BLS_OK && limit != nullptr) {
        (void)BLGetLogSizeLimit(path, limit);
    }
    return found;
}

} // namespace

extern "C" {

// The operating system's log comes first and its result is dropped, as is the text writer's. A
// text path that cannot be found ends the call before the XML log; a failed text write does not.
// With targets 0x0C the returned status is therefore the XML log's once the text path is known.
BLStatus BLLogEvent(uint8_t targets, uint16_t type, uint16_t category, uint32_t eventId,
                    const char* source, const char* description, const uint8_t* data,
                    uint32_t dataSize) {
    if (targets == 0) {
        return BLS_BAD_ARGUMENT;
    }
    if ((targets & BL_LOG_OS) != 0) {
        (void)BLReportEvent(type, category, eventId, source, description, data, dataSize);
    }
    auto* path = static_cast<char*>(BLMemAlloc(BL_LOG_PATH_SIZE));
    if (path == nullptr) {
        return BLS_FAILED;
    }
    BLStatus status = BLS_OK;
    uint32_t limit = BL_LOG_DEFAULT_LIMIT;
    if ((targets & BL_LOG_TEXT) != 0 &&
        (status = TargetPath(BL_LOG_TEXT, path, &limit)) == BLS_OK) {
        (void)BLWriteTextLogEntry(path, type, category, eventId, source, description, data,
                                  dataSize, limit);
    }
    if (status == BLS_OK && (targets & BL_LOG_XML) != 0) {
        // The limit may still hold the text log's value here, and limits are registered per path,
        // so the XML lookup starts from the default again.
        limit = BL_LOG_DEFAULT_LIMIT;
        status = TargetPath(BL_LOG_XML, path, &limit);
        if (status == BLS_OK) {
            status = BLWriteXmlLogEntry(path, type, category, eventId, nullptr, source, description,
                                        nullptr, data, dataSize, limit);
        }
    }
    BLMemFree(path);
    return status;
}

BLStatus BLClearLog(uint8_t targets, uint16_t category, const char* source) {
    if (targets == 0) {
        return BLS_BAD_ARGUMENT;
    }
    // One operating system bit refuses the whole call before any file is touched: 0x06 clears
    // nothing, not even the text log.
    if ((targets & BL_LOG_OS) != 0) {
        return BLS_NOT_APPLICABLE;
    }
    auto* path = static_cast<char*>(BLMemAlloc(BL_LOG_PATH_SIZE));
    if (path == nullptr) {
        return BLS_FAILED;
    }
    BLStatus status = BLS_OK;
    if ((targets & BL_LOG_TEXT) != 0 &&
        (status = TargetPath(BL_LOG_TEXT, path, nullptr)) == BLS_OK) {
        status = BLClearTextLog(path, category, source);
    }
    // Reached with BLS_OK when the text log was cleared or not asked for; a failed text clear
    // leaves the XML log as it is.
    if (status == BLS_OK && (targets & BL_LOG_XML) != 0 &&
        (status = TargetPath(BL_LOG_XML, path, nullptr)) == BLS_OK) {
        status = BLClearXmlLog(path, category, kClearedBy, source);
    }
    BLMemFree(path);
    return status;
}

} // extern "C"
