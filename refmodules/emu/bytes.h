// Little-endian reads and writes: checked ones for outside input, plain ones for fixed blocks.
#ifndef REFMODULES_EMU_BYTES_H
#define REFMODULES_EMU_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the block and table formats");

namespace tqvemu {

struct ByteView {
    const uint8_t* data;
    size_t size;
};

// True when size bytes at offset lie inside the view; never overflows.
inline bool Inside(ByteView view, size_t offset, size_t size) {
    return offset <= view.size && size <= view.size - offset;
}

// Reads a value at offset; false, with *out untouched, when it would run past the end.
template <class T> bool ReadAt(ByteView view, size_t offset, T* out) {
    if (!Inside(view, offset, sizeof(T))) {
        return false;
    }
    std::memcpy(out, view.data + offset, sizeof(T));
    return true;
}

template <class T> T Load(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <class T> void Store(uint8_t* bytes, T value) {
    std::memcpy(bytes, &value, sizeof value);
}

} // namespace tqvemu

#endif
