// tqvexa log-event and firmware-log: event records into the machine's log, and the firmware
// event log read back through the base module.
#include "tools/commands.h"
#include "tools/json_report.h"
#include "tools/progress.h"
#include "tools/smbios_client.h"
#include "tools/time_text.h"

#include <cstring>

namespace tqvtool {
namespace {

// Writes event records into the machine's log and lists or clears the firmware's own log.
// RunLogEvent builds a LogEventRecord from the arguments, in a fixed-length or variable-length
// layout, and hands it to ZYRLogEvent. RunFirmwareLog first queries the log, and only if the
// firmware keeps one does it clear it or pass the query's counts to List. List puts the JSON array
// around ListEntries, which reads the entries one by one and shows each through PrintEntry.
constexpr uint8_t kVariableMax = 24;
constexpr uint8_t kFixedLength = 21;

// The first byte decides: 0x81 marks a fixed entry. Any other value, or an entry with no bytes,
// counts as variable.
const char* EntryKind(const FirmwareLogRead& e) {
    return e.length > 0 && e.entry[0] == 0x81 ? "fixed" : "variable";
}

// The event is the second byte; an entry too short to hold one yields 0.
uint8_t EntryEvent(const FirmwareLogRead& e) {
    return e.length > 1 ? e.entry[1] : 0u;
}

void WriteEntry(JsonWriter& w, const FirmwareLogRead& e) {
    w.BeginObject();
    w.Member("id", e.recordId);
    w.Member("timestamp", e.timestamp);
    TimeMember(w, "time", e.timestamp);
    w.Member("kind", EntryKind(e));
    w.Member("event", EntryEvent(e));
    // Data starts at byte 7. The length test keeps the subtraction from going below zero: 9 bytes
    // give 2 data bytes, 7 or fewer give none.
    w.Bytes("data", e.entry + 7, e.length > 7 ? e.length - 7u : 0u);
    w.EndObject();
}

void PrintEntry(const Session& s, const FirmwareLogRead& e) {
    if (s.json != nullptr) {
        WriteEntry(*s.json, e);
        return;
    }
    char date[11];
    char time[11];
    FormatTimestamp(e.timestamp, date, time);
    Print(s.out, "%5u | %s | %s | %-8s | 0x%02x  |", static_cast<unsigned>(e.recordId), date, time,
          EntryKind(e), EntryEvent(e));
    for (uint8_t i = 7; i < e.length; ++i) {
        Print(s.out, " %02x", e.entry[i]);
    }
    PrintText(s.out, "\n");
}

// Declared ahead because List, which wraps it, comes first.
int ListEntries(const Session& s, const FirmwareLogInfo& info);

int List(const Session& s, const FirmwareLogInfo& info) {
    if (s.json == nullptr) {
        return ListEntries(s, info);
    }
    s.json->Member("operation", "list");
    s.json->Member("capacity", info.capacity);
    s.json->Key("entries");
    s.json->BeginArray();
    // ListEntries has several ways out; calling it between BeginArray and EndArray closes the
    // array on each of them, failures included.
    const int exitCode = ListEntries(s, info);
    s.json->EndArray();
    return exitCode;
}

int ListEntries(const Session& s, const FirmwareLogInfo& info) {
    // With JSON an empty log skips this message and ends up as an empty array.
    if (info.entries == 0 && s.json == nullptr) {
        PrintText(s.out, "Firmware event log is empty.\n");
        return kExitOk;
    }
    if (s.json == nullptr) {
        Print(s.out, "Firmware event log: %u of %u entries\n", info.entries, info.capacity);
        PrintText(s.out, "   ID | Date       | Time     | Kind     | Event | Data\n");
    }
    ProgressLine progress(StandardErrorSink(), SystemClock(), ProgressWanted(s.json != nullptr),
                          "reading the firmware event log");
    for (uint32_t i = 0; i < info.entries; ++i) {
        FirmwareLogRead entry = {};
        // Entries are read by position, from 0 to info.entries - 1, not by the record id they
        // carry.
        if (!ReadFirmwareLog(s.handle, i, &entry)) {
            // The progress line is taken away before the error is reported, so the two do not mix
            // on the terminal.
            progress.Clear();
            return Fail(s, "firmware log entry %u could not be read", static_cast<unsigned>(i));
        }
        PrintEntry(s, entry);
        progress.Update(i + 1, info.entries, "entries");
    }
    return kExitOk;
}

} // namespace

int RunLogEvent(Session& s, int argc, char** argv) {
    // Starts zeroed, which makes recordType 0, the variable-length kind, the default and leaves
    // unused data bytes at 0.
    LogEventRecord record = {};
    int first = 0;
    if (argc > 0 && std::strcmp(argv[0], "--fixed") == 0) {
        record.recordType = 1;
        first = 1;
    }
    uint64_t event = 0;
    if (argc - first < 1) {
        return UsageError(s, "log-event", "expected EVENT and up to %u data bytes", kVariableMax);
    }
    if (!ArgNumber(argv[first], 0xFF, &event)) {
        return UsageError(s, "log-event", "bad event '%s': expected 0 to 0xff", argv[first]);
    }
    record.eventByte = static_cast<uint8_t>(event);
    // What remains after the option and the event: "--fixed 0x10 1 2" has argc 4 and first 1, so
    // count is 2.
    const int count = argc - first - 1;
    const int limit = record.recordType == 1 ? kFixedLength : kVariableMax;
    // Checked before the copy loop, so no more than 21 or 24 bytes are stored.
    if (count > limit) {
        return UsageError(s, "log-event", "at most %d data bytes in a %s record (%d given)", limit,
                          record.recordType == 1 ? "fixed-length" : "variable-length", count);
    }
    // A fixed-length record has no length byte: its data starts where the length would be.
    uint8_t* data = record.recordType == 1 ? record.data : record.data + 1;
    for (int i = 0; i < count; ++i) {
        uint64_t byte = 0;
        if (!ArgNumber(argv[first + 1 + i], 0xFF, &byte)) {
            return UsageError(s, "log-event", "bad data byte '%s': expected 0 to 0xff",
                              argv[first + 1 + i]);
        }
        data[i] = static_cast<uint8_t>(byte);
    }
    if (s.checkOnly) {
        return kExitOk;
    }
    if (record.recordType == 0) {
        // In a variable-length record data[0] holds the count and the bytes follow: arguments 1
        // and 2 give 2, 1, 2. The copy loop started at data + 1 to leave this place free.
        record.data[0] = static_cast<uint8_t>(count);
    }
    if (Watched([&] { return ZYRLogEvent(s.handle, &record); }) != 1) {
        // The family is looked at only after a failed call, to give the more exact reason.
        if (s.family == TQVEXA_FAMILY_NONE) {
            return Fail(s, "this machine has no event log (hardware family: none)");
        }
        return Fail(s, "the event was not logged");
    }
    const char* kind = record.recordType == 1 ? "fixed-length" : "variable-length";
    // A fixed-length record is reported with all 21 bytes, including the zeros behind those given;
    // a variable-length one with just its count.
    const int length = record.recordType == 1 ? kFixedLength : count;
    if (s.json != nullptr) {
        s.json->Member("event", record.eventByte);
        s.json->Member("record", kind);
        s.json->Bytes("data", data, static_cast<size_t>(length));
    } else {
        Print(s.out, "Event 0x%02x logged (%s, %d data bytes).\n", record.eventByte, kind, length);
    }
    return kExitOk;
}

int RunFirmwareLog(Session& s, int argc, char** argv) {
    // Without an argument the log is listed.
    const char* verb = argc > 0 ? argv[0] : "list";
    if (argc > 1 || (std::strcmp(verb, "list") != 0 && std::strcmp(verb, "clear") != 0)) {
        return UsageError(s, "firmware-log", "expected list or clear");
    }
    if (s.checkOnly) {
        return kExitOk;
    }
    FirmwareLogInfo info = {};
    // Both verbs depend on this query: it tells a log that cannot be read from firmware that keeps
    // none, before anything is cleared.
    if (!QueryFirmwareLog(s.handle, &info)) {
        return Fail(s, "the firmware log cannot be read");
    }
    if (!info.available) {
        return Fail(s, "this machine's firmware keeps no event log");
    }
    if (std::strcmp(verb, "clear") == 0) {
        if (!ClearFirmwareLog(s.handle)) {
            return Fail(s, "the firmware log could not be cleared");
        }
        if (s.json != nullptr) {
            s.json->Member("operation", "clear");
        } else {
            PrintText(s.out, "Firmware event log cleared.\n");
        }
        return kExitOk;
    }
    return List(s, info);
}

} // namespace tqvtool
