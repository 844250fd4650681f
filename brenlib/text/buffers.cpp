// Growable narrow and UTF-16 text buffers and the appends that convert between them.
#include "brenlib/text/text_internal.h"

#include <string.h>

namespace {

constexpr uint32_t kOneMiB = 1048576;

// Doubling below 1 MiB, 25 % steps from there, never less than the need; building a large text
// by many small appends stays linear and large buffers do not overshoot by much.
uint32_t GrownCapacity(uint32_t capacity, uint32_t need) {
    const uint64_t step =
        capacity < kOneMiB ? uint64_t{capacity} * 2 : uint64_t{capacity} * 125 / 100;
    if (step <= need) {
        return need;
    }
    return step > UINT32_MAX ? need : static_cast<uint32_t>(step);
}

template <class Unit> size_t UnitLength(const Unit* text) {
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

// The three fields of either buffer kind, so that one body serves both.
template <class Unit> struct BufferFields {
    Unit*& data;
    uint32_t& capacity;
    uint32_t& length;
};

template <class Unit> Unit* InitFields(BufferFields<Unit> buffer, uint32_t capacity) {
    buffer.data = nullptr;
    buffer.capacity = 0;
    buffer.length = 0;
    if (capacity == 0) {
        return nullptr;
    }
    // A wide buffer needs room for its terminator however small the request.
    const uint32_t bytes = capacity < sizeof(Unit) ? sizeof(Unit) : capacity;
    Unit* data = static_cast<Unit*>(BLMemAlloc(bytes));
    if (data == nullptr) {
        return nullptr;
    }
    data[0] = 0;
    buffer.data = data;
    buffer.capacity = bytes;
    return data;
}

// True when text lies inside the buffer's own block, which a growth would free under it.
template <class Unit> bool PointsInto(BufferFields<Unit> buffer, const Unit* text) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer.data);
    const uintptr_t at = reinterpret_cast<uintptr_t>(text);
    return at >= start && at < start + buffer.capacity;
}

template <class Unit> bool Reserve(BufferFields<Unit> buffer, uint64_t need) {
    if (need <= buffer.capacity) {
        return true;
    }
    if (need > UINT32_MAX) {
        return false;
    }
    const uint32_t capacity = GrownCapacity(buffer.capacity, static_cast<uint32_t>(need));
    Unit* data = static_cast<Unit*>(BLMemRealloc(buffer.data, capacity));
    if (data == nullptr) {
        return false;
    }
    buffer.data = data;
    buffer.capacity = capacity;
    return true;
}

template <class Unit>
Unit* AppendFields(BufferFields<Unit> buffer, const Unit* text, uint32_t count) {
    if (text == nullptr || buffer.data == nullptr) {
        return buffer.data;
    }
    const size_t units = count != 0 ? count : UnitLength(text);
    const uint64_t need = (uint64_t{buffer.length} + units + 1) * sizeof(Unit);
    const bool own = PointsInto(buffer, text);
    const size_t ownOffset = own ? static_cast<size_t>(text - buffer.data) : 0;
    if (!Reserve(buffer, need)) {
        return nullptr;
    }
    if (own) {
        text = buffer.data + ownOffset;
    }
    memmove(buffer.data + buffer.length, text, units * sizeof(Unit));
    buffer.length += static_cast<uint32_t>(units);
    buffer.data[buffer.length] = 0;
    return buffer.data;
}

template <class Unit> void FreeFields(BufferFields<Unit> buffer) {
    BLMemFree(buffer.data);
    buffer.data = nullptr;
    buffer.capacity = 0;
    buffer.length = 0;
}

BufferFields<char> Fields(TextBuffer* buffer) {
    return {buffer->data, buffer->capacity, buffer->length};
}

BufferFields<BLWChar> Fields(WideTextBuffer* buffer) {
    return {buffer->data, buffer->capacity, buffer->length};
}

// Converts up to `limit` source units into a scratch block of `unitsPerSource` output units per
// source unit (plus the terminator) and appends the result to target. A text that does not
// convert appends nothing and answers target's data; a failed allocation answers null.
template <class To, class From, class Target>
To* AppendConverted(Target* target, const From* text, size_t limit, uint32_t unitsPerSource,
                    BLStatus (*convert)(To*, uint32_t*, const From*, size_t),
                    To* (*append)(Target*, const To*, uint32_t)) {
    const uint64_t scratchBytes = (uint64_t{limit} * unitsPerSource + 1) * sizeof(To);
    if (scratchBytes > UINT32_MAX) {
        return nullptr;
    }
    uint32_t size = static_cast<uint32_t>(scratchBytes);
    To* scratch = static_cast<To*>(BLMemAlloc(size));
    if (scratch == nullptr) {
        return nullptr;
    }
    To* result = target->data;
    if (convert(scratch, &size, text, limit) == BLS_OK && size > sizeof(To)) {
        result = append(target, scratch, static_cast<uint32_t>(size / sizeof(To) - 1));
    }
    BLMemFree(scratch);
    return result;
}

// A UTF-8 byte gives at most one unit (four bytes give two).
BLWChar* AppendConvertedUtf8(WideTextBuffer* wide, const char* text, size_t limit) {
    return AppendConverted(wide, text, limit, 1, bltext::Utf8ToWide, BLWideBufferAppend);
}

} // namespace

extern "C" {

char* BLTextBufferInit(TextBuffer* buffer, uint32_t capacity) {
    return buffer != nullptr ? InitFields(Fields(buffer), capacity) : nullptr;
}

char* BLTextBufferAppend(TextBuffer* buffer, const char* text, uint32_t count) {
    return buffer != nullptr ? AppendFields(Fields(buffer), text, count) : nullptr;
}

void BLTextBufferFree(TextBuffer* buffer) {
    if (buffer != nullptr) {
        FreeFields(Fields(buffer));
    }
}

BLWChar* BLWideBufferInit(WideTextBuffer* buffer, uint32_t capacity) {
    return buffer != nullptr ? InitFields(Fields(buffer), capacity) : nullptr;
}

BLWChar* BLWideBufferAppend(WideTextBuffer* buffer, const BLWChar* text, uint32_t count) {
    return buffer != nullptr ? AppendFields(Fields(buffer), text, count) : nullptr;
}

void BLWideBufferFree(WideTextBuffer* buffer) {
    if (buffer != nullptr) {
        FreeFields(Fields(buffer));
    }
}

BLWChar* BLAppendUtf8ToWide(WideTextBuffer* wide, const char* text, uint32_t count) {
    if (wide == nullptr) {
        return nullptr;
    }
    if (text == nullptr || wide->data == nullptr) {
        return wide->data;
    }
    return AppendConvertedUtf8(wide, text, count != 0 ? count : strlen(text));
}

BLWChar* BLAppendBufferToWide(WideTextBuffer* wide, const TextBuffer* text) {
    if (wide == nullptr || wide->data == nullptr) {
        return nullptr;
    }
    if (text == nullptr || text->data == nullptr) {
        return wide->data;
    }
    return AppendConvertedUtf8(wide, text->data, text->length);
}

char* BLAppendWideToBuffer(TextBuffer* buffer, const BLWChar* text, uint32_t count) {
    if (buffer == nullptr) {
        return nullptr;
    }
    if (text == nullptr || buffer->data == nullptr) {
        return buffer->data;
    }
    // A unit needs at most three bytes (a surrogate pair takes four for two units).
    return AppendConverted(buffer, text, count != 0 ? count : UnitLength(text), 3,
                           bltext::WideToUtf8, BLTextBufferAppend);
}

BLStatus BLAppendHexDumpToWide(WideTextBuffer* wide, const uint8_t* bytes, uint32_t count,
                               uint32_t base) {
    TextBuffer dump;
    if (BLTextBufferInit(&dump, bltext::kHexDumpScratch) == nullptr) {
        return BLS_NO_RESOURCE;
    }
    BLStatus status = BLHexDump(&dump, bytes, count, base);
    if (status == BLS_OK && BLAppendBufferToWide(wide, &dump) == nullptr) {
        status = BLS_FAILED;
    }
    BLTextBufferFree(&dump);
    return status;
}

} // extern "C"
