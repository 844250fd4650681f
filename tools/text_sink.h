// Where the tool's text goes: standard output in the tool, a string in tests.
#ifndef TOOLS_TEXT_SINK_H
#define TOOLS_TEXT_SINK_H

#include <cstddef>

namespace tqvtool {

struct TextSink {
    void (*write)(void* context, const char* text, size_t length);
    void* context;
};

#define TQV_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))

// Formats at most 1023 bytes and writes them; longer output is cut.
void Print(const TextSink& sink, const char* format, ...) TQV_PRINTF_LIKE(2, 3);
void PrintText(const TextSink& sink, const char* text);
// "Label           : value" with the colon in the column ipmitool uses.
void PrintField(const TextSink& sink, const char* label, const char* format, ...)
    TQV_PRINTF_LIKE(3, 4);

} // namespace tqvtool

#endif
