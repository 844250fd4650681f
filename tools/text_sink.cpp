/*
 * Formats the tool's text and hands it to the sink's write function along with its context. Print
 * and PrintField share PrintArgs and its fixed buffer, while PrintText passes a string of any
 * length straight through.
 */
#include "tools/text_sink.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tqvtool {
namespace {

constexpr int kLabelWidth = 26;

void PrintArgs(const TextSink& sink, const char* format, va_list args) {
    char text[1024];
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length > 0) {
        // vsnprintf returns the length the whole text would have had, so 2000 has to become the
        // 1023 bytes really in the buffer.
        const size_t written = static_cast<size_t>(length) < sizeof text
                                   ? static_cast<size_t>(length)
                                   : sizeof text - 1;
        sink.write(sink.context, text, written);
    }
}

} // namespace

void Print(const TextSink& sink, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintArgs(sink, format, args);
    va_end(args);
}

void PrintText(const TextSink& sink, const char* text) {
    sink.write(sink.context, text, std::strlen(text));
}

void PrintField(const TextSink& sink, const char* label, const char* format, ...) {
    Print(sink, "%-*s: ", kLabelWidth, label);
    va_list args;
    va_start(args, format);
    PrintArgs(sink, format, args);
    va_end(args);
    PrintText(sink, "\n");
}

} // namespace tqvtool
