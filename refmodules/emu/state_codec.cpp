/*
 * Writes the controller state as a sectioned text of "key = value" lines and reads it back. One
 * table of rules ties each scalar key to a member of the state and drives both directions, while
 * the event log, the firmware log and the asset tag have code of their own. Decoding sets the end
 * line aside, parses the rest, applies the items one by one and then checks that the file is
 * whole; a failure on the way leaves a freshly initialised state. Encoding appends to one buffer
 * sized beforehand and adds the end line last, since that covers all the text before it.
 */
#include "refmodules/emu/state_codec.h"
#include "refmodules/emu/sel.h"
#include "refmodules/emu/text_values.h"

#include <cstdio>
#include <cstring>

namespace tqvemu {
namespace {

// Format 2 ends in a line with the count of the lines before it and their CRC-32, so that a cut
// or damaged file is told from a complete one; format 1 files (without it) are still read.
constexpr uint32_t kFormat = 2;
// Accepted by ApplyFormat and exempt from the missing end line error in CheckComplete.
constexpr uint32_t kFormatWithoutEnd = 1;

// The stored width of a member, which also sets the largest number accepted for it.
enum class Kind : uint8_t { U8, U16, U32, U64 };

// The key has its section before the dot. The kind must match the member's real width, because
// values are copied as raw bytes at the offset.
struct StateRule {
    const char* key;
    Kind kind;
    size_t offset;
};

#define FIELD(member) offsetof(ControllerState, member)
// Keys of one section must stay together: WriteSections starts a section whenever the name
// changes, so a split "sel" group would write its records twice and the decoder would refuse the
// repeated ids. Each key here is also required when reading, so a new one makes existing files
// fail as incomplete.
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

// The limit handed to ParseNumber, so that a value too large for its member is refused, not cut.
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

// Must agree with Maximum, as StoreField checks against one and copies by the other.
constexpr size_t Width(Kind kind) {
    return kind == Kind::U8 ? 1 : kind == Kind::U16 ? 2 : kind == Kind::U32 ? 4 : 8;
}

// Copies the member into the low bytes of a zeroed 64-bit value, which relies on a little-endian
// machine. StoreField relies on the same.
uint64_t LoadField(const ControllerState& state, const StateRule& rule) {
    uint64_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&state) + rule.offset, Width(rule.kind));
    return value;
}

bool StoreField(ControllerState* state, const StateRule& rule, const char* text) {
    uint64_t value = 0;
    // The range check comes before the copy, so the bytes left out of a narrow member are zero,
    // and a refused value leaves the member unchanged.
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
    // The final %c matches only if something follows the third field, so exactly 3 means three
    // fields and no more. An overlong field is split at its width, and its remainder spoils the
    // count too. Each width must stay below the size of its buffer.
    if (std::sscanf(text, "%15s %15s %63s %c", id, timestamp, hex, &rest) != 3) {
        return false;
    }
    uint64_t idValue = 0;
    uint64_t timeValue = 0;
    const size_t length = std::strlen(hex) / 2;
    // The length is checked before the bytes are parsed, so no more than kLogEntryMax bytes are
    // asked for in the entry.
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

constexpr size_t kRuleCount = sizeof kRules / sizeof kRules[0];

// What the items applied so far gave, to refuse repeats and find what is missing.
struct Seen {
    // Runs parallel to kRules: rules[i] belongs to kRules[i].
    bool rules[kRuleCount];
    bool assetTag;
    bool format;
    uint32_t formatValue;
};

// Always returns false, so it can end a return statement or an || chain. The key is copied as text
// because StateDecode frees the items before its caller sees the problem.
bool Fail(StateProblem* problem, StateError error, const KeyValue& item, uint32_t value = 0) {
    problem->error = error;
    problem->line = item.line;
    problem->value = value;
    std::snprintf(problem->key, sizeof problem->key, "%s", item.key);
    return false;
}

// Compares with the records loaded so far; each new one is tested before it is added.
bool SelIdTaken(const ControllerState& state, uint16_t id) {
    for (uint32_t i = 0; i < state.selCount; ++i) {
        if (SelRecordId(state, i) == id) {
            return true;
        }
    }
    return false;
}

bool ApplySelRecord(ControllerState* state, const KeyValue& item, StateProblem* problem) {
    // Tested before anything is parsed, so the write to sel below stays inside the array. The
    // capacity travels in the problem for the message.
    if (state->selCount == kSelCapacity) {
        return Fail(problem, StateError::SelFull, item, kSelCapacity);
    }
    uint8_t record[kSelRecordBytes];
    if (!ParseHexBytes(item.value, record, kSelRecordBytes)) {
        return Fail(problem, StateError::BadEntry, item);
    }
    // The id is in the first two bytes, low byte first: 34 12 gives 0x1234.
    const auto id = static_cast<uint16_t>(record[0] | record[1] << 8);
    if (SelIdTaken(*state, id)) {
        return Fail(problem, StateError::DuplicateSelId, item, id);
    }
    std::memcpy(state->sel[state->selCount++], record, kSelRecordBytes);
    return true;
}

bool ApplyLogRecord(ControllerState* state, const KeyValue& item, StateProblem* problem) {
    if (state->logCount == kFirmwareLogCapacity) {
        return Fail(problem, StateError::LogFull, item, kFirmwareLogCapacity);
    }
    // Parses straight into the first unused slot. The slot counts as a record only after the
    // increment below, so a line that fails adds none.
    if (!ParseLogRecord(item.value, &state->log[state->logCount])) {
        return Fail(problem, StateError::BadEntry, item);
    }
    ++state->logCount;
    return true;
}

// A key that may appear once; false with the problem when it is repeated.
bool FirstTime(bool* seen, const KeyValue& item, StateProblem* problem) {
    if (*seen) {
        return Fail(problem, StateError::Duplicate, item);
    }
    *seen = true;
    return true;
}

bool ApplyFormat(Seen* seen, const KeyValue& item, StateProblem* problem) {
    if (!FirstTime(&seen->format, item, problem)) {
        return false;
    }
    uint64_t format = 0;
    if (!ParseNumber(item.value, 0xFFFFFFFFu, &format)) {
        return Fail(problem, StateError::BadEntry, item);
    }
    // Other numbers get an error of their own carrying the number, so the message can name the
    // unsupported format.
    if (format != kFormat && format != kFormatWithoutEnd) {
        return Fail(problem, StateError::Format, item, static_cast<uint32_t>(format));
    }
    seen->formatValue = static_cast<uint32_t>(format);
    return true;
}

// Sends one item to its handler. The two record keys may repeat, up to their capacity; the others
// go through FirstTime.
bool ApplyItem(ControllerState* state, Seen* seen, const KeyValue& item, StateProblem* problem) {
    if (std::strcmp(item.key, "sel.entry") == 0) {
        return ApplySelRecord(state, item, problem);
    }
    if (std::strcmp(item.key, "firmware_log.entry") == 0) {
        return ApplyLogRecord(state, item, problem);
    }
    if (std::strcmp(item.key, "host.asset_tag") == 0) {
        // Each step runs only if needed: a repeated key stops at FirstTime with its own problem,
        // and Fail is reached only when the copy is refused.
        return FirstTime(&seen->assetTag, item, problem) &&
               (CopyPrintable(item.value, state->assetTag, sizeof state->assetTag) ||
                Fail(problem, StateError::BadEntry, item));
    }
    if (std::strcmp(item.key, "format") == 0) {
        return ApplyFormat(seen, item, problem);
    }
    for (size_t i = 0; i < kRuleCount; ++i) {
        if (std::strcmp(kRules[i].key, item.key) == 0) {
            return FirstTime(&seen->rules[i], item, problem) &&
                   (StoreField(state, kRules[i], item.value) ||
                    Fail(problem, StateError::BadEntry, item));
        }
    }
    // An unknown key is an error, not skipped, so a misspelt key is reported by name and line.
    return Fail(problem, StateError::BadEntry, item);
}

// The first key the writer always writes that the file lacks, or null.
const char* MissingKey(const Seen& seen) {
    // The format is looked for first, then the rules in table order, so the same gap always names
    // the same key.
    if (!seen.format) {
        return "format";
    }
    for (size_t i = 0; i < kRuleCount; ++i) {
        if (!seen.rules[i]) {
            return kRules[i].key;
        }
    }
    return seen.assetTag ? nullptr : "host.asset_tag";
}

// The common reflected CRC-32, starting from all ones and inverted at the end; the text
// "123456789" gives 0xCBF43926.
uint32_t Crc32(const char* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint8_t>(data[i]);
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial
            // is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Counts line feeds, so a last line without one is not included.
uint32_t CountLines(const char* text, size_t length) {
    uint32_t lines = 0;
    for (size_t i = 0; i < length; ++i) {
        lines += text[i] == '\n' ? 1 : 0;
    }
    return lines;
}

// Shared by the writer and the reader. The spacing is matched exactly, so an end line spaced
// otherwise is treated as an ordinary line.
constexpr char kEndKey[] = "end = ";

// The last line when it is an end line: where the text before it ends, and whether its count
// and checksum match that text.
struct EndLine {
    // When this is false the other members are zero, and the whole text is the body.
    bool present;
    bool matches;
    size_t bodyLength;
    uint32_t line;
};

EndLine FindEndLine(const char* text, size_t length) {
    EndLine end = {};
    // The end line ends in its own line feed: without it the file was cut.
    if (length == 0 || text[length - 1] != '\n') {
        return end;
    }
    const size_t last = length - 1;
    size_t start = last;
    // Steps back to the first character of the last line, or to the start of the text when there
    // is only one line.
    while (start > 0 && text[start - 1] != '\n') {
        --start;
    }
    const size_t keyLength = sizeof kEndKey - 1;
    if (last - start < keyLength || std::strncmp(text + start, kEndKey, keyLength) != 0) {
        return end;
    }
    end.present = true;
    end.bodyLength = start;
    // The lines before it plus one, which is its own number counting from 1.
    end.line = CountLines(text, start) + 1;
    char line[48] = {};
    // A well-formed end line has at most 27 characters, such as "end = 4294967295 0xFFFFFFFF", so
    // 47 are enough. The array starts zeroed, which keeps the copy terminated.
    const size_t lineLength = last - start < sizeof line - 1 ? last - start : sizeof line - 1;
    std::memcpy(line, text + start, lineLength);
    char count[16];
    char crc[16];
    char rest;
    uint64_t countValue = 0;
    uint64_t crcValue = 0;
    // Exactly two fields must be there, and both must agree with the text before the line. For a
    // body of 40 lines the count must be 40 and the second number the CRC-32 of those lines, line
    // feeds included.
    end.matches = std::sscanf(line + keyLength, "%15s %15s %c", count, crc, &rest) == 2 &&
                  ParseNumber(count, 0xFFFFFFFFu, &countValue) &&
                  ParseNumber(crc, 0xFFFFFFFFu, &crcValue) &&
                  countValue == CountLines(text, start) && crcValue == Crc32(text, start);
    return end;
}

// Call this after everything else is in the buffer: the count and checksum cover the text up to
// *length, and text added later would no longer end in this line.
void AppendEndLine(char* text, size_t* length, size_t capacity) {
    char line[64];
    const int written =
        std::snprintf(line, sizeof line, "%s%u 0x%08X\n", kEndKey, CountLines(text, *length),
                      static_cast<unsigned>(Crc32(text, *length)));
    // The strict comparison leaves a byte for the closing zero, which the copy includes.
    if (written > 0 && *length + static_cast<size_t>(written) < capacity) {
        std::memcpy(text + *length, line, static_cast<size_t>(written) + 1);
        *length += static_cast<size_t>(written);
    }
}

// Whole-file checks once every item applied: the end line, then every key present.
bool CheckComplete(const Seen& seen, const EndLine& end, uint32_t lines, StateProblem* problem) {
    // An end line that is present has to match whatever the format number, so this also covers
    // format 1.
    if (end.present && !end.matches) {
        problem->error = StateError::EndMismatch;
        problem->line = end.line;
        return false;
    }
    // CountLines skips an unfinished last line, so lines + 1 names the line where the file breaks
    // off.
    if (seen.format && seen.formatValue == kFormat && !end.present) {
        problem->error = StateError::NoEnd;
        problem->line = lines + 1;
        return false;
    }
    const char* missing = MissingKey(seen);
    if (missing != nullptr) {
        problem->error = StateError::Missing;
        std::snprintf(problem->key, sizeof problem->key, "%s", missing);
        return false;
    }
    return true;
}

// A text whose capacity is reserved up front for the largest state.
struct Writer {
    // The size leaves out the closing zero; data stays terminated after each append.
    char* data;
    size_t size;
    size_t capacity;
};

void Append(Writer* w, const char* text) {
    const size_t length = std::strlen(text);
    // A text that does not fit is left out whole, never cut in the middle. StateEncode has to
    // reserve enough for this not to happen.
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
    // Digits come out lowest first and are reversed below: 305 is collected as 5, 0, 3. The do
    // loop makes 0 print as "0". The longest 64-bit value has 20 digits, so buffers of 24 bytes
    // are enough.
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
        // The plain key "entry" relies on the section header written earlier; the decoder looks
        // for "sel.entry".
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
        // The three fields and their order must match what ParseLogRecord scans.
        std::snprintf(line, sizeof line, "%s %s %s", id, timestamp, hex);
        AppendLine(w, "entry", line);
    }
}

// The repeated records of a section follow its scalar fields.
void WriteRecordsOf(Writer* w, const ControllerState& state, const char* section, size_t length) {
    // The section is a pointer into a longer key, not a terminated string, so its length is
    // compared as well.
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
        // The length is compared too, so that a name which merely begins like the previous one
        // still opens a section.
        if (length != sectionLength || std::strncmp(section, rule.key, length) != 0) {
            // Finishes the previous section before the next header goes out. On the first pass the
            // section is empty and nothing is written.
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
    // The loop writes records only when a new section follows, so the last section needs this
    // call; with firmware_log at the end of kRules, its records would otherwise be lost.
    WriteRecordsOf(w, state, section, sectionLength);
}

} // namespace

BLStatus StateDecode(const char* text, size_t length, ControllerState* state,
                     StateProblem* problem) {
    *problem = {};
    ControllerStateInit(state);
    if (length == 0) {
        problem->error = StateError::Empty;
        return BLS_BAD_FORMAT;
    }
    const EndLine end = FindEndLine(text, length);
    // The end line is kept from the parser, as ApplyItem would refuse it as an unknown key.
    const size_t bodyLength = end.present ? end.bodyLength : length;
    KeyValueList list = {};
    LineProblem lineProblem = {};
    const BLStatus parsed = KeyValueParse(text, bodyLength, &list, &lineProblem);
    if (parsed != BLS_OK) {
        problem->error = StateError::Line;
        problem->lineError = lineProblem.error;
        problem->line = lineProblem.line;
        return parsed;
    }
    Seen seen = {};
    bool applied = true;
    // Stops at the first item that fails, so the problem describes that one and is not
    // overwritten.
    for (uint32_t i = 0; i < list.count && applied; ++i) {
        applied = ApplyItem(state, &seen, list.items[i], problem);
    }
    KeyValueFree(&list);
    // The whole-file checks run only if every item was applied, which keeps an earlier problem
    // intact.
    if (!applied || !CheckComplete(seen, end, CountLines(text, bodyLength), problem)) {
        // Items before the failure have already changed the state, so it is reset and the caller
        // never sees half a file.
        ControllerStateInit(state);
        return BLS_BAD_FORMAT;
    }
    return BLS_OK;
}

// The caller owns the returned text, which comes from BLMemAlloc. On null, *length is not set.
char* StateEncode(const ControllerState& state, size_t* length) {
    Writer w = {};
    // Allows 4096 bytes for the fixed part and a share for each record. Around its hex digits a
    // firmware log line needs at most 31 characters: 8 for "entry = ", 10 each for id and
    // timestamp, two spaces and the line feed. The 40 reserved cover that; a longer line format
    // must raise it.
    w.capacity = 4096 + state.selCount * 48 + state.logCount * (2 * kLogEntryMax + 40);
    w.data = static_cast<char*>(BLMemAlloc(w.capacity));
    if (w.data == nullptr) {
        return nullptr;
    }
    w.data[0] = '\0';
    // The format line must come before the first section header, or its key would gain a section
    // name. Its number is written out here and has to change together with kFormat.
    Append(&w, "# Emulated management controller state, kept by the tqvexa reference hardware\n"
               "# modules. Delete the file to reset the controller.\n"
               "format = 2\n");
    WriteSections(&w, state);
    Append(&w, "[host]\nasset_tag = \"");
    Append(&w, state.assetTag);
    Append(&w, "\"\n");
    AppendEndLine(w.data, &w.size, w.capacity);
    *length = w.size;
    return w.data;
}

// Which members of the problem hold something depends on the error, so each case prints only those
// that were set for it.
void DescribeStateProblem(const StateProblem& problem, char* out, size_t size) {
    const unsigned line = problem.line;
    switch (problem.error) {
    case StateError::Line:
        std::snprintf(out, size, "line %u: %s", line, LineErrorText(problem.lineError));
        return;
    case StateError::Duplicate:
        std::snprintf(out, size, "line %u: '%s' is given a second time", line, problem.key);
        return;
    // No line is given, since the key stands nowhere in the file.
    case StateError::Missing:
        std::snprintf(out, size, "'%s' is missing: the file is incomplete", problem.key);
        return;
    case StateError::Format:
        std::snprintf(out, size,
                      "line %u: state format %u is not supported (this version reads formats 1 "
                      "and 2)",
                      line, static_cast<unsigned>(problem.value));
        return;
    case StateError::SelFull:
    case StateError::LogFull: {
        // Both errors carry the capacity in value, so one message serves the two logs.
        const bool sel = problem.error == StateError::SelFull;
        std::snprintf(out, size, "line %u: too many %s entries (the %s holds at most %u)", line,
                      sel ? "SEL" : "firmware log", sel ? "SEL" : "log",
                      static_cast<unsigned>(problem.value));
        return;
    }
    case StateError::DuplicateSelId:
        std::snprintf(out, size, "line %u: a second SEL entry with record id 0x%04X", line,
                      static_cast<unsigned>(problem.value));
        return;
    case StateError::NoEnd:
        std::snprintf(out, size, "line %u: the end line is missing: the file is incomplete", line);
        return;
    case StateError::EndMismatch:
        std::snprintf(out, size,
                      "line %u: the end line does not match the lines before it: the file is "
                      "damaged",
                      line);
        return;
    case StateError::Empty:
        std::snprintf(out, size, "the file is empty");
        return;
    // Covers BadEntry, which ApplyItem uses for unknown keys as well as for values that do not
    // parse.
    default:
        std::snprintf(out, size, "line %u: bad or unknown entry '%s'", line, problem.key);
        return;
    }
}

} // namespace tqvemu
