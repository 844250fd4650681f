// Fuzzes BLFormatV with random formats, buffer sizes and arguments.
//
// A random format may read any argument as an int, a pointer, a string, a UTF-16 string, a %n
// target or a double, and may read one argument per format character. So the harness passes
// more arguments than the format has characters, and makes each of them valid for every reading:
// eight random doubles fill the floating-point registers, and every other argument is either a
// pointer to a scratch block that is at once a narrow string, a UTF-16 string and a writable int
// (whatever %n stores there, a terminator stays behind it), or, in the second mode, a random word
// while the format's s, S and n are turned into d so nothing is dereferenced.
#include "brenlib/fmt/blformat.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kMaxFormat = 200;
constexpr size_t kSlots = kMaxFormat + 8; // one read per format character at most

int32_t FormatVariadic(char* buffer, uint32_t size, uint32_t* truncated, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t stored = BLFormatV(buffer, size, truncated, format, args);
    va_end(args);
    return stored;
}

template <size_t... I>
int32_t CallWithSlots(char* buffer, uint32_t size, uint32_t* truncated, const char* format,
                      const double (&d)[8], const uintptr_t (&slot)[kSlots],
                      std::index_sequence<I...>) {
    return FormatVariadic(buffer, size, truncated, format, d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                          d[7], slot[I]...);
}

// Takes `count` bytes from the input, or zeros once it runs out.
void Take(const uint8_t*& data, size_t& size, void* out, size_t count) {
    const size_t available = size < count ? size : count;
    std::memset(out, 0, count);
    std::memcpy(out, data, available);
    data += available;
    size -= available;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t control[2];
    Take(data, size, control, sizeof control);
    double doubles[8];
    Take(data, size, doubles, sizeof doubles);
    const bool dereferencing = (control[1] & 1) == 0;
    const bool nullBuffer = (control[1] & 2) != 0;
    const uint32_t bufferSize = control[0];

    char format[kMaxFormat + 1];
    const size_t length = size < kMaxFormat ? size : kMaxFormat;
    std::memcpy(format, data, length);
    format[length] = '\0';

    alignas(8) uint8_t scratch[16] = {'a', 0, 'b', 0, 0, 0, 0, 0};
    uintptr_t slots[kSlots];
    for (size_t i = 0; i < kSlots; ++i) {
        slots[i] = dereferencing ? reinterpret_cast<uintptr_t>(scratch)
                                 : static_cast<uintptr_t>(i * 0x9E3779B97F4A7C15u ^ control[1]);
    }
    if (!dereferencing) {
        for (size_t i = 0; i < length; ++i) {
            if (format[i] == 's' || format[i] == 'S' || format[i] == 'n') {
                format[i] = 'd';
            }
        }
    }

    // Exactly the requested size, so a write past it is an out-of-bounds write.
    char* buffer =
        nullBuffer ? nullptr : static_cast<char*>(std::malloc(bufferSize > 0 ? bufferSize : 1u));
    uint32_t truncated = 7;
    const int32_t stored = CallWithSlots(buffer, bufferSize, &truncated, format, doubles, slots,
                                         std::make_index_sequence<kSlots>());
    const int32_t limit = bufferSize == 0 ? 0 : static_cast<int32_t>(bufferSize) - 1;
    if (stored < 0 || stored > limit || truncated > 1) {
        std::abort();
    }
    if (buffer != nullptr && bufferSize > 0 && buffer[stored] != '\0') {
        std::abort();
    }
    std::free(buffer);
    return 0;
}
