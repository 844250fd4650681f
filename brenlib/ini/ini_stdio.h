// The stream write both of the service's call tables use: a write to an open stdio stream is
// plain C on every platform. It stays a table entry so that tests can make a write fail. Internal.
#ifndef BRENLIB_INI_INI_STDIO_H
#define BRENLIB_INI_INI_STDIO_H

#include <stdint.h>
#include <stdio.h>

namespace blini {

// Writes length bytes: 0, or -1 when not all were written.
inline int32_t WriteAllToStream(FILE* stream, const char* text, uint32_t length) {
    return fwrite(text, 1, length, stream) == length ? 0 : -1;
}

} // namespace blini

#endif
