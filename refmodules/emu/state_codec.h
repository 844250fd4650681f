// The state file's text form: "key = value" lines in sections, one line per log record.
// docs/modules.md describes the keys.
#ifndef REFMODULES_EMU_STATE_CODEC_H
#define REFMODULES_EMU_STATE_CODEC_H

#include "brenlib/core/blcore.h"
#include "refmodules/emu/controller_state.h"
#include "refmodules/emu/keyvalue.h"

#include <cstddef>

namespace tqvemu {

struct StateProblem {
    LineError lineError; // LineError::None for a problem with a value
    uint32_t line;
    char key[64];
};

// Reads a state file's text; an empty text is a controller that has never run. BLS_OK,
// BLS_BAD_FORMAT with *problem, or BLS_NO_RESOURCE.
BLStatus StateDecode(const char* text, size_t length, ControllerState* state,
                     StateProblem* problem);
// The text of a state, allocated with BLMemAlloc and released with BLMemFree; null when memory
// runs out. *length excludes the terminator.
char* StateEncode(const ControllerState& state, size_t* length);
void DescribeStateProblem(const StateProblem& problem, char* out, size_t size);

} // namespace tqvemu

#endif
