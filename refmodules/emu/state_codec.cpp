#include "refmodules/emu/state_codec.h"
#include "refmodules/emu/text_values.h"

#include <cstdio>
#include <cstring>

namespace tqvemu {
namespace {

constexpr uint32_t kFormat = 1;

enum class Kind : uint8_t { U8, U16, U32, U64 };

struct StateRule {
    const char* key;
    Kind kind;
    size_t offset;
};

#define FIELD(member) offsetof(ControllerState, member)
constexpr StateRule kRules[] = {
    {"watchdog.initialized", Kind::U8, FIELD(watchdog.initialized)},
    {"watchdog.timer_use", Kind::U8, FIELD(watchdog.timerUse)},
    {"watchdog.actions", Kind::U8, FIELD(watchdog.actions)},
    {"watchdog.pretimeout", Kind::U8, FIELD(watchdog.pretimeout)},
    {"watchdog.expiration_flags", Kind::U8, FIELD(watchdog.expirationFlags)},
    {"watchdog.running", Kind::U8, FIELD(watchdog.running)},
    {"watchdog.initial_countdown", Kind::U16, FIELD(watchdog.initialCountdown)},
    {"watchdog.stopped_countdown", Kind::U16, FIELD(watchdog.stoppedCountdown)},
    {"watchdog.deadline_ms", Kind::U64, FIELD(watchdog.deadlineMs)},
    {"watchdog.last_expiry_ms", Kind::U64, FIELD(watchdog.lastExpiryMs)},
    {"watchdog.last_expiry_action", Kind::U8, FIELD(watchdog.lastExpiryAction)},
    {"watchdog.expiries", Kind::U32, FIELD(watchdog.expiries)},
    {"heartbeat.interval", Kind::U32, FIELD(heartbeat.intervalSeconds)},
    {"heartbeat.last_beat_ms", Kind::U64, FIELD(heartbeat.lastBeatMs)},
    {"heartbeat.missed", Kind::U32, FIELD(heartbeat.missed)},
    {"chassis.power", Kind::U8, FIELD(chassis.powerOn)},
    {"chassis.last_control", Kind::U8, FIELD(chassis.lastControl)},
    {"chassis.controls", Kind::U32, FIELD(chassis.controls)},
    {"chassis.last_control_ms", Kind::U64, FIELD(chassis.lastControlMs)},
    {"shutdown.requests", Kind::U32, FIELD(shutdown.requests)},
    {"shutdown.action", Kind::U32, FIELD(shutdown.action)},
    {"shutdown.delay", Kind::U32, FIELD(shutdown.delaySeconds)},
    {"shutdown.requested_ms", Kind::U64, FIELD(shutdown.requestedMs)},
    {"sel.next_id", Kind::U16, FIELD(selNextId)},
    {"sel.reservation", Kind::U16, FIELD(selReservation)},
    {"sel.last_add", Kind::U32, FIELD(selLastAdd)},
    {"sel.last_erase", Kind::U32, FIELD(selLastErase)},
    {"firmware_log.next_id", Kind::U32, FIELD(logNextId)},
};
#undef FIELD

constexpr uint64_t Maximum(Kind kind) {
    switch (kind) {
    case Kind::U8:
        return 0xFF;
    case Kind::U16:
        return 0xFFFF;
    case Kind::U32:
        return 0xFFFFFFFFu;
    case Kind::U64:
        return 0x7FFFFFFFFFFFFFFFull; // the fields are signed milliseconds
    }
    return 0;
}

constexpr size_t Width(Kind kind) {
    return kind == Kind::U8 ? 1 : kind == Kind::U16 ? 2 : kind == Kind::U32 ? 4 : 8;
}

uint64_t LoadField(const ControllerState& state, const StateRule& rule) {
    uint64_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&state) + rule.offset, Width(rule.kind));
    return value;
}

bool StoreField(ControllerState* state, const StateRule& rule, const char* text) {
    uint64_t value = 0;
    if (!ParseNumber(text, Maximum(rule.kind), &value)) {
        return false;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(state) + rule.offset, &value, Width(rule.kind));
    return true;
}

// "<record id> <timestamp> <hex bytes>"
bool ParseLogRecord(const char* text, FirmwareLogRecord* record) {
    char id[16];
    char timestamp[16];
    char hex[2 * kLogEntryMax + 2];
    char rest;
    if (std::sscanf(text, "%15s %15s %63s %c", id, timestamp, hex, &rest) != 3) {
        return false;
    }
    uint64_t idValue = 0;
    uint64_t timeValue = 0;
    const size_t length = std::strlen(hex) / 2;
    if (!ParseNumber(id, 0xFFFFFFFFu, &idValue) ||
        !ParseNumber(timestamp, 0xFFFFFFFFu, &timeValue) || length == 0 || length > kLogEntryMax ||
        !ParseHexBytes(hex, record->entry, length)) {
        return false;
    }
    record->recordId = static_cast<uint32_t>(idValue);
    record->timestamp = static_cast<uint32_t>(timeValue);
    record->length = static_cast<uint8_t>(length);
    return true;
}

bool ApplyRepeated(ControllerState* state, const KeyValue& item, bool* known) {
    *known = true;
    if (std::strcmp(item.key, "sel.entry") == 0) {
        return state->selCount < kSelCapacity &&
               ParseHexBytes(item.value, state->sel[state->selCount++], kSelRecordBytes);
    }
    if (std::strcmp(item.key, "firmware_log.entry") == 0) {
        return state->logCount < kFirmwareLogCapacity &&
               ParseLogRecord(item.value, &state->log[state->logCount++]);
    }
    if (std::strcmp(item.key, "host.asset_tag") == 0) {
        return CopyPrintable(item.value, state->assetTag, sizeof state->assetTag);
    }
    if (std::strcmp(item.key, "format") == 0) {
        uint64_t format = 0;
        return ParseNumber(item.value, 0xFFFFFFFFu, &format) && format == kFormat;
    }
    *known = false;
    return false;
}

bool ApplyItem(ControllerState* state, const KeyValue& item) {
    bool known = false;
    const bool applied = ApplyRepeated(state, item, &known);
    if (known) {
        return applied;
    }
    for (const StateRule& rule : kRules) {
        if (std::strcmp(rule.key, item.key) == 0) {
            return StoreField(state, rule, item.value);
        }
    }
    return false;
}

// A text whose capacity is reserved up front for the largest state.
struct Writer {
    char* data;
    size_t size;
    size_t capacity;
};

void Append(Writer* w, const char* text) {
    const size_t length = std::strlen(text);
    if (w->size + length < w->capacity) {
        std::memcpy(w->data + w->size, text, length + 1);
        w->size += length;
    }
}

void AppendLine(Writer* w, const char* key, const char* value) {
    Append(w, key);
    Append(w, " = ");
    Append(w, value);
    Append(w, "\n");
}

void FormatUnsigned(uint64_t value, char* out) {
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < count; ++i) {
        out[i] = digits[count - 1 - i];
    }
    out[count] = '\0';
}

void WriteSelRecords(Writer* w, const ControllerState& state) {
    for (uint32_t i = 0; i < state.selCount; ++i) {
        char hex[2 * kSelRecordBytes + 1];
        FormatHexBytes(state.sel[i], kSelRecordBytes, hex);
        AppendLine(w, "entry", hex);
    }
}

void WriteLogRecords(Writer* w, const ControllerState& state) {
    for (uint32_t i = 0; i < state.logCount; ++i) {
        const FirmwareLogRecord& record = state.log[i];
        char id[24];
        char timestamp[24];
        char hex[2 * kLogEntryMax + 1];
        FormatUnsigned(record.recordId, id);
        FormatUnsigned(record.timestamp, timestamp);
        FormatHexBytes(record.entry, record.length <= kLogEntryMax ? record.length : 0, hex);
        char line[2 * 24 + sizeof hex + 2];
        std::snprintf(line, sizeof line, "%s %s %s", id, timestamp, hex);
        AppendLine(w, "entry", line);
    }
}

// The repeated records of a section follow its scalar fields.
void WriteRecordsOf(Writer* w, const ControllerState& state, const char* section, size_t length) {
    if (length == 3 && std::strncmp(section, "sel", 3) == 0) {
        WriteSelRecords(w, state);
    } else if (length == 12 && std::strncmp(section, "firmware_log", 12) == 0) {
        WriteLogRecords(w, state);
    }
}

// The scalar fields, a section header whenever the key's section changes.
void WriteSections(Writer* w, const ControllerState& state) {
    const char* section = "";
    size_t sectionLength = 0;
    for (const StateRule& rule : kRules) {
        const char* dot = std::strchr(rule.key, '.');
        const size_t length = static_cast<size_t>(dot - rule.key);
        if (length != sectionLength || std::strncmp(section, rule.key, length) != 0) {
            WriteRecordsOf(w, state, section, sectionLength);
            section = rule.key;
            sectionLength = length;
            char header[40];
            std::snprintf(header, sizeof header, "[%.*s]\n", static_cast<int>(length), rule.key);
            Append(w, header);
        }
        char value[24];
        FormatUnsigned(LoadField(state, rule), value);
        AppendLine(w, dot + 1, value);
    }
    WriteRecordsOf(w, state, section, sectionLength);
}

} // namespace

BLStatus StateDecode(const char* text, size_t length, ControllerState* state,
                     StateProblem* problem) {
    *problem = {};
    ControllerStateInit(state);
    KeyValueList list = {};
    LineProblem lineProblem = {};
    const BLStatus parsed = KeyValueParse(text, length, &list, &lineProblem);
    if (parsed != BLS_OK) {
        problem->lineError = lineProblem.error;
        problem->line = lineProblem.line;
        return parsed;
    }
    BLStatus status = BLS_OK;
    for (uint32_t i = 0; i < list.count; ++i) {
        if (!ApplyItem(state, list.items[i])) {
            problem->line = list.items[i].line;
            std::snprintf(problem->key, sizeof problem->key, "%s", list.items[i].key);
            ControllerStateInit(state);
            status = BLS_BAD_FORMAT;
            break;
        }
    }
    KeyValueFree(&list);
    return status;
}

char* StateEncode(const ControllerState& state, size_t* length) {
    Writer w = {};
    w.capacity = 4096 + state.selCount * 48 + state.logCount * (2 * kLogEntryMax + 40);
    w.data = static_cast<char*>(BLMemAlloc(w.capacity));
    if (w.data == nullptr) {
        return nullptr;
    }
    w.data[0] = '\0';
    Append(&w, "# Emulated management controller state, kept by the tqvexa reference hardware\n"
               "# modules. Delete the file to reset the controller.\n"
               "format = 1\n");
    WriteSections(&w, state);
    Append(&w, "[host]\nasset_tag = \"");
    Append(&w, state.assetTag);
    Append(&w, "\"\n");
    *length = w.size;
    return w.data;
}

void DescribeStateProblem(const StateProblem& problem, char* out, size_t size) {
    if (problem.lineError != LineError::None) {
        std::snprintf(out, size, "line %u: %s", static_cast<unsigned>(problem.line),
                      LineErrorText(problem.lineError));
    } else {
        std::snprintf(out, size, "line %u: bad or unknown entry '%s'",
                      static_cast<unsigned>(problem.line), problem.key);
    }
}

} // namespace tqvemu
