// The line format of machine description and state files: "key = value" lines, "[section]"
// lines that prefix the keys after them with "section.", and comment lines starting with '#' or
// ';'. Keys are case-insensitive (kept lower-case); a value in double quotes keeps its spaces.
#ifndef REFMODULES_EMU_KEYVALUE_H
#define REFMODULES_EMU_KEYVALUE_H

#include "brenlib/core/blcore.h"

#include <cstddef>
#include <cstdint>

namespace tqvemu {

constexpr size_t kMaxLineBytes = 1024;
constexpr size_t kMaxFileBytes = 1u << 20;

enum class LineError : uint8_t {
    None,
    FileTooLarge,
    LineTooLong, // reported, never split into more lines
    NulByte,
    BadSection, // "[" without "]", or a section name with other characters
    MissingEquals,
    BadKey, // empty, or characters other than letters, digits, '_', '-' and '.'
    UnclosedQuote,
    LoneCarriageReturn, // a CR not followed by LF: line ends other than LF and CRLF
    NoMemory,
};

struct LineProblem {
    LineError error;
    uint32_t line; // 1 the first
};

struct KeyValue {
    const char* key;   // "section.key", lower-case
    const char* value; // trimmed, quotes removed
    uint32_t line;
};

struct KeyValueList {
    KeyValue* items;
    uint32_t count;
    char* storage; // keys and values
};

// Parses text of the given length. BLS_OK, BLS_BAD_FORMAT with *problem, or BLS_NO_RESOURCE.
BLStatus KeyValueParse(const char* text, size_t length, KeyValueList* list, LineProblem* problem);
void KeyValueFree(KeyValueList* list);

const char* LineErrorText(LineError error);

} // namespace tqvemu

#endif
