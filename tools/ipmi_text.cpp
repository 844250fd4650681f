/*
 * Turns raw IPMI bytes into text, mostly by looking a value up in small constant tables and
 * falling back to a generic phrase or the number in hexadecimal. FormatSelRecord is the widest
 * path: it reads the type byte of a 16-byte record, picks one of three layouts, and joins time
 * columns, names and hex runs into one line. The functions keep no state; they return constant
 * strings or write into a buffer of the caller's, cut to the size given.
 */
#include "tools/ipmi_text.h"
#include "refmodules/emu/ipmi_codes.h"
#include "tools/time_text.h"

#include <cstdio>
#include <cstring>

namespace tqvtool {
namespace {

struct Named {
    uint8_t value;
    const char* text;
};

// Searches in table order and returns the first match. Passing null for other lets a caller tell a
// missing entry from a named one and build its own text with the number in it.
template <size_t N> const char* Lookup(const Named (&table)[N], uint8_t value, const char* other) {
    for (const Named& item : table) {
        if (item.value == value) {
            return item.text;
        }
    }
    return other;
}

constexpr Named kCompletionCodes[] = {
    {0x00, "Command completed normally"},
    {0xC0, "Node busy"},
    {0xC1, "Invalid command"},
    {0xC2, "Invalid command on LUN"},
    {0xC3, "Timeout"},
    {0xC4, "Out of space"},
    {0xC5, "Reservation cancelled or invalid"},
    {0xC6, "Request data truncated"},
    {0xC7, "Request data length invalid"},
    {0xC8, "Request data field length limit exceeded"},
    {0xC9, "Parameter out of range"},
    {0xCA, "Cannot return number of requested data bytes"},
    {0xCB, "Requested sensor, data, or record not found"},
    {0xCC, "Invalid data field in request"},
    {0xCD, "Command illegal for specified sensor or record type"},
    {0xCE, "Command response could not be provided"},
    {0xCF, "Cannot execute duplicated request"},
    {0xD0, "SDR repository in update mode"},
    {0xD1, "Device firmware in update mode"},
    {0xD2, "BMC initialization in progress"},
    {0xD3, "Destination unavailable"},
    {0xD4, "Insufficient privilege level"},
    {0xD5, "Command not supported in present state"},
    {0xD6, "Command sub-function disabled or unavailable"},
    {0xFF, "Unspecified error"},
};

constexpr Named kSensorTypes[] = {
    {0x01, "Temperature"},
    {0x02, "Voltage"},
    {0x04, "Fan"},
    {0x05, "Physical Security"},
    {0x07, "Processor"},
    {0x08, "Power Supply"},
    {0x09, "Power Unit"},
    {0x0C, "Memory"},
    {0x0F, "System Firmware"},
    {0x10, "Event Logging Disabled"},
    {0x12, "System Event"},
    {0x13, "Critical Interrupt"},
    {0x14, "Button"},
    {0x1D, "System Boot Initiated"},
    {0x1F, "OS Boot"},
    {0x20, "OS Critical Stop"},
    {0x23, "Watchdog 2"},
    {0x2B, "Version Change"},
};

constexpr Named kWatchdog2Events[] = {
    {0x00, "Timer expired"}, {0x01, "Hard reset"},      {0x02, "Power down"},
    {0x03, "Power cycle"},   {0x08, "Timer interrupt"},
};

constexpr Named kSystemEvents[] = {
    {0x00, "System Reconfigured"},
    {0x01, "OEM System boot event"},
    {0x02, "Undetermined system hardware failure"},
    {0x03, "Entry added to auxiliary log"},
    {0x04, "PEF Action"},
    {0x05, "Timestamp Clock Sync"},
};

void EventText(uint8_t sensorType, uint8_t eventType, uint8_t offset, char* out, size_t size) {
    const char* text = nullptr;
    // Bit 7 holds the direction of the event, not its type, so it is masked off: 0x6F and 0xEF
    // both count as sensor-specific. Other types, and sensors without a table here, leave text
    // null and get the numeric form.
    if ((eventType & 0x7F) == 0x6F) {
        if (sensorType == 0x23) {
            text = Lookup(kWatchdog2Events, offset, nullptr);
        } else if (sensorType == 0x12) {
            text = Lookup(kSystemEvents, offset, nullptr);
        }
    }
    if (text != nullptr) {
        std::snprintf(out, size, "%s", text);
    } else {
        std::snprintf(out, size, "Event type 0x%02x offset 0x%02x", eventType & 0x7F, offset);
    }
}

void TimeColumns(uint32_t timestamp, char* out, size_t size) {
    // A value below kPreInitLimit is shown as a plain counter instead of a date. Both forms
    // contain one " | ", so lines keep the same number of columns.
    if (timestamp < kPreInitLimit) {
        std::snprintf(out, size, "Pre-Init   | %08u", static_cast<unsigned>(timestamp));
        return;
    }
    char date[11];
    char time[11];
    FormatTimestamp(timestamp, date, time);
    std::snprintf(out, size, "%s | %s", date, time);
}

uint32_t Timestamp(const uint8_t* record) {
    // The time is little-endian in bytes 3 to 6: 01 02 03 04 gives 0x04030201. The top byte is
    // widened to unsigned before the shift, since 0x80 or more shifted by 24 does not fit a signed
    // int.
    return static_cast<uint32_t>(record[3] | record[4] << 8 | record[5] << 16 |
                                 static_cast<uint32_t>(record[6]) << 24);
}

// Needs room for 2 * count + 1 characters. Each pass writes two digits and a terminator that the
// next pass overwrites; with a count of 0 nothing is written, not even the terminator.
void HexRun(const uint8_t* bytes, size_t count, char* out) {
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(out + 2 * i, 3, "%02x", bytes[i]);
    }
}

} // namespace

const char* CompletionCodeText(uint8_t netFn, uint8_t command, uint8_t completionCode) {
    // The codes tied to one command are tested before the ranges below; otherwise 0x81 from an
    // add-entry request would end as the generic command-specific text.
    if (completionCode == tqvemu::kCcWatchdogNotInitialized && netFn == tqvemu::kNetFnApp &&
        command == tqvemu::kCmdResetWatchdog) {
        return "Attempt to start un-initialized watchdog";
    }
    if (completionCode == 0x81 && netFn == tqvemu::kNetFnStorage &&
        command == tqvemu::kCmdAddSelEntry) {
        return "Cannot execute command, SEL erase in progress";
    }
    // The ranges leave 0x00 and the codes from 0xC0 up to the table; 0x7F and 0xBF are in neither
    // and come out as unknown.
    if (completionCode >= 0x01 && completionCode <= 0x7E) {
        return "OEM completion code";
    }
    if (completionCode >= 0x80 && completionCode <= 0xBE) {
        return "Command-specific completion code";
    }
    return Lookup(kCompletionCodes, completionCode, "Unknown completion code");
}

const char* SelSensorTypeText(uint8_t sensorType) {
    return Lookup(kSensorTypes, sensorType, nullptr);
}

void SelEventText(const uint8_t* record, char* out, size_t size) {
    // Only the low four bits of byte 13 are the offset. With sensor type 0x12, event type 0x6F and
    // byte 13 equal to 0xE5, the offset is 5 and the text "Timestamp Clock Sync".
    EventText(record[10], record[12], record[13] & 0x0F, out, size);
}

bool SelRecordHasTime(uint8_t type) {
    return type == 0x02 || (type >= 0xC0 && type <= 0xDF);
}

void FormatSelRecord(const uint8_t* record, char* out, size_t size) {
    const unsigned id = static_cast<unsigned>(record[0] | record[1] << 8);
    const uint8_t type = record[2];
    char when[32];
    // Computed for every record but printed only for the types SelRecordHasTime accepts; in the
    // last layout these four bytes are shown as data.
    TimeColumns(Timestamp(record), when, sizeof when);
    if (type == 0x02) {
        const uint8_t sensorType = record[10];
        const char* sensor = SelSensorTypeText(sensorType);
        char sensorText[40];
        if (sensor != nullptr) {
            std::snprintf(sensorText, sizeof sensorText, "%s", sensor);
        } else {
            std::snprintf(sensorText, sizeof sensorText, "Sensor type 0x%02x", sensorType);
        }
        char event[64];
        SelEventText(record, event, sizeof event);
        // The direction is bit 7 of byte 12, the bit EventText masks off, so it gets a column of
        // its own.
        std::snprintf(out, size, "%4x | %s | %s #0x%02x | %s | %s", id, when, sensorText,
                      record[11], event, (record[12] & 0x80) != 0 ? "Deasserted" : "Asserted");
        return;
    }
    if (type >= 0xC0 && type <= 0xDF) {
        // Two digits per byte and a terminator: 3 bytes need 7 characters, 6 bytes need 13. A
        // change to a HexRun count must change its buffer as well.
        char manufacturer[7];
        char data[13];
        HexRun(record + 7, 3, manufacturer);
        HexRun(record + 10, 6, data);
        std::snprintf(out, size, "%4x | %s | OEM record %02x | %s | %s", id, when, type,
                      manufacturer, data);
        return;
    }
    char data[27];
    // Without a timestamp everything after the type byte is data: bytes 3 to 15, 13 in all, hence
    // 27 characters.
    HexRun(record + 3, 13, data);
    std::snprintf(out, size, "%4x | OEM record %02x | %s", id, type, data);
}

const char* WatchdogTimerUseText(uint8_t use) {
    static constexpr Named kUses[] = {
        {1, "BIOS FRB2"}, {2, "BIOS/POST"}, {3, "OS Load"}, {4, "SMS/OS"}, {5, "OEM"}};
    return Lookup(kUses, use, "Reserved");
}

const char* WatchdogActionText(uint8_t action) {
    static constexpr Named kActions[] = {
        {0, "No action"}, {1, "Hard Reset"}, {2, "Power Down"}, {3, "Power Cycle"}};
    return Lookup(kActions, action, "Reserved");
}

} // namespace tqvtool
