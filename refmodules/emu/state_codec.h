// The state file's text form: "key = value" lines in sections, one line per log record.
// docs/modules.md describes the keys.
#ifndef REFMODULES_EMU_STATE_CODEC_H
#define REFMODULES_EMU_STATE_CODEC_H

#include "brenlib/core/blcore.h"
#include "refmodules/emu/controller_state.h"
#include "refmodules/emu/keyvalue.h"

#include <cstddef>

namespace tqvemu {

enum class StateError : uint8_t {
    None,
    Line,           // a line that is not 'key = value' or a section (lineError says how)
    BadEntry,       // an unknown key or a bad value
    Duplicate,      // a key given twice
    Missing,        // a key the writer always writes is absent: the file was cut
    Format,         // a format this version does not read (value)
    SelFull,        // more SEL records than the SEL holds
    LogFull,        // more firmware log entries than the log holds
    DuplicateSelId, // two SEL records with one record id (value)
    NoEnd,          // a format-2 file without its end line: the file was cut
    EndMismatch,    // the end line's count or checksum does not match: the file was damaged
    Empty,
};

struct StateProblem {
    StateError error;
    LineError lineError; // for StateError::Line
    uint32_t line;       // 0 when the problem has no line
    uint32_t value;
    char key[64];
};

// Reads a state file's text, format 2 (with its end line) or format 1 (written before the end
// line existed). BLS_OK, BLS_BAD_FORMAT with *problem, or BLS_NO_RESOURCE; a damaged text leaves
// *state as a controller that has never run.
BLStatus StateDecode(const char* text, size_t length, ControllerState* state,
                     StateProblem* problem);
// The text of a state in format 2, ending in "end = <lines before> <CRC-32 of the bytes before>",
// allocated with BLMemAlloc and released with BLMemFree; null when memory
// runs out. *length excludes the terminator.
char* StateEncode(const ControllerState& state, size_t* length);
void DescribeStateProblem(const StateProblem& problem, char* out, size_t size);

} // namespace tqvemu

#endif
