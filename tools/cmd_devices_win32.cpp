// tqvexa devices: PCI vendor and device names from a device-name table file.
#include "brenlib/brenlib.h"
#include "tools/support_commands.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace tqvtool {
namespace {

// Turns a vendor and a device id, with an optional subsystem pair, into names through
// BLLookupDeviceNames and prints them as text fields or JSON. RunDevices settles the table file
// first, from --table or else DefaultTable, then reads the ids, checks that the file is there and
// looks the names up. Text output shows a name that was found even when the other was not.
constexpr uint32_t kNameBytes = 256;

// devices.tab beside tqvexa.exe.
bool DefaultTable(char* path, size_t size) {
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The call gives 0 on failure and the full buffer size when the path was cut short.
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    wchar_t* slash = std::wcsrchr(program, L'\\');
    // From the slash, the eleven characters of devices.tab and the ending zero reach 12 places
    // further. A slash at index 247 puts the zero at 259, the last element; 248 is refused.
    if (slash == nullptr || static_cast<size_t>(slash - program) + 12 >= MAX_PATH) {
        return false;
    }
    std::wcscpy(slash + 1, L"devices.tab");
    BOOL lossy = FALSE;
    // A folder name that the ANSI code page cannot hold is refused, since a replaced character
    // would name some other file.
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, program, -1, path,
                               static_cast<int>(size), nullptr, &lossy) != 0 &&
           !lossy;
}

void WriteNames(JsonWriter& w, const char* table, const uint64_t* ids, int count,
                const char* vendor, const char* device) {
    AnsiMember(w, "table", table);
    w.Key("vendor");
    w.BeginObject();
    w.Member("id", ids[0]);
    w.Member("name", vendor);
    w.EndObject();
    w.Key("device");
    w.BeginObject();
    w.Member("id", ids[1]);
    w.Member("name", device);
    w.EndObject();
    if (count == 4) {
        w.Key("subsystem");
        w.BeginObject();
        w.Member("vendor_id", ids[2]);
        w.Member("device_id", ids[3]);
        w.EndObject();
    }
}

} // namespace

int RunDevices(Session& s, int argc, char** argv) {
    char table[MAX_PATH * 2];
    bool haveTable = false;
    // The option counts only as the first argument and with a value; a lone --table falls through
    // to the usage error below.
    if (argc >= 2 && std::strcmp(argv[0], "--table") == 0) {
        if (!SupportPath(argv[1], table, sizeof table)) {
            return UsageError(s, "devices", "devices: unusable file name '%s'", argv[1]);
        }
        haveTable = true;
        argc -= 2;
        argv += 2;
    }
    if (argc != 2 && argc != 4) {
        return UsageError(s, "devices", "devices needs VENDOR DEVICE [SUBVENDOR SUBDEVICE]");
    }
    // Without a subsystem pair the last two ids reach the lookup as 0.
    uint64_t ids[4] = {0, 0, 0, 0};
    for (int i = 0; i < argc; ++i) {
        if (!ArgNumber(argv[i], 0xFFFF, &ids[i])) {
            return UsageError(s, "devices", "devices: '%s' is no 16-bit identifier", argv[i]);
        }
    }
    if (!haveTable && !DefaultTable(table, sizeof table)) {
        return Fail(s, "the folder of tqvexa.exe has no usable name; give --table FILE");
    }
    // Checked ahead of the lookup so that an absent table gets a message of its own.
    if (GetFileAttributesA(table) == INVALID_FILE_ATTRIBUTES) {
        return Fail(s, "the device-name table %s cannot be read", table);
    }
    char vendor[kNameBytes];
    char device[kNameBytes];
    // The sizes go in as the buffers' capacity. After the call, the code below reads 0 as a name
    // that was not found.
    uint32_t vendorSize = sizeof vendor;
    uint32_t deviceSize = sizeof device;
    const BLStatus status = BLLookupDeviceNames(
        static_cast<uint32_t>(ids[0]), static_cast<uint32_t>(ids[1]), static_cast<uint32_t>(ids[2]),
        static_cast<uint32_t>(ids[3]), table, vendor, &vendorSize, device, &deviceSize);
    if (s.json != nullptr) {
        // The document is written only when both names are found.
        if (status == BLS_OK) {
            WriteNames(*s.json, table, ids, argc, vendor, device);
        }
    } else if (vendorSize > 0 && status != BLS_BUFFER_TOO_SMALL) {
        PrintField(s.out, "Vendor", "%s (0x%04X)", vendor, static_cast<unsigned>(ids[0]));
    }
    if (s.json == nullptr && deviceSize > 0 && status != BLS_BUFFER_TOO_SMALL) {
        if (argc == 4) {
            PrintField(s.out, "Device", "%s (0x%04X, subsystem 0x%04X:0x%04X)", device,
                       static_cast<unsigned>(ids[1]), static_cast<unsigned>(ids[2]),
                       static_cast<unsigned>(ids[3]));
        } else {
            PrintField(s.out, "Device", "%s (0x%04X)", device, static_cast<unsigned>(ids[1]));
        }
    }
    if (status == BLS_OK) {
        return kExitOk;
    }
    if (status == BLS_CREATE_FAILED) {
        // A vendor size of 0 blames the vendor id. Otherwise the vendor was found, and the device
        // id is the one reported.
        return Fail(s, "%s 0x%04X is not in %s", vendorSize == 0 ? "vendor" : "device",
                    static_cast<unsigned>(vendorSize == 0 ? ids[0] : ids[1]), table);
    }
    char text[64];
    return Fail(s, "the lookup in %s failed: %s", table, StatusText(status, text, sizeof text));
}

} // namespace tqvtool
