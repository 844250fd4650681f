// Vendor and device names from a device-name table file: TAB-separated lines "V id name"
// (vendor), "D" (device of that vendor), "O" (subsystem vendor of that device) and "S"
// (subsystem device of that subsystem vendor), ids in hexadecimal, ";" starting a comment.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/fileutil/fileutil_internal.h"

#include <string.h>

namespace {

// Only the kind, the id and the name carry anything; later fields are not looked at.
constexpr int kUsedFields = 3;

struct NameSlot {
    char* buffer;
    uint32_t capacity;
    uint32_t length; // of the name last matched
    bool found;
    bool fits;   // the name last matched is in the buffer
    int matched; // how specific the record of that name is
};

// A name comes from the most specific record that matched (a vendor or device line is its own),
// whatever their order: a subsystem vendor line after a matching subsystem line does not take
// its place.
enum Specificity { kNoRecord, kOwnRecord, kSubVendorRecord, kSubsystemRecord };

struct Scan {
    // Vendor, device, subsystem vendor, subsystem: 16 bits each, so that an id that did not scan
    // (blfileutil::kNoIdentifier) matches none of them.
    uint32_t wanted[4];
    uint32_t vendor = 0xFFFF; // the records the current line lies under
    uint32_t device = 0;
    uint32_t subVendor = 0xFFFF;
    NameSlot vendorName;
    NameSlot deviceName;
};

void Store(NameSlot* slot, const char* name, int specificity) {
    if (specificity < slot->matched) {
        return;
    }
    slot->matched = specificity;
    const size_t length = strlen(name);
    slot->length = static_cast<uint32_t>(length);
    slot->fits = length + 1 <= slot->capacity;
    if (slot->fits) {
        memcpy(slot->buffer, name, length + 1);
    } else if (slot->capacity > 0) {
        slot->buffer[0] = 0;
    }
}

// Cuts the line at its comment or line end and points fields at its first TAB-separated fields;
// runs of TABs separate like one. Answers the number of fields found, at most kUsedFields.
int SplitFields(char* line, char* fields[kUsedFields]) {
    line[strcspn(line, ";\r\n")] = 0;
    int found = 0;
    char* cursor = line;
    while (found < kUsedFields) {
        cursor += strspn(cursor, "\t");
        if (*cursor == 0) {
            break;
        }
        fields[found++] = cursor;
        cursor += strcspn(cursor, "\t");
        if (*cursor != 0) {
            *cursor++ = 0;
        }
    }
    return found;
}

char KindOf(const char* field) {
    if (field[0] == 0 || field[1] != 0) {
        return 0;
    }
    return static_cast<char>(field[0] & ~0x20); // the kinds are letters: fold to upper case
}

// Applies one record; false when the search is over.
bool ApplyRecord(Scan* scan, char kind, uint32_t id, const char* name) {
    const uint32_t* wanted = scan->wanted;
    switch (kind) {
    case 'V':
        if (scan->vendorName.found) {
            return false;
        }
        scan->vendor = id;
        scan->device = 0;
        scan->subVendor = 0xFFFF;
        if (id == wanted[0]) {
            Store(&scan->vendorName, name, kOwnRecord);
            scan->vendorName.found = true;
        }
        return true;
    case 'D':
        if (scan->deviceName.found) {
            return false;
        }
        scan->device = id;
        scan->subVendor = 0xFFFF;
        if (scan->vendor == wanted[0] && id == wanted[1]) {
            Store(&scan->deviceName, name, kOwnRecord);
            scan->deviceName.found = true;
        }
        return true;
    case 'O':
        scan->subVendor = id;
        if (scan->vendor == wanted[0] && scan->device == wanted[1] && id == wanted[2]) {
            Store(&scan->deviceName, name, kSubVendorRecord);
        }
        return true;
    case 'S':
        if (scan->vendor == wanted[0] && scan->device == wanted[1] &&
            scan->subVendor == wanted[2] && id == wanted[3]) {
            Store(&scan->deviceName, name, kSubsystemRecord);
        }
        return true;
    default:
        return true;
    }
}

void ScanTable(FILE* stream, char* line, Scan* scan) {
    while (blfileutil::ReadLine(stream, line, blfileutil::kDeviceLinePiece)) {
        char* fields[kUsedFields] = {};
        if (SplitFields(line, fields) < kUsedFields) {
            continue;
        }
        const char kind = KindOf(fields[0]);
        if (kind != 'V' && kind != 'D' && kind != 'O' && kind != 'S') {
            continue;
        }
        if (!ApplyRecord(scan, kind, blfileutil::ReadHexIdentifier(fields[1]), fields[2])) {
            return;
        }
    }
}

// The length of a name in its buffer, the bytes a name needs that did not fit, or 0.
uint32_t ReportedSize(const NameSlot& slot) {
    return slot.fits ? slot.length : slot.length + 1;
}

NameSlot EmptySlot(char* buffer, uint32_t capacity) {
    if (capacity > 0) {
        buffer[0] = 0;
    }
    return NameSlot{buffer, capacity, 0, false, true, kNoRecord};
}

} // namespace

extern "C" BLStatus BLLookupDeviceNames(uint32_t vendorId, uint32_t deviceId,
                                        uint32_t subsystemVendorId, uint32_t subsystemId,
                                        const char* tablePath, char* vendorName,
                                        uint32_t* vendorSize, char* deviceName,
                                        uint32_t* deviceSize) {
    if (tablePath == nullptr || tablePath[0] == 0 || vendorName == nullptr ||
        vendorSize == nullptr || deviceName == nullptr || deviceSize == nullptr) {
        return BLS_INVALID_PARAM;
    }
    Scan scan = {
        {vendorId & 0xFFFF, deviceId & 0xFFFF, subsystemVendorId & 0xFFFF, subsystemId & 0xFFFF}};
    scan.vendorName = EmptySlot(vendorName, *vendorSize);
    scan.deviceName = EmptySlot(deviceName, *deviceSize);
    char* line = static_cast<char*>(BLMemAlloc(blfileutil::kLineBufferSize));
    if (line == nullptr) {
        return BLS_NO_RESOURCE;
    }
    const BLFileUtilOsCalls* os = BLFileUtilOs();
    FILE* stream = os->openStream(tablePath, "rb");
    if (stream == nullptr) {
        BLMemFree(line);
        return BLS_CREATE_FAILED;
    }
    ScanTable(stream, line, &scan);
    (void)os->closeStream(stream);
    BLMemFree(line);
    *vendorSize = ReportedSize(scan.vendorName);
    *deviceSize = ReportedSize(scan.deviceName);
    if (!scan.vendorName.found || !scan.deviceName.found) {
        return BLS_CREATE_FAILED;
    }
    return scan.vendorName.fits && scan.deviceName.fits ? BLS_OK : BLS_BUFFER_TOO_SMALL;
}
