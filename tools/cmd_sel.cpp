// tqvexa sel: the System Event Log of the IPMI controller, read and written with IPMI requests.
#include "refmodules/emu/ipmi_codes.h"
#include "tools/commands.h"
#include "tools/ipmi_text.h"
#include "tools/json_report.h"
#include "tools/progress.h"
#include "tools/time_text.h"

#include <cstdio>
#include <cstring>

namespace tqvtool {
namespace {

// Lists, describes, extends and clears the System Event Log by sending storage requests to the
// IPMI controller. RunSel checks the machine and the verb, then calls List, Info, Add or Clear.
// ListEntries follows the chain of record ids from one reply to the next and gives each 16-byte
// record to PrintSelRecord, which formats it as a line or as a JSON object. Clear needs a
// reservation from the controller before its own request. Where IpmiOrFail is used, a false result
// means the exit code is already set.
constexpr uint8_t kStorage = tqvemu::kNetFnStorage;
constexpr uint8_t kGetSelInfo = tqvemu::kCmdGetSelInfo;
constexpr uint8_t kReserveSel = tqvemu::kCmdReserveSel;
constexpr uint8_t kGetSelEntry = tqvemu::kCmdGetSelEntry;
constexpr uint8_t kAddSelEntry = tqvemu::kCmdAddSelEntry;
constexpr uint8_t kClearSel = tqvemu::kCmdClearSel;
constexpr uint8_t kSystemSoftware = 0x41; // generator id of system management software

// Reply and record fields sit at offsets such as 1, 3 and 5, so they are read through Load rather
// than through a cast pointer.
uint32_t Dword(const uint8_t* p) {
    return tqvemu::Load<uint32_t>(p);
}
uint16_t Word(const uint8_t* p) {
    return tqvemu::Load<uint16_t>(p);
}

// Two values stand for "no time": kNoTimestamp and 0.
bool TimeAvailable(uint32_t timestamp) {
    return timestamp != kNoTimestamp && timestamp != 0;
}

// "NAME_timestamp": seconds and "NAME_time": UTC, both null when the controller has none.
void WriteTime(JsonWriter& w, const char* name, uint32_t timestamp) {
    // Used for both names in turn; the longest built here, "last_delete_timestamp", takes 22 bytes
    // with its terminator.
    char key[40];
    std::snprintf(key, sizeof key, "%s_timestamp", name);
    const bool available = TimeAvailable(timestamp);
    if (available) {
        w.Member(key, timestamp);
    } else {
        w.NullMember(key);
    }
    std::snprintf(key, sizeof key, "%s_time", name);
    if (available) {
        TimeMember(w, key, timestamp);
    } else {
        w.NullMember(key);
    }
}

void PrintTime(const Session& s, const char* label, uint32_t timestamp) {
    if (!TimeAvailable(timestamp)) {
        Print(s.out, "%-17s: Not Available\n", label);
        return;
    }
    char date[11];
    char time[11];
    FormatTimestamp(timestamp, date, time);
    Print(s.out, "%-17s: %s %s\n", label, date, time);
}

int Info(const Session& s) {
    IpmiReply reply = {};
    int exitCode = kExitOk;
    // Two failures meet here. If the request failed, exitCode is already set and is returned; if
    // it worked but the reply is short, exitCode is still kExitOk and the message is made here.
    // Fourteen bytes are needed because byte 13 is the last one read.
    if (!IpmiOrFail(s, kStorage, kGetSelInfo, nullptr, 0, &reply, &exitCode) || reply.length < 14) {
        return exitCode != kExitOk ? exitCode : Fail(s, "short Get SEL Info response");
    }
    const unsigned entries = Word(reply.data + 1);
    const unsigned free = Word(reply.data + 3);
    // Each record takes 16 bytes, so the capacity is the used bytes plus the free ones.
    const unsigned total = entries * 16 + free;
    // Rounded down: 64 entries and 15360 free bytes are 1024 of 16384, shown as 6. The test avoids
    // a division by zero when both counts are 0, and even 65535 entries times 1600 fits in 32
    // bits.
    const unsigned percent = total != 0 ? entries * 16 * 100 / total : 0;
    if (s.json != nullptr) {
        JsonWriter& w = *s.json;
        w.Member("operation", "info");
        char version[8];
        // The major number is in the low four bits: 0x51 reads as "1.5".
        std::snprintf(version, sizeof version, "%x.%x", reply.data[0] & 0x0Fu, reply.data[0] >> 4);
        w.Member("version", version);
        w.Member("entries", entries);
        w.Member("free_bytes", free);
        w.Member("percent_used", percent);
        WriteTime(w, "last_add", Dword(reply.data + 5));
        WriteTime(w, "last_delete", Dword(reply.data + 9));
        // Byte 13 holds flags: bit 7 says that events were lost for lack of space, bit 1 that
        // Reserve SEL is supported.
        w.Member("overflow", (reply.data[13] & 0x80) != 0);
        w.Member("reserve_supported", (reply.data[13] & 0x02) != 0);
        return kExitOk;
    }
    PrintText(s.out, "SEL Information\n");
    Print(s.out, "%-17s: %x.%x (v1.5, v2 compliant)\n", "Version", reply.data[0] & 0x0Fu,
          reply.data[0] >> 4);
    Print(s.out, "%-17s: %u\n", "Entries", entries);
    Print(s.out, "%-17s: %u bytes\n", "Free Space", free);
    Print(s.out, "%-17s: %u%%\n", "Percent Used", percent);
    PrintTime(s, "Last Add Time", Dword(reply.data + 5));
    PrintTime(s, "Last Del Time", Dword(reply.data + 9));
    Print(s.out, "%-17s: %s\n", "Overflow", (reply.data[13] & 0x80) != 0 ? "true" : "false");
    Print(s.out, "%-17s: %s\n", "Supported Cmds", (reply.data[13] & 0x02) != 0 ? "'Reserve'" : "");
    return kExitOk;
}

// The SEL's entry count from Get SEL Info; false (with the exit code set) when it cannot be read.
bool SelEntryCount(const Session& s, unsigned* entries, int* exitCode) {
    IpmiReply info = {};
    if (!IpmiOrFail(s, kStorage, kGetSelInfo, nullptr, 0, &info, exitCode) || info.length < 3) {
        // Callers must pass *exitCode as kExitOk: that value, still in place, is how a short reply
        // is told from a request that failed and set its own code.
        if (*exitCode == kExitOk) {
            *exitCode = Fail(s, "short Get SEL Info response");
        }
        return false;
    }
    *entries = Word(info.data + 1);
    return true;
}

// One entry of "entries": the record's fields, its "sel list" line and its 16 bytes.
void WriteSelRecord(JsonWriter& w, const uint8_t* record) {
    const uint8_t type = record[2];
    const uint32_t timestamp = Dword(record + 3);
    w.BeginObject();
    w.Member("id", Word(record));
    w.Member("record_type", type);
    // Record types without a time get no time members at all, since those bytes hold other data.
    if (SelRecordHasTime(type)) {
        w.Member("timestamp", timestamp);
        // Values below the limit count seconds since the controller started, not a date, so the
        // number is kept but "time" is null.
        w.Member("pre_init", timestamp < kPreInitLimit);
        if (timestamp >= kPreInitLimit) {
            TimeMember(w, "time", timestamp);
        } else {
            w.NullMember("time");
        }
    }
    // Only system event records have the sensor fields; for other types the bytes from 7 on are
    // shown just in "text" and "raw".
    if (type == 0x02) {
        char event[64];
        SelEventText(record, event, sizeof event);
        w.Member("generator_id", Word(record + 7));
        w.Member("sensor_type", record[10]);
        w.Member("sensor_type_name", SelSensorTypeText(record[10]));
        w.Member("sensor_number", record[11]);
        // Byte 12 holds two things: the event type in the low seven bits and the direction in bit
        // 7. So 0x6F is type 0x6F asserted, and 0xEF is the same type deasserted.
        w.Member("event_type", static_cast<uint8_t>(record[12] & 0x7F));
        w.Member("event_offset", static_cast<uint8_t>(record[13] & 0x0F));
        w.Member("event", event);
        w.Member("asserted", (record[12] & 0x80) == 0);
    }
    char line[160];
    FormatSelRecord(record, line, sizeof line);
    w.Member("text", line);
    w.Bytes("raw", record, 16);
    w.EndObject();
}

// The record must point to 16 readable bytes; the caller has checked the reply's length.
void PrintSelRecord(const Session& s, const uint8_t* record) {
    if (s.json != nullptr) {
        WriteSelRecord(*s.json, record);
        return;
    }
    char line[160];
    FormatSelRecord(record, line, sizeof line);
    Print(s.out, "%s\n", line);
}

int ListEntries(const Session& s);

int List(const Session& s) {
    if (s.json != nullptr) {
        s.json->Member("operation", "list");
        s.json->Key("entries");
        s.json->BeginArray();
    }
    // Kept apart so that the array is closed after whichever return ListEntries takes.
    const int exitCode = ListEntries(s);
    if (s.json != nullptr) {
        s.json->EndArray();
    }
    return exitCode;
}

int ListEntries(const Session& s) {
    int exitCode = kExitOk;
    unsigned entries = 0;
    if (!SelEntryCount(s, &entries, &exitCode)) {
        return exitCode;
    }
    // In IPMI, id 0 asks for the first record, and 0xFFFF as the next id marks the end of the
    // chain.
    uint16_t id = 0x0000;
    unsigned listed = 0;
    ProgressLine progress(StandardErrorSink(), SystemClock(), ProgressWanted(s.json != nullptr),
                          "reading the SEL");
    // No more steps than the SEL has entries: a controller whose next ids run in a circle must
    // not keep the tool listing. Events may be added while the list is read, so the count is asked
    // again when the walk reaches it, and only a chain longer than the SEL's count now is refused.
    while (id != 0xFFFF) {
        // With 3 entries counted and 3 listed, an id other than 0xFFFF leads to a new count: 4
        // lets the walk go on, 3 ends it with an error. The first request is sent even for a count
        // of 0, which lets the controller itself report an empty log.
        if (listed != 0 && listed >= entries) {
            if (!SelEntryCount(s, &entries, &exitCode)) {
                progress.Clear();
                return exitCode;
            }
            if (listed >= entries) {
                progress.Clear();
                return Fail(s, "the SEL's record chain is longer than its %u entries", entries);
            }
        }
        // Reservation id 0, the record id with its low byte first, offset 0, and 0xFF to ask for
        // the whole record.
        const uint8_t request[6] = {0, 0,   static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                    0, 0xFF};
        IpmiReply reply = {};
        if (!SendIpmi(s.handle, kStorage, kGetSelEntry, request, sizeof request, false, &reply)) {
            progress.Clear();
            return Fail(s, "the SEL could not be read");
        }
        // 0xCB means the record was not found. On the first request that is an empty log and a
        // success; later in the walk it falls through to the failure below.
        if (reply.completionCode == 0xCB && listed == 0) {
            if (s.json == nullptr) {
                PrintText(s.out, "SEL has no entries\n");
            }
            return kExitOk;
        }
        if (reply.completionCode != 0) {
            progress.Clear();
            return IpmiFailure(s, kStorage, kGetSelEntry, reply.completionCode);
        }
        // Two bytes for the next id and sixteen for the record.
        if (reply.length < 18) {
            progress.Clear();
            return Fail(s, "short Get SEL Entry response");
        }
        PrintSelRecord(s, reply.data + 2);
        ++listed;
        progress.Update(static_cast<uint32_t>(listed), 0, "entries");
        // The reply's first two bytes name the next record, so the list comes in the controller's
        // order.
        id = Word(reply.data);
    }
    return kExitOk;
}

int Add(Session& s, int argc, char** argv) {
    uint64_t values[3] = {};
    bool deassert = false;
    int positional = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--deassert") == 0) {
            // The count is tested first, so a fourth number is refused before values[3] could be
            // touched. The third number, the offset, is limited to 0x0F because it must fit in
            // four bits.
            deassert = true;
        } else if (positional == 3 ||
                   !ArgNumber(argv[i], positional == 2 ? 0x0F : 0xFF, &values[positional])) {
            return UsageError(s, "sel", "bad argument '%s'", argv[i]);
        } else {
            ++positional;
        }
    }
    if (positional != 3) {
        return UsageError(s, "sel", "'sel add' needs SENSOR_TYPE SENSOR_NUMBER OFFSET");
    }
    // All arguments have been checked by now, and nothing has been sent.
    if (s.checkOnly) {
        return kExitOk;
    }
    // The record id and the timestamp, bytes 0 to 1 and 3 to 6, stay zero: the controller assigns
    // them when it stores the record.
    uint8_t record[16] = {};
    record[2] = 0x02; // system event record
    record[7] = kSystemSoftware;
    record[9] = 0x04;
    record[10] = static_cast<uint8_t>(values[0]);
    record[11] = static_cast<uint8_t>(values[1]);
    // 0x6F is the sensor-specific event type; setting bit 7 for a deassertion makes it 0xEF, the
    // form WriteSelRecord takes apart.
    record[12] = static_cast<uint8_t>(0x6F | (deassert ? 0x80 : 0x00));
    record[13] = static_cast<uint8_t>(values[2]);
    record[14] = 0xFF;
    record[15] = 0xFF;
    IpmiReply reply = {};
    int exitCode = kExitOk;
    if (!IpmiOrFail(s, kStorage, kAddSelEntry, record, sizeof record, &reply, &exitCode)) {
        return exitCode;
    }
    const unsigned id = reply.length >= 2 ? Word(reply.data) : 0u;
    if (s.json != nullptr) {
        s.json->Member("operation", "add");
        s.json->Member("record_id", id);
    } else {
        Print(s.out, "Added SEL entry 0x%04x.\n", id);
    }
    return kExitOk;
}

int Clear(const Session& s) {
    IpmiReply reply = {};
    int exitCode = kExitOk;
    // The reservation must come first, as its id goes into the clear request. The controller
    // cancels it when the log changes in between, and then refuses the clear.
    if (!IpmiOrFail(s, kStorage, kReserveSel, nullptr, 0, &reply, &exitCode)) {
        return exitCode;
    }
    if (reply.length < 2) {
        return Fail(s, "short Reserve SEL response");
    }
    // The id is copied here before reply is used again for the second request. 'C', 'L', 'R' is
    // the confirmation IPMI demands, and 0xAA asks for the erase to start.
    const uint8_t request[6] = {reply.data[0], reply.data[1], 'C', 'L', 'R', 0xAA};
    if (!IpmiOrFail(s, kStorage, kClearSel, request, sizeof request, &reply, &exitCode)) {
        return exitCode;
    }
    if (s.json != nullptr) {
        s.json->Member("operation", "clear");
    } else {
        PrintText(s.out, "SEL cleared.\n");
    }
    return kExitOk;
}

} // namespace

int RunSel(Session& s, int argc, char** argv) {
    if (argc == 0) {
        return UsageError(s, "sel", "expected list, info, add or clear");
    }
    // Skipped in check-only mode, so arguments can be checked on any machine. Otherwise it comes
    // before the verb test, and a machine without a SEL says so whatever the verb.
    if (!s.checkOnly && s.family != TQVEXA_FAMILY_IPM) {
        return Fail(s,
                    "this machine has no System Event Log: its hardware family is %s "
                    "(see 'tqvexa firmware-log')",
                    FamilyName(s.family));
    }
    const char* verb = argv[0];
    if (std::strcmp(verb, "add") == 0) {
        // Handled ahead of the argument count test below because it is the one verb with
        // arguments; it does its own check-only return.
        return Add(s, argc - 1, argv + 1);
    }
    const bool known = std::strcmp(verb, "list") == 0 || std::strcmp(verb, "info") == 0 ||
                       std::strcmp(verb, "clear") == 0;
    if (!known) {
        return UsageError(s, "sel", "unknown sel operation '%s'", verb);
    }
    if (argc != 1) {
        return UsageError(s, "sel", "unexpected argument '%s'", argv[1]);
    }
    if (s.checkOnly) {
        return kExitOk;
    }
    if (std::strcmp(verb, "list") == 0) {
        return List(s);
    }
    if (std::strcmp(verb, "info") == 0) {
        return Info(s);
    }
    // The known test leaves only "clear" at this point. A new verb added there needs its own
    // branch above, or it would erase the log.
    return Clear(s);
}

} // namespace tqvtool
