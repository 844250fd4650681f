/*
 * Splits a text into lines and turns each assignment into a key and value pair held in one growing
 * block of characters. KeyValueParse drives ParseLine, which hands section headers to ParseSection
 * and the rest to ParseAssignment; the section found last prefixes the keys that follow it. Since
 * the block may move while it grows, items carry offsets until ResolveOffsets turns them into
 * pointers at the very end. The first bad line ends the parse and frees everything gathered so
 * far.
 */
#include "refmodules/emu/keyvalue.h"

#include <cstring>

namespace tqvemu {
namespace {

// A half-open range into the caller's text: end is one past the last character, and nothing is
// terminated or owned.
struct Span {
    const char* begin;
    const char* end;
    size_t size() const { return static_cast<size_t>(end - begin); }
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

Span Trim(Span s) {
    while (s.begin < s.end && IsSpace(*s.begin)) {
        ++s.begin;
    }
    while (s.end > s.begin && IsSpace(s.end[-1])) {
        --s.end;
    }
    return s;
}

bool IsKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

bool IsKey(Span s) {
    if (s.size() == 0) {
        return false;
    }
    for (const char* p = s.begin; p < s.end; ++p) {
        if (!IsKeyChar(*p)) {
            return false;
        }
    }
    return true;
}

// Storage for keys and values: every line contributes at most its own bytes, the section
// prefix, and two terminators; offsets stay valid while the storage grows.
struct Builder {
    KeyValueList* list;
    uint32_t capacity; // items
    size_t used;       // storage bytes
    size_t storageCapacity;
};

// Makes room for more bytes beyond those used, doubling from 1024. The append functions and
// Terminate do no checking of their own, so this must succeed before they write. On failure the
// old block stays in the list for Fail to free.
bool Reserve(Builder* b, size_t more) {
    if (b->used + more <= b->storageCapacity) {
        return true;
    }
    size_t capacity = b->storageCapacity == 0 ? 1024 : b->storageCapacity * 2;
    while (capacity < b->used + more) {
        capacity *= 2;
    }
    char* grown = static_cast<char*>(BLMemRealloc(b->list->storage, capacity));
    if (grown == nullptr) {
        return false;
    }
    b->list->storage = grown;
    b->storageCapacity = capacity;
    return true;
}

// Lowers ASCII letters only, independent of the locale, and returns the offset where the copy
// starts.
size_t AppendLower(Builder* b, Span s) {
    const size_t at = b->used;
    for (const char* p = s.begin; p < s.end; ++p) {
        const char c = *p;
        b->list->storage[b->used++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return at;
}

size_t AppendVerbatim(Builder* b, Span s) {
    const size_t at = b->used;
    std::memcpy(b->list->storage + b->used, s.begin, s.size());
    b->used += s.size();
    return at;
}

void Terminate(Builder* b) {
    b->list->storage[b->used++] = '\0';
}

// Items hold storage offsets (cast into the pointers) until the storage stops moving.
bool AddItem(Builder* b, size_t keyAt, size_t valueAt, uint32_t line) {
    if (b->list->count == b->capacity) {
        // The new capacity is recorded only after the reallocation succeeds, so it always matches
        // the block in the list.
        const uint32_t capacity = b->capacity == 0 ? 32 : b->capacity * 2;
        auto* grown = static_cast<KeyValue*>(
            BLMemRealloc(b->list->items, static_cast<size_t>(capacity) * sizeof(KeyValue)));
        if (grown == nullptr) {
            return false;
        }
        b->list->items = grown;
        b->capacity = capacity;
    }
    KeyValue& item = b->list->items[b->list->count++];
    item.key = reinterpret_cast<const char*>(keyAt);
    item.value = reinterpret_cast<const char*>(valueAt);
    item.line = line;
    return true;
}

// May run only once, after the last append: a second run would add the storage address to values
// that are already pointers.
void ResolveOffsets(KeyValueList* list) {
    for (uint32_t i = 0; i < list->count; ++i) {
        list->items[i].key = list->storage + reinterpret_cast<size_t>(list->items[i].key);
        list->items[i].value = list->storage + reinterpret_cast<size_t>(list->items[i].value);
    }
}

// Only a value that starts with a quote is treated as quoted, and there are no escapes: "a"b"
// yields a"b, while "a" b is an error because its last character is not a quote. A lone quote is
// caught by the size check, since it would otherwise serve as both ends.
LineError UnquoteValue(Span* value) {
    if (value->size() == 0 || *value->begin != '"') {
        return LineError::None;
    }
    if (value->size() < 2 || value->end[-1] != '"') {
        return LineError::UnclosedQuote;
    }
    ++value->begin;
    --value->end;
    return LineError::None;
}

struct Parser {
    Builder builder;
    // Points into the text being parsed, so that text must stay in place until parsing ends.
    Span section; // empty outside any section
    uint32_t line;
};

LineError ParseSection(Parser* p, Span s) {
    // The span starts with '[', so a last character of ']' proves there are at least two
    // characters and the inner span cannot be reversed. "[]" then fails as an empty name.
    if (s.end[-1] != ']') {
        return LineError::BadSection;
    }
    const Span name = Trim(Span{s.begin + 1, s.end - 1});
    if (!IsKey(name)) {
        return LineError::BadSection;
    }
    p->section = name;
    return LineError::None;
}

LineError ParseAssignment(Parser* p, Span s) {
    // The first '=' splits the line, so a value may contain more of them. A '#' after the value is
    // kept as part of it.
    const char* equals = static_cast<const char*>(std::memchr(s.begin, '=', s.size()));
    if (equals == nullptr) {
        return LineError::MissingEquals;
    }
    const Span key = Trim(Span{s.begin, equals});
    Span value = Trim(Span{equals + 1, s.end});
    if (!IsKey(key)) {
        return LineError::BadKey;
    }
    const LineError quote = UnquoteValue(&value);
    if (quote != LineError::None) {
        return quote;
    }
    Builder* b = &p->builder;
    // Counts the dot and both terminators. For section "bios" and "date = x" that is 4 + 1 + 4 + 1
    // + 2 = 12 bytes; outside a section the dot's byte is simply left over.
    if (!Reserve(b, p->section.size() + 1 + key.size() + value.size() + 2)) {
        return LineError::NoMemory;
    }
    const size_t keyAt = b->used;
    if (p->section.size() != 0) {
        AppendLower(b, p->section);
        b->list->storage[b->used++] = '.';
    }
    AppendLower(b, key);
    Terminate(b);
    const size_t valueAt = AppendVerbatim(b, value);
    Terminate(b);
    return AddItem(b, keyAt, valueAt, p->line) ? LineError::None : LineError::NoMemory;
}

LineError ParseLine(Parser* p, Span raw) {
    // The length includes a trailing CR, and the checks down to the CR test apply to comment lines
    // too.
    if (raw.size() > kMaxLineBytes) {
        return LineError::LineTooLong;
    }
    if (std::memchr(raw.begin, '\0', raw.size()) != nullptr) {
        return LineError::NulByte;
    }
    // A CR is part of a CRLF line end only; one inside a line means CR-only line ends.
    const char* cr = static_cast<const char*>(std::memchr(raw.begin, '\r', raw.size()));
    if (cr != nullptr && cr + 1 != raw.end) {
        return LineError::LoneCarriageReturn;
    }
    const Span s = Trim(raw);
    if (s.size() == 0 || *s.begin == '#' || *s.begin == ';') {
        return LineError::None;
    }
    if (*s.begin == '[') {
        return ParseSection(p, s);
    }
    return ParseAssignment(p, s);
}

// Frees the partial list, so the caller has nothing to release after an error.
BLStatus Fail(KeyValueList* list, LineProblem* problem, LineError error, uint32_t line) {
    KeyValueFree(list);
    problem->error = error;
    problem->line = line;
    return error == LineError::NoMemory ? BLS_NO_RESOURCE : BLS_BAD_FORMAT;
}

} // namespace

// The list is overwritten without being freed, so it must not still own an earlier result. On
// success the caller releases it with KeyValueFree; an empty text succeeds with no items.
BLStatus KeyValueParse(const char* text, size_t length, KeyValueList* list, LineProblem* problem) {
    *list = {};
    *problem = {};
    if (length > kMaxFileBytes) {
        return Fail(list, problem, LineError::FileTooLarge, 0);
    }
    Parser p = {};
    p.builder.list = list;
    const char* cursor = text;
    const char* end = text + length;
    // Editors on Windows may start a UTF-8 file with a byte-order mark.
    static constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
    if (length >= 3 && std::memcmp(text, kUtf8Bom, 3) == 0) {
        cursor += 3;
    }
    while (cursor < end) {
        const char* newline = static_cast<const char*>(std::memchr(cursor, '\n', end - cursor));
        const char* lineEnd = newline != nullptr ? newline : end;
        // Counted before parsing so that the first line is reported as 1; 0 is left for problems
        // of the whole file.
        ++p.line;
        const LineError error = ParseLine(&p, Span{cursor, lineEnd});
        if (error != LineError::None) {
            return Fail(list, problem, error, p.line);
        }
        // A last line without a line feed is parsed like the others.
        cursor = newline != nullptr ? newline + 1 : end;
    }
    ResolveOffsets(list);
    return BLS_OK;
}

void KeyValueFree(KeyValueList* list) {
    BLMemFree(list->items);
    BLMemFree(list->storage);
    *list = {};
}

// The sizes in these texts repeat kMaxFileBytes and kMaxLineBytes and must change with them.
const char* LineErrorText(LineError error) {
    switch (error) {
    case LineError::None:
        return "no error";
    case LineError::FileTooLarge:
        return "the file is larger than 1 MiB";
    case LineError::LineTooLong:
        return "the line is longer than 1024 bytes";
    case LineError::NulByte:
        return "the line holds a zero byte";
    case LineError::BadSection:
        return "malformed section header";
    case LineError::MissingEquals:
        return "expected 'key = value'";
    case LineError::BadKey:
        return "malformed key";
    case LineError::UnclosedQuote:
        return "unclosed quote";
    case LineError::LoneCarriageReturn:
        return "carriage return without line feed: line ends must be LF or CRLF";
    case LineError::NoMemory:
        return "out of memory";
    }
    return "unknown error";
}

} // namespace tqvemu
