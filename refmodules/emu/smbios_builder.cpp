#include "refmodules/emu/smbios_builder.h"
#include "refmodules/emu/bytes.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace tqvemu {
namespace {

// One structure being built: its formatted area and its string set.
struct Structure {
    uint8_t formatted[64];
    uint8_t length;
    char strings[16 * kTextBytes + 2];
    size_t stringBytes;
    uint8_t stringCount;
};

void Begin(Structure* s, uint8_t type, uint8_t length, uint16_t handle) {
    std::memset(s, 0, sizeof *s);
    s->length = length;
    s->formatted[0] = type;
    s->formatted[1] = length;
    Store<uint16_t>(s->formatted + 2, handle);
}

template <class T> void Set(Structure* s, size_t offset, T value) {
    Store<T>(s->formatted + offset, value);
}

// Adds a string and stores its number at offset; an empty string stays number 0 ("Not
// Specified" to readers).
void SetString(Structure* s, size_t offset, const char* text) {
    const size_t length = std::strlen(text);
    if (length == 0) {
        return;
    }
    std::memcpy(s->strings + s->stringBytes, text, length + 1);
    s->stringBytes += length + 1;
    s->formatted[offset] = ++s->stringCount;
}

// String fields at consecutive offsets from offset on; the strings are numbered in this order.
void SetStrings(Structure* s, size_t offset, std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        SetString(s, offset++, text);
    }
}

struct Output {
    uint8_t* data;
    size_t size;
    size_t capacity;
    bool failed;
};

void Append(Output* out, const void* bytes, size_t count) {
    if (out->failed) {
        return;
    }
    if (out->size + count > out->capacity) {
        size_t capacity = out->capacity == 0 ? 2048 : out->capacity * 2;
        while (capacity < out->size + count) {
            capacity *= 2;
        }
        auto* grown = static_cast<uint8_t*>(BLMemRealloc(out->data, capacity));
        if (grown == nullptr) {
            out->failed = true;
            return;
        }
        out->data = grown;
        out->capacity = capacity;
    }
    std::memcpy(out->data + out->size, bytes, count);
    out->size += count;
}

void End(Output* out, const Structure& s) {
    static constexpr uint8_t kZeros[2] = {0, 0};
    Append(out, s.formatted, s.length);
    Append(out, s.strings, s.stringBytes);
    // No strings: two zero bytes; otherwise one more after the last string's own.
    Append(out, kZeros, s.stringBytes == 0 ? 2 : 1);
}

void AddBios(Output* out, const MachineDescription& m) {
    Structure s;
    Begin(&s, 0, 0x1A, 0x0000);
    SetString(&s, 0x04, m.biosVendor);
    SetString(&s, 0x05, m.biosVersion);
    Set<uint16_t>(&s, 0x06, 0xF000);
    SetString(&s, 0x08, m.biosDate);
    s.formatted[0x09] = 0xFF; // ROM size: see the extended size
    // PCI, upgradeable, shadowing, selectable boot, EDD; ACPI and USB legacy; UEFI.
    Set<uint64_t>(&s, 0x0A, 0x0000000000099880ull);
    s.formatted[0x12] = 0x03;
    s.formatted[0x13] = 0x0C;
    s.formatted[0x14] = m.biosRelease[0];
    s.formatted[0x15] = m.biosRelease[1];
    s.formatted[0x16] = 0xFF;
    s.formatted[0x17] = 0xFF;
    Set<uint16_t>(&s, 0x18, 32); // MB
    End(out, s);
}

void AddSystem(Output* out, const MachineDescription& m) {
    Structure s;
    Begin(&s, 1, 0x1B, 0x0100);
    SetStrings(&s, 0x04, {m.systemManufacturer, m.systemProduct, m.systemVersion, m.systemSerial});
    // The byte order follows the table's version, as every reader of the table decides it.
    SmbiosUuidStore(s.formatted + 0x08, m.uuid,
                    SmbiosUuidFieldsLittleEndian(m.smbiosVersion[0], m.smbiosVersion[1]));
    s.formatted[0x18] = 0x06; // power switch
    SetStrings(&s, 0x19, {m.systemSku, m.systemFamily});
    End(out, s);
}

void AddBaseboard(Output* out, const MachineDescription& m) {
    Structure s;
    Begin(&s, 2, 0x0F, 0x0200);
    SetStrings(
        &s, 0x04,
        {m.boardManufacturer, m.boardProduct, m.boardVersion, m.boardSerial, m.boardAssetTag});
    s.formatted[0x09] = 0x09; // hosting board, replaceable
    Set<uint16_t>(&s, 0x0B, 0x0300);
    s.formatted[0x0D] = 0x0A; // motherboard
    End(out, s);
}

void AddChassis(Output* out, const MachineDescription& m) {
    Structure s;
    Begin(&s, 3, 0x16, 0x0300);
    SetString(&s, 0x04, m.chassisManufacturer);
    s.formatted[0x05] = m.chassisType;
    SetStrings(&s, 0x06, {m.chassisVersion, m.chassisSerial, m.chassisAssetTag});
    s.formatted[0x09] = 0x03; // safe
    s.formatted[0x0A] = 0x03;
    s.formatted[0x0B] = 0x03;
    s.formatted[0x0C] = 0x03; // no security
    s.formatted[0x11] = 0x02; // 2U
    s.formatted[0x12] = 0x02; // power cords
    End(out, s);
}

uint8_t SaturateByte(uint16_t value) {
    return value > 0xFF ? 0xFF : static_cast<uint8_t>(value);
}

void AddProcessor(Output* out, const MachineDescription& m, uint8_t index) {
    Structure s;
    Begin(&s, 4, 0x30, static_cast<uint16_t>(0x0400 + index));
    char socket[kTextBytes + 4];
    std::snprintf(socket, sizeof socket, "%.60s%u", m.cpuSocket[0] != '\0' ? m.cpuSocket : "CPU",
                  static_cast<unsigned>(index + 1));
    SetString(&s, 0x04, socket);
    s.formatted[0x05] = 0x03; // central processor
    s.formatted[0x06] = m.cpuFamily;
    SetString(&s, 0x07, m.cpuManufacturer);
    Set<uint64_t>(&s, 0x08, 0xBFEBFBFF000606A6ull);
    SetString(&s, 0x10, m.cpuVersion);
    s.formatted[0x11] = 0x8C; // 1.2 V
    Set<uint16_t>(&s, 0x12, 100);
    Set<uint16_t>(&s, 0x14, m.cpuMaxSpeed);
    Set<uint16_t>(&s, 0x16, m.cpuSpeed);
    s.formatted[0x18] = m.cpuSpeed != 0 ? 0x41 : 0x00; // populated and enabled
    s.formatted[0x19] = 0x01;
    Set<uint16_t>(&s, 0x1A, 0xFFFF);
    Set<uint16_t>(&s, 0x1C, 0xFFFF);
    Set<uint16_t>(&s, 0x1E, 0xFFFF);
    s.formatted[0x23] = SaturateByte(m.cpuCores);
    s.formatted[0x24] = SaturateByte(m.cpuCores);
    s.formatted[0x25] = SaturateByte(m.cpuThreads);
    Set<uint16_t>(&s, 0x26, 0x00FC); // 64-bit, multi-core, threads, execute protection, ...
    Set<uint16_t>(&s, 0x28, m.cpuFamily);
    Set<uint16_t>(&s, 0x2A, m.cpuCores);
    Set<uint16_t>(&s, 0x2C, m.cpuCores);
    Set<uint16_t>(&s, 0x2E, m.cpuThreads);
    End(out, s);
}

void AddMemoryArray(Output* out, const MachineDescription& m) {
    Structure s;
    Begin(&s, 16, 0x17, 0x1000);
    s.formatted[0x04] = 0x03; // system board
    s.formatted[0x05] = 0x03; // system memory
    s.formatted[0x06] = 0x06; // multi-bit ECC
    Set<uint32_t>(&s, 0x07, 0x80000000u);
    Set<uint16_t>(&s, 0x0B, 0xFFFE);
    Set<uint16_t>(&s, 0x0D, m.memoryDevices);
    Set<uint64_t>(&s, 0x0F, 2ull * 1024 * 1024 * 1024); // KB: 2 TB
    End(out, s);
}

void AddMemoryDevice(Output* out, const MachineDescription& m, uint8_t index) {
    Structure s;
    Begin(&s, 17, 0x28, static_cast<uint16_t>(0x1100 + index));
    Set<uint16_t>(&s, 0x04, 0x1000);
    Set<uint16_t>(&s, 0x06, 0xFFFE);
    Set<uint16_t>(&s, 0x08, 72);
    Set<uint16_t>(&s, 0x0A, 64);
    // Sizes from 32 GB - 1 MB on go to the extended size field.
    const bool extended = m.memorySizeMb >= 0x7FFF;
    Set<uint16_t>(&s, 0x0C, extended ? 0x7FFF : static_cast<uint16_t>(m.memorySizeMb));
    Set<uint32_t>(&s, 0x1C, extended ? m.memorySizeMb : 0);
    s.formatted[0x0E] = 0x09; // DIMM
    char locator[16];
    std::snprintf(locator, sizeof locator, "DIMM %c1", 'A' + index);
    SetString(&s, 0x10, locator);
    std::snprintf(locator, sizeof locator, "BANK %u", static_cast<unsigned>(index));
    SetString(&s, 0x11, locator);
    s.formatted[0x12] = m.memoryType;
    Set<uint16_t>(&s, 0x13, 0x2080); // synchronous, registered
    Set<uint16_t>(&s, 0x15, m.memorySpeed);
    SetString(&s, 0x17, m.memoryManufacturer);
    SetString(&s, 0x1A, m.memoryPartNumber);
    s.formatted[0x1B] = 0x02; // rank 2
    Set<uint16_t>(&s, 0x20, m.memorySpeed);
    Set<uint16_t>(&s, 0x22, 1200);
    Set<uint16_t>(&s, 0x24, 1200);
    Set<uint16_t>(&s, 0x26, 1200);
    End(out, s);
}

void AddBootInformation(Output* out) {
    Structure s;
    Begin(&s, 32, 0x0B, 0x2000);
    End(out, s);
}

void AddIpmiDevice(Output* out, const MachineDescription& m) {
    Structure s;
    Begin(&s, 38, 0x12, 0x2600);
    s.formatted[0x04] = m.ipmiInterface;
    s.formatted[0x05] = static_cast<uint8_t>(m.ipmiVersion[0] << 4 | (m.ipmiVersion[1] & 0x0F));
    s.formatted[0x06] = m.ipmiI2cAddress;
    s.formatted[0x07] = 0xFF; // no non-volatile storage device
    // The lowest bit says I/O space; the address's own lowest bit moves to the modifier byte.
    const bool io = m.ipmiInterface != kIpmiSsif;
    Set<uint64_t>(&s, 0x08, (m.ipmiBaseAddress & ~1ull) | (io ? 1u : 0u));
    s.formatted[0x10] = static_cast<uint8_t>((m.ipmiBaseAddress & 1u) << 4);
    End(out, s);
}

void AddEndOfTable(Output* out) {
    Structure s;
    Begin(&s, kEndOfTable, 4, 0x7F00);
    End(out, s);
}

} // namespace

BLStatus SmbiosTableBuild(const MachineDescription& m, SmbiosTable* table) {
    *table = {};
    Output out = {};
    AddBios(&out, m);
    AddSystem(&out, m);
    AddBaseboard(&out, m);
    AddChassis(&out, m);
    for (uint8_t i = 0; i < m.cpuCount; ++i) {
        AddProcessor(&out, m, i);
    }
    AddMemoryArray(&out, m);
    for (uint8_t i = 0; i < m.memoryDevices; ++i) {
        AddMemoryDevice(&out, m, i);
    }
    AddBootInformation(&out);
    if (m.ipmiInterface != kIpmiNone) {
        AddIpmiDevice(&out, m);
    }
    AddEndOfTable(&out);
    if (out.failed) {
        BLMemFree(out.data);
        return BLS_NO_RESOURCE;
    }
    TableProblem problem = {};
    return SmbiosTableAdopt(out.data, static_cast<uint32_t>(out.size), m.smbiosVersion[0],
                            m.smbiosVersion[1], table, &problem);
}

} // namespace tqvemu
