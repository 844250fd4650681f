// The caller's texts made safe for each log file. Internal to the event-log service.
//
// Input is UTF-8 from the caller, trusted in nothing: an ill-formed sequence (a stray or missing
// continuation byte, an overlong form such as C0 80, an encoded surrogate such as ED A0 80, a
// code point above U+10FFFF) becomes one U+FFFD for its longest well-formed start, at least one
// byte. What else is replaced depends on the log: docs/eventlog.md and docs/xml.md list it.
#ifndef BRENLIB_LOG_LOG_FIELDS_H
#define BRENLIB_LOG_LOG_FIELDS_H

#include "brenlib/core/blcore.h"
#include "brenlib/text/bltext.h"

#include <stddef.h>

namespace bllog {

constexpr uint32_t kReplacement = 0xFFFD;

// One code point from text (available bytes, at least 1): the bytes it used.
uint32_t DecodeUtf8(const unsigned char* text, size_t available, uint32_t* codePoint);

// The text as one text-log line in UTF-16: controls, line and paragraph separators cannot end
// the line. At most capacity units and a terminator go to out; *units is the length.
// BLS_BUFFER_TOO_SMALL when the line would not fit, BLS_INVALID_PARAM for a null text.
BLStatus TextLogLine(const char* text, BLWChar* out, uint32_t capacity, uint32_t* units);

// Appends length bytes of text to out as XML character data, escaped once: the markup
// characters as entities, CR as a character reference, characters XML 1.0 forbids replaced.
// false when out could not grow (it is then left as it was).
bool AppendXmlText(TextBuffer* out, const char* text, size_t length);

} // namespace bllog

#endif
