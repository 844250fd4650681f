/*
 * Carries out requests on caller-supplied records against the loaded Controller. A request checks
 * its record and arguments first, then reads or edits c->state, sets changed after an edit, and
 * answers done or refused. Descriptive text comes from the SMBIOS table through TableString, while
 * timer work goes to the watchdog functions, whose completion code travels back in the record. An
 * event record is turned into one entry that serves both the firmware log and the SEL. Time is
 * taken from c->nowMs throughout, so a request sees a single moment.
 */
#include "refmodules/emu/host_services.h"
#include "refmodules/emu/firmware_log.h"
#include "refmodules/emu/sel.h"
#include "refmodules/emu/text_values.h"
#include "refmodules/emu/watchdog.h"

#include <cstdio>
#include <cstring>

namespace tqvemu {
namespace {

constexpr uint8_t kOemTimestamped = 0xC0;
constexpr uint32_t kMaxHeartBeatSeconds = 86400;

// String field at offset of the first structure of a type, or "" when there is none.
const char* TableString(const Controller& c, uint8_t type, size_t offset) {
    SmbiosStructure s = {};
    uint8_t number = 0;
    // A missing table, structure, field or string ends in "" alike, so callers can copy the result
    // without a null test.
    if (c.table == nullptr || !SmbiosFindStructure(*c.table, type, 0, &s) ||
        !StructureField(s, offset, &number)) {
        return "";
    }
    const char* text = SmbiosString(s, number);
    return text != nullptr ? text : "";
}

// Takes the size from the array's type, so the limit cannot disagree with the destination; a plain
// pointer does not compile here.
template <size_t N> void CopyField(char (&out)[N], const char* text) {
    CopyTruncated(text, out, N);
}

void SystemUuid(const Controller& c, char* out) {
    SmbiosStructure s = {};
    uint8_t bytes[16];
    // Emptied first, so that the early return below leaves an empty string and not old caller
    // data.
    out[0] = '\0';
    if (c.table == nullptr || !SmbiosFindStructure(*c.table, 1, 0, &s) ||
        !StructureBytes(s, 8, bytes, sizeof bytes) || !SmbiosUuidPresent(bytes)) {
        return;
    }
    // The table decides the byte order of the leading UUID fields, so the same 16 bytes can give
    // different texts.
    SmbiosUuidText(bytes, SmbiosUuidFieldsLittleEndian(*c.table), out);
}

// Reads the timer as it stands after the operation. ServeWatchdog calls this for a refused
// operation too, so the caller gets the current timer along with the code that says why.
void FillWatchdog(const Controller& c, uint8_t completionCode, TQVWatchdog* record) {
    const WatchdogState& w = c.state->watchdog;
    record->initialCountdown = w.initialCountdown;
    record->presentCountdown = WatchdogPresentCountdown(w, c.nowMs);
    record->action = WatchdogAction(w);
    record->pretimeout = w.pretimeout;
    record->running = w.running;
    record->initialized = w.initialized;
    record->timerUse = WatchdogUse(w);
    record->expirationFlags = w.expirationFlags;
    record->completionCode = completionCode;
    record->lastExpiryAction = w.lastExpiryAction;
    record->expiries = w.expiries;
}

// Configures the timer for the operating system's use and starts it.
uint8_t SetAndStart(Controller* c, const TQVWatchdog& record) {
    if (record.initialCountdown == 0 || record.action > TQVM_WATCHDOG_POWER_CYCLE) {
        return kCcInvalidField;
    }
    // Same order as the IPMI Set Watchdog Timer bytes. The checked action fills the whole actions
    // byte, so no pre-timeout interrupt is asked for, and the 0 clears no expiration flags.
    const WatchdogSettings settings = {kTimerUseSmsOs, record.action, record.pretimeout, 0,
                                       record.initialCountdown};
    const uint8_t cc = WatchdogSet(&c->state->watchdog, settings, c->nowMs);
    // In IPMI, setting the timer only loads it and the reset starts the countdown. A failed set
    // returns its own code and never reaches the reset.
    return cc != kCcOk ? cc : WatchdogReset(&c->state->watchdog, c->nowMs);
}

uint8_t WatchdogOperation(Controller* c, uint32_t operation, const TQVWatchdog& record) {
    switch (operation) {
    case TQVM_WATCHDOG_SET:
        return SetAndStart(c, record);
    case TQVM_WATCHDOG_RESET:
        return WatchdogReset(&c->state->watchdog, c->nowMs);
    case TQVM_WATCHDOG_STOP:
        WatchdogStop(&c->state->watchdog, c->nowMs);
        return kCcOk;
    // Reading needs no work here, since FillWatchdog copies the timer out afterwards.
    default:
        return kCcOk;
    }
}

// Counts whole intervals since the last beat by integer division: with an interval of 10 s and a
// beat 35 s ago it gives 3. Exactly 10 s already counts as 1. With the heart-beat off, no beat
// yet, or a clock set back, it gives 0.
uint32_t IntervalsMissed(const HeartBeatState& h, int64_t nowMs) {
    if (h.intervalSeconds == 0 || h.lastBeatMs == 0 || nowMs <= h.lastBeatMs) {
        return 0;
    }
    return static_cast<uint32_t>((nowMs - h.lastBeatMs) / (h.intervalSeconds * 1000ll));
}

// 0xFFFFFFFF before the first beat; a clock set back since the beat counts as no time passed.
uint32_t SecondsSinceBeat(const HeartBeatState& h, int64_t nowMs) {
    if (h.lastBeatMs == 0) {
        return 0xFFFFFFFFu;
    }
    return nowMs <= h.lastBeatMs ? 0 : static_cast<uint32_t>((nowMs - h.lastBeatMs) / 1000);
}

// Builds an OEM SEL record: the manufacturer id low byte first in bytes 7 to 9, then six bytes of
// event data. The id and timestamp bytes stay zero here, and the time goes to SelAdd as an
// argument. The entry must come from FirmwareLogEntryFromRecord, because its length byte is
// trusted to be at least 7.
void AddOemSelRecord(Controller* c, const LogEventRecord& record, const uint8_t* entry) {
    uint8_t sel[kSelRecordBytes] = {};
    sel[2] = kOemTimestamped;
    const uint32_t manufacturer = c->machine->manufacturerId;
    sel[7] = static_cast<uint8_t>(manufacturer);
    sel[8] = static_cast<uint8_t>(manufacturer >> 8);
    sel[9] = static_cast<uint8_t>(manufacturer >> 16);
    sel[10] = record.eventByte;
    sel[11] = record.recordType;
    // A fixed entry gives 28 - 7 = 21.
    const uint8_t dataLength = static_cast<uint8_t>(entry[2] - kEntryHeaderBytes);
    sel[12] = dataLength;
    // Only three bytes are left in the record. Byte 12 keeps the full length, so a reader can tell
    // that the data was cut.
    std::memcpy(sel + 13, entry + kEntryHeaderBytes, dataLength < 3 ? dataLength : 3);
    uint16_t id = 0;
    SelAdd(c->state, sel, IpmiTimestamp(c->nowMs), &id);
}

} // namespace

uint16_t ServeDriverVersion(const Controller& c, TQVDriverVersion* record) {
    // Usable reads record->size, so the caller must fill that in before the call.
    if (!Usable(record)) {
        return TQVM_REFUSED;
    }
    const uint16_t* v = c.machine->driverVersion;
    record->major = v[0];
    record->minor = v[1];
    record->revision = v[2];
    record->build = v[3];
    std::snprintf(record->text, sizeof record->text, "%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
    return TQVM_DONE;
}

uint16_t ServeBiosVersion(const Controller& c, uint8_t answeredBy, TQVBiosVersion* record) {
    if (!Usable(record)) {
        return TQVM_REFUSED;
    }
    CopyField(record->vendor, TableString(c, 0, 0x04));
    CopyField(record->version, TableString(c, 0, 0x05));
    CopyField(record->releaseDate, TableString(c, 0, 0x08));
    SmbiosStructure bios = {};
    // 0xFF is the SMBIOS value for a release that is not given; it stays when there is no table or
    // no type 0 structure.
    uint8_t release[2] = {0xFF, 0xFF};
    if (c.table != nullptr && SmbiosFindStructure(*c.table, 0, 0, &bios)) {
        StructureField(bios, 0x14, &release[0]);
        StructureField(bios, 0x15, &release[1]);
    }
    record->releaseMajor = release[0];
    record->releaseMinor = release[1];
    // The controller's firmware version is reported for kAnsweredByIpm alone; other answerers give
    // 0.0.
    const bool controller = answeredBy == kAnsweredByIpm;
    record->controllerMajor = controller ? c.machine->firmware[0] : 0;
    record->controllerMinor = controller ? c.machine->firmware[1] : 0;
    record->answeredBy = answeredBy;
    return TQVM_DONE;
}

uint16_t ServeHostInfoEx(const Controller& c, uint8_t* systemId, uint16_t* extendedId,
                         uint32_t* hostValue) {
    // All three are tested before the first write, so a refusal leaves the caller's values
    // untouched.
    if (systemId == nullptr || extendedId == nullptr || hostValue == nullptr) {
        return TQVM_REFUSED;
    }
    *systemId = c.machine->systemId;
    *extendedId = c.machine->extendedId;
    *hostValue = c.machine->hostValue;
    return TQVM_DONE;
}

uint16_t ServeHostInfo(const Controller& c, TQVHostInfo* record) {
    if (!Usable(record)) {
        return TQVM_REFUSED;
    }
    const MachineDescription& m = *c.machine;
    record->systemId = m.systemId;
    record->extendedId = m.extendedId;
    record->hostValue = m.hostValue;
    CopyField(record->machineName, m.name);
    CopyField(record->manufacturer, TableString(c, 1, 0x04));
    CopyField(record->productName, TableString(c, 1, 0x05));
    CopyField(record->version, TableString(c, 1, 0x06));
    CopyField(record->serialNumber, TableString(c, 1, 0x07));
    SystemUuid(c, record->uuid);
    CopyField(record->skuNumber, TableString(c, 1, 0x19));
    CopyField(record->family, TableString(c, 1, 0x1A));
    const char* tag = c.state->assetTag;
    // A tag set through ServeAssetTag wins over the chassis tag in the SMBIOS table (type 3);
    // clearing it brings the table's tag back.
    CopyField(record->assetTag, tag[0] != '\0' ? tag : TableString(c, 3, 0x08));
    return TQVM_DONE;
}

uint16_t ServeAssetTag(Controller* c, uint32_t operation, TQVAssetTag* record) {
    if (!Usable(record)) {
        return TQVM_REFUSED;
    }
    char* tag = c->state->assetTag;
    switch (operation) {
    case TQVM_TAG_GET:
        // Gives only the tag stored in the state, empty when none is set, without the fallback to
        // the table that ServeHostInfo has.
        CopyField(record->tag, tag);
        return TQVM_DONE;
    case TQVM_TAG_SET: {
        // Checked on a copy: a refused tag leaves the one set before in place.
        char checked[kTextBytes];
        // strnlen reaching the full array size means there is no terminator, so the test must come
        // before CopyPrintable, which is given no source length.
        if (strnlen(record->tag, sizeof record->tag) == sizeof record->tag ||
            !CopyPrintable(record->tag, checked, sizeof checked)) {
            return TQVM_REFUSED;
        }
        std::memcpy(tag, checked, sizeof checked);
        c->changed = true;
        return TQVM_DONE;
    }
    case TQVM_TAG_CLEAR:
        tag[0] = '\0';
        c->changed = true;
        return TQVM_DONE;
    default:
        return TQVM_REFUSED;
    }
}

uint16_t ServeShutdownRequest(Controller* c, uint32_t action, uint32_t delaySeconds) {
    if (action > TQVM_SHUTDOWN_POWER_OFF) {
        return TQVM_REFUSED;
    }
    // The request is only recorded: the chassis state is not touched and no delay is run. A later
    // request replaces the action, delay and time, while the count keeps rising.
    ShutdownRecord* s = &c->state->shutdown;
    ++s->requests;
    s->action = action;
    s->delaySeconds = delaySeconds;
    s->requestedMs = c->nowMs;
    c->changed = true;
    return TQVM_DONE;
}

uint16_t ServeHostControl(Controller* c, uint32_t operation, TQVHostControl* record) {
    if (operation == TQVM_HOST_STATUS && !Usable(record)) {
        return TQVM_REFUSED;
    }
    // The range test must precede the cast: 0x101 would otherwise shrink to 1 and carry out
    // another operation.
    if (operation != TQVM_HOST_STATUS &&
        (operation > 0xFF || !ChassisApply(c, static_cast<uint8_t>(operation)))) {
        return TQVM_REFUSED;
    }
    // Filled after the operation, so it shows the new state. For a control operation the record is
    // optional: null or too small a record skips this step and the answer is still done.
    if (Usable(record)) {
        const ChassisState& chassis = c->state->chassis;
        record->powerOn = chassis.powerOn;
        record->lastControl = chassis.lastControl;
        record->controls = chassis.controls;
    }
    return TQVM_DONE;
}

uint16_t ServeWatchdog(Controller* c, uint32_t operation, TQVWatchdog* record) {
    if (!Usable(record) || operation > TQVM_WATCHDOG_STOP) {
        return TQVM_REFUSED;
    }
    const uint8_t cc = WatchdogOperation(c, operation, *record);
    // The old value is kept in the test because ControllerAdvance may already have set it for an
    // expiry; a read or a refused operation must not lose that.
    c->changed = c->changed || (operation != TQVM_WATCHDOG_GET && cc == kCcOk);
    FillWatchdog(*c, cc, record);
    return cc == kCcOk ? TQVM_DONE : TQVM_REFUSED;
}

uint16_t ServeHeartBeat(Controller* c, uint32_t operation, uint32_t value, TQVHeartBeat* record) {
    HeartBeatState* h = &c->state->heartbeat;
    switch (operation) {
    case TQVM_HEARTBEAT_QUERY:
        if (!Usable(record)) {
            return TQVM_REFUSED;
        }
        record->intervalSeconds = h->intervalSeconds;
        record->secondsSinceBeat = SecondsSinceBeat(*h, c->nowMs);
        // Intervals missed since the last beat are added to the answer but not stored, so repeated
        // queries do not count them twice.
        record->missed = h->missed + IntervalsMissed(*h, c->nowMs);
        return TQVM_DONE;
    case TQVM_HEARTBEAT_SET:
        if (value > kMaxHeartBeatSeconds) {
            return TQVM_REFUSED;
        }
        h->intervalSeconds = value;
        // Setting the interval counts as a beat, so time before it is never measured against the
        // new interval. A value of 0 turns the counting off, as IntervalsMissed then gives 0.
        h->lastBeatMs = c->nowMs;
        h->missed = 0;
        c->changed = true;
        return TQVM_DONE;
    case TQVM_HEARTBEAT_BEAT:
        // Must run before lastBeatMs moves, or the gap would be gone. A beat 35 s after the last
        // one, with a 10 s interval, adds 3 and drops the remaining 5 s.
        h->missed += IntervalsMissed(*h, c->nowMs);
        h->lastBeatMs = c->nowMs;
        c->changed = true;
        return TQVM_DONE;
    default:
        return TQVM_REFUSED;
    }
}

uint16_t ServeLogEvent(Controller* c, const LogEventRecord* record, bool withSel) {
    uint8_t entry[kLogEntryMax] = {};
    uint8_t length = 0;
    if (record == nullptr || !FirmwareLogEntryFromRecord(*record, entry, &length)) {
        return TQVM_REFUSED;
    }
    const bool firmwareLog = c->machine->firmwareLog != 0;
    // A machine without a firmware log can still take the event if the SEL is asked for; with
    // neither there is nowhere to put it.
    if (!firmwareLog && !withSel) {
        return TQVM_REFUSED;
    }
    if (firmwareLog) {
        FirmwareLogAppend(c->state, entry, length, IpmiTimestamp(c->nowMs));
    }
    if (withSel) {
        AddOemSelRecord(c, *record, entry);
    }
    c->changed = true;
    return TQVM_DONE;
}

uint16_t ServeFirmwareLogEntry(const Controller& c, uint32_t index, TQVFirmwareLogEntry* record) {
    // Index 0 is the oldest entry, so an index can mean another entry once a full log drops its
    // oldest; recordId stays with the entry.
    if (!Usable(record) || c.machine->firmwareLog == 0 || index >= c.state->logCount) {
        return TQVM_REFUSED;
    }
    const FirmwareLogRecord& stored = c.state->log[index];
    record->recordId = stored.recordId;
    record->timestamp = stored.timestamp;
    record->length = stored.length;
    // Entries vary in length; zeroing first keeps the caller's old bytes from showing after a
    // short one.
    std::memset(record->entry, 0, sizeof record->entry);
    std::memcpy(record->entry, stored.entry, stored.length);
    return TQVM_DONE;
}

uint16_t ServeFirmwareLogClear(Controller* c, uint32_t confirm) {
    // The exact constant is required, so a zero or stray argument does not empty the log.
    if (confirm != TQVM_CLEAR_CONFIRM || c->machine->firmwareLog == 0) {
        return TQVM_REFUSED;
    }
    FirmwareLogClear(c->state);
    c->changed = true;
    return TQVM_DONE;
}

} // namespace tqvemu
