// tqvexa sel: the System Event Log of the IPMI controller, read and written with IPMI requests.
#include "refmodules/emu/ipmi_codes.h"
#include "tools/commands_win32.h"
#include "tools/ipmi_text.h"
#include "tools/progress.h"
#include "tools/time_text.h"

#include <cstring>

namespace tqvtool {
namespace {

// Reads, extends and erases the controller's event log by sending IPMI storage requests and
// picking fields out of the raw reply bytes by offset. RunSel checks the hardware family and the
// verb, then hands over to one function per operation. The list follows the chain of record ids
// that the replies give, and a clear needs a reservation first. Under checkOnly the arguments are
// checked and no request is sent.
constexpr uint8_t kStorage = tqvemu::kNetFnStorage;
constexpr uint8_t kGetSelInfo = tqvemu::kCmdGetSelInfo;
constexpr uint8_t kReserveSel = tqvemu::kCmdReserveSel;
constexpr uint8_t kGetSelEntry = tqvemu::kCmdGetSelEntry;
constexpr uint8_t kAddSelEntry = tqvemu::kCmdAddSelEntry;
constexpr uint8_t kClearSel = tqvemu::kCmdClearSel;
constexpr uint8_t kSystemSoftware = 0x41; // generator id of system management software

uint32_t Dword(const uint8_t* p) {
    return tqvemu::Load<uint32_t>(p);
}
uint16_t Word(const uint8_t* p) {
    return tqvemu::Load<uint16_t>(p);
}

void PrintTime(const Session& s, const char* label, uint32_t timestamp) {
    if (timestamp == kNoTimestamp || timestamp == 0) {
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
    if (!IpmiOrFail(s, kStorage, kGetSelInfo, nullptr, 0, &reply, &exitCode) || reply.length < 14) {
        // An exit code other than kExitOk comes from the failed request; kExitOk here means that
        // the reply was shorter than the 14 bytes read below.
        return exitCode != kExitOk ? exitCode : Fail(s, "short Get SEL Info response");
    }
    const unsigned entries = Word(reply.data + 1);
    const unsigned free = Word(reply.data + 3);
    // An entry takes 16 bytes, so 100 entries with 2400 bytes free make 1600 + 2400 = 4000 bytes,
    // and 1600 * 100 / 4000 gives 40 percent.
    const unsigned total = entries * 16 + free;
    PrintText(s.out, "SEL Information\n");
    // The major version is in the low four bits and the minor in the high four: 0x51 prints as
    // 1.5.
    Print(s.out, "%-17s: %x.%x (v1.5, v2 compliant)\n", "Version", reply.data[0] & 0x0Fu,
          reply.data[0] >> 4);
    Print(s.out, "%-17s: %u\n", "Entries", entries);
    Print(s.out, "%-17s: %u bytes\n", "Free Space", free);
    Print(s.out, "%-17s: %u%%\n", "Percent Used", total != 0 ? entries * 16 * 100 / total : 0);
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
        // The caller must pass *exitCode as kExitOk: any other value is taken for a request
        // failure, and a short reply would then get no message.
        if (*exitCode == kExitOk) {
            *exitCode = Fail(s, "short Get SEL Info response");
        }
        return false;
    }
    *entries = Word(info.data + 1);
    return true;
}

int List(const Session& s) {
    int exitCode = kExitOk;
    unsigned entries = 0;
    if (!SelEntryCount(s, &entries, &exitCode)) {
        return exitCode;
    }
    // Record id 0x0000 asks for the first record, and 0xFFFF as the next id marks the end of the
    // chain.
    uint16_t id = 0x0000;
    unsigned listed = 0;
    ProgressLine progress(StandardErrorSink(), SystemClock(), ProgressWanted(), "reading the SEL");
    // No more steps than the SEL has entries: a controller whose next ids run in a circle must
    // not keep the tool listing. Events may be added while the list is read, so the count is asked
    // again when the walk reaches it, and only a chain longer than the SEL's count now is refused.
    while (id != 0xFFFF) {
        // While nothing is listed the count is not looked at, so an empty SEL still gets its first
        // request and is reported below. With 3 entries the check runs before the fourth request,
        // which goes out only if the new count is 4 or more.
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
        const uint8_t request[6] = {0, 0,   static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                    0, 0xFF};
        IpmiReply reply = {};
        if (!SendIpmi(s.handle, kStorage, kGetSelEntry, request, sizeof request, false, &reply)) {
            progress.Clear();
            return Fail(s, "the SEL could not be read");
        }
        // Only the first request can find the SEL empty; the same code later in the walk falls
        // through to the error below.
        if (reply.completionCode == 0xCB && listed == 0) {
            PrintText(s.out, "SEL has no entries\n");
            return kExitOk;
        }
        if (reply.completionCode != 0) {
            progress.Clear();
            return IpmiFailure(s, kStorage, kGetSelEntry, reply.completionCode);
        }
        if (reply.length < 18) {
            progress.Clear();
            return Fail(s, "short Get SEL Entry response");
        }
        char line[160];
        FormatSelRecord(reply.data + 2, line, sizeof line);
        Print(s.out, "%s\n", line);
        ++listed;
        progress.Update(static_cast<uint32_t>(listed), 0, "entries");
        id = Word(reply.data);
    }
    return kExitOk;
}

int Add(Session& s, int argc, char** argv) {
    uint64_t values[3] = {};
    bool deassert = false;
    int positional = 0;
    for (int i = 0; i < argc; ++i) {
        // The option may stand anywhere among the three numbers. The test for a fourth number
        // comes before the parsing, since values has no slot for it. The third number, the offset,
        // may be at most 0x0F, the two before it 0xFF.
        if (std::strcmp(argv[i], "--deassert") == 0) {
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
    if (s.checkOnly) {
        return kExitOk;
    }
    // The record id in bytes 0 and 1 and the time in bytes 3 to 6 stay zero; the controller fills
    // them in when it stores the entry.
    uint8_t record[16] = {};
    record[2] = 0x02; // system event record
    record[7] = kSystemSoftware;
    record[9] = 0x04;
    record[10] = static_cast<uint8_t>(values[0]);
    record[11] = static_cast<uint8_t>(values[1]);
    // Bit 7 carries the direction of the event: 0x6F for an assertion, 0xEF with --deassert.
    record[12] = static_cast<uint8_t>(0x6F | (deassert ? 0x80 : 0x00));
    record[13] = static_cast<uint8_t>(values[2]);
    record[14] = 0xFF;
    record[15] = 0xFF;
    IpmiReply reply = {};
    int exitCode = kExitOk;
    if (!IpmiOrFail(s, kStorage, kAddSelEntry, record, sizeof record, &reply, &exitCode)) {
        return exitCode;
    }
    Print(s.out, "Added SEL entry 0x%04x.\n", reply.length >= 2 ? Word(reply.data) : 0u);
    return kExitOk;
}

int Clear(const Session& s) {
    IpmiReply reply = {};
    int exitCode = kExitOk;
    if (!IpmiOrFail(s, kStorage, kReserveSel, nullptr, 0, &reply, &exitCode)) {
        return exitCode;
    }
    if (reply.length < 2) {
        return Fail(s, "short Reserve SEL response");
    }
    // The reservation id just received goes back unchanged; the controller refuses a clear whose
    // reservation is no longer valid.
    const uint8_t request[6] = {reply.data[0], reply.data[1], 'C', 'L', 'R', 0xAA};
    if (!IpmiOrFail(s, kStorage, kClearSel, request, sizeof request, &reply, &exitCode)) {
        return exitCode;
    }
    PrintText(s.out, "SEL cleared.\n");
    return kExitOk;
}

} // namespace

int RunSel(Session& s, int argc, char** argv) {
    if (argc == 0) {
        return UsageError(s, "sel", "expected list, info, add or clear");
    }
    // The family is not tested under checkOnly, so arguments can be checked on any machine.
    if (!s.checkOnly && s.family != TQVEXA_FAMILY_IPM) {
        return Fail(s,
                    "this machine has no System Event Log: its hardware family is %s "
                    "(see 'tqvexa firmware-log')",
                    FamilyName(s.family));
    }
    const char* verb = argv[0];
    // add is the one operation with arguments, so it leaves before the test that refuses them.
    if (std::strcmp(verb, "add") == 0) {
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
    // Only clear can be left here, as the verb was checked against the known ones above; a verb
    // added there without a branch of its own would erase the log.
    return Clear(s);
}

} // namespace tqvtool
