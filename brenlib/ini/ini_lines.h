// The INI line format and the algorithms over it, independent of where the lines come from:
// the file layer feeds them from streams, tests and the fuzz target from memory.
#ifndef BRENLIB_INI_INI_LINES_H
#define BRENLIB_INI_INI_LINES_H

#include "brenlib/core/blcore.h"

namespace blini {

// Lines are read as bytes in pieces of at most 8450 characters (line end included) plus a
// terminator: the longest line written (255-character key, "=", 8192-character value, CR LF)
// fits.
constexpr uint32_t kLinePiece = 8450;
constexpr uint32_t kLineCapacity = kLinePiece + 1;
constexpr uint32_t kMaxName = 255;
constexpr uint32_t kMaxValue = 8192;

// Delivers the next line (terminated, at most capacity - 1 characters) into line, with its
// length: a zero byte inside a line is carried through a copy, not taken for its end.
struct LineSource {
    enum Result { kLine, kEnd, kError };
    void* context;
    Result (*next)(void* context, char* line, uint32_t capacity, uint32_t* length);
};

// Writes length bytes: true on success. New lines end in lineEnd (the platform's: CR LF on
// Windows); copied lines keep the ends they had.
struct LineSink {
    void* context;
    bool (*write)(void* context, const char* text, uint32_t length);
    const char* lineEnd;
};

// A header line: blanks, "[", the name up to the first "]". kNotHeader for any other line,
// kMalformed for "[" without "]".
enum class Header { kNotHeader, kMalformed, kHeader };
struct Span {
    const char* text;
    uint32_t length;
};
Header ParseHeader(const char* line, Span* name);

// The readers' key line: not a comment (";" or "#" in the first column), key from the first
// non-blank character up to the first "=", value from there up to the line end.
bool ParseKeyLine(const char* line, Span* key, Span* value);

bool SpanEquals(Span span, const char* text);

// The reading algorithms; line is a scratch of kLineCapacity bytes.
BLStatus ListSections(const LineSource& source, char* line, char* out, uint32_t* size);
BLStatus ListKeys(const LineSource& source, char* line, const char* section, char* out,
                  uint32_t* size);
BLStatus FindValue(const LineSource& source, char* line, const char* section, const char* key,
                   char* out, uint32_t* size);

// Copies source to sink with the key set (value non-null), deleted (null value) or, with a null
// key, the whole section dropped. A key set in a section the file lacks comes in a new section
// "[section]" at the end, after a blank line when the file is not empty. BLS_NO_SECTION when
// the section to delete from is not there.
BLStatus Rewrite(const LineSource& source, const LineSink& sink, char* line, const char* section,
                 const char* key, const char* value);

} // namespace blini

#endif
