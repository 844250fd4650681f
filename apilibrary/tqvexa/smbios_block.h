// Little-endian, unaligned fields of a SmbiosCommandBlock, by offset from the block's start.
#ifndef APILIBRARY_TQVEXA_SMBIOS_BLOCK_H
#define APILIBRARY_TQVEXA_SMBIOS_BLOCK_H

#include "apilibrary/tqvexa/tqvexa.h"

#include <cstdint>
#include <cstring>

namespace tqvexa {

static_assert(sizeof(SmbiosCommandBlock) == 256, "the module's request block");

inline uint8_t* BlockBytes(SmbiosCommandBlock* block) {
    return reinterpret_cast<uint8_t*>(block);
}

template <class T> T ReadField(const SmbiosCommandBlock& block, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&block) + offset, sizeof value);
    return value;
}

template <class T> void WriteField(SmbiosCommandBlock* block, size_t offset, T value) {
    std::memcpy(BlockBytes(block) + offset, &value, sizeof value);
}

// Command codes the library sends itself.
constexpr uint32_t kSmbiosTableInfo = 1;
constexpr uint32_t kSmbiosStructureByType = 2;
constexpr uint32_t kLogBufferInfo = 30;
constexpr uint32_t kSubmitLogBuffer = 32;
constexpr uint32_t kRbq4InfoQuery = 41;

// A zeroed block for the RBQ4 information query.
SmbiosCommandBlock Rbq4QueryBlock();

} // namespace tqvexa

#endif
