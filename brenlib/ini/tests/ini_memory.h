// In-memory line sources and sinks for the INI line algorithms: a text read like a file read as
// bytes (pieces of at most capacity - 1 characters, each ending after its LF), with a read
// error or a failing write at a chosen step.
#ifndef BRENLIB_INI_TESTS_INI_MEMORY_H
#define BRENLIB_INI_TESTS_INI_MEMORY_H

#include <cstring>
#include <string>

#include "brenlib/ini/ini_lines.h"

namespace initest {

struct MemorySource {
    std::string text;
    size_t position = 0;
    int failAtLine = -1; // 0-based; -1 never
    int lines = 0;

    static blini::LineSource::Result Next(void* context, char* line, uint32_t capacity,
                                          uint32_t* length) {
        auto* self = static_cast<MemorySource*>(context);
        if (self->lines++ == self->failAtLine) {
            return blini::LineSource::kError;
        }
        if (self->position >= self->text.size()) {
            return blini::LineSource::kEnd;
        }
        size_t count = 0;
        while (count + 1 < capacity && self->position < self->text.size()) {
            const char c = self->text[self->position++];
            line[count++] = c;
            if (c == '\n') {
                break;
            }
        }
        line[count] = '\0';
        *length = static_cast<uint32_t>(count);
        return blini::LineSource::kLine;
    }
    blini::LineSource Source() { return blini::LineSource{this, Next}; }
};

struct MemorySink {
    std::string text;
    int failAtWrite = -1; // 0-based; -1 never
    int writes = 0;

    static bool Write(void* context, const char* text, uint32_t length) {
        auto* self = static_cast<MemorySink*>(context);
        if (self->writes++ == self->failAtWrite) {
            return false;
        }
        self->text.append(text, length);
        return true;
    }
    blini::LineSink Sink() { return blini::LineSink{this, Write, "\n"}; }
};

// A zero-separated list ended by an empty name, as one string with "|" for each zero.
inline std::string ShowList(const char* list, uint32_t size) {
    std::string shown;
    for (uint32_t i = 0; i < size; ++i) {
        shown += list[i] == '\0' ? '|' : list[i];
    }
    return shown;
}

} // namespace initest

#endif
