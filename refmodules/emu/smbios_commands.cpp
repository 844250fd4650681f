#include "refmodules/emu/smbios_commands.h"
#include "refmodules/emu/bytes.h"
#include "refmodules/emu/firmware_log.h"
#include "refmodules/tqvmodules.h"

#include <cstring>

namespace tqvemu {
namespace {

uint8_t* Bytes(SmbiosCommandBlock* block) {
    return reinterpret_cast<uint8_t*>(block);
}
template <class T> T In(SmbiosCommandBlock* block, size_t offset) {
    return Load<T>(Bytes(block) + offset);
}
template <class T> void Out(SmbiosCommandBlock* block, size_t offset, T value) {
    Store<T>(Bytes(block) + offset, value);
}

uint8_t TableSourceCode(TableSource source) {
    switch (source) {
    case TableSource::File:
        return TQVM_TABLE_FILE;
    case TableSource::Firmware:
        return TQVM_TABLE_FIRMWARE;
    default:
        return TQVM_TABLE_BUILTIN;
    }
}

uint32_t TableInfo(const Controller& c, SmbiosCommandBlock* block) {
    const SmbiosTable* table = c.table;
    std::memset(block->fields, 0, 16);
    Out<int16_t>(block, 8, table != nullptr ? 1 : 0);
    if (table == nullptr) {
        return TQVM_STATUS_NO_TABLE;
    }
    block->fields[2] = table->major;
    block->fields[3] = table->minor;
    block->fields[4] = table->docrev;
    block->fields[5] = TableSourceCode(c.machine->tableSource);
    Out<uint16_t>(block, 14, table->structureCount);
    Out<uint32_t>(block, 16, table->length);
    Out<uint16_t>(block, 20, 0);
    Out<uint16_t>(block, 22, table->largestStructure);
    return TQVM_STATUS_OK;
}

// Copies a found structure into the caller's buffer (offsets 11 and 13) and reports its length
// and handle (17 and 19).
uint32_t CopyStructure(const SmbiosRequestContext& context, const SmbiosStructure& s,
                       SmbiosCommandBlock* block) {
    const uint16_t size = In<uint16_t>(block, 11);
    Out<uint16_t>(block, 17, static_cast<uint16_t>(s.totalLength));
    Out<uint16_t>(block, 19, s.handle);
    if (size < s.totalLength) {
        return TQVM_STATUS_BUFFER_TOO_SMALL;
    }
    uint8_t* buffer =
        context.resolve(In<uint32_t>(block, 13), s.totalLength, context.resolveContext);
    if (buffer == nullptr) {
        return TQVM_STATUS_BAD_REQUEST;
    }
    std::memcpy(buffer, s.bytes, s.totalLength);
    return TQVM_STATUS_OK;
}

uint32_t StructureByType(const SmbiosRequestContext& context, SmbiosCommandBlock* block) {
    const SmbiosTable* table = context.controller->table;
    if (table == nullptr) {
        return TQVM_STATUS_NO_TABLE;
    }
    SmbiosStructure s = {};
    if (!SmbiosFindStructure(*table, block->fields[0], In<uint16_t>(block, 9), &s)) {
        return TQVM_STATUS_NOT_FOUND;
    }
    return CopyStructure(context, s, block);
}

// The structures from a byte offset of the table (offset 21) on, in table order, as many whole
// ones as the buffer holds (at least one): a reader walks the table in a few requests instead
// of one per structure. The reply gives the bytes copied (17), the first one's handle (19), the
// offset after the last one copied (25) and their count (29).
uint32_t StructuresFrom(const SmbiosRequestContext& context, SmbiosCommandBlock* block) {
    const SmbiosTable* table = context.controller->table;
    if (table == nullptr) {
        return TQVM_STATUS_NO_TABLE;
    }
    const ByteView view = {table->bytes, table->length};
    const uint32_t first = In<uint32_t>(block, 21);
    uint32_t offset = first;
    SmbiosStructure s = {};
    TableProblem problem = {};
    if (offset >= table->length || !SmbiosReadStructure(view, &offset, &s, &problem)) {
        return TQVM_STATUS_NOT_FOUND;
    }
    const uint16_t size = In<uint16_t>(block, 11);
    Out<uint16_t>(block, 19, s.handle);
    if (size < s.totalLength) {
        Out<uint16_t>(block, 17, static_cast<uint16_t>(s.totalLength));
        return TQVM_STATUS_BUFFER_TOO_SMALL;
    }
    uint32_t end = offset;
    uint16_t count = 1;
    while (s.type != kEndOfTable && SmbiosReadStructure(view, &offset, &s, &problem) &&
           offset - first <= size) {
        end = offset;
        ++count;
    }
    const uint32_t length = end - first;
    uint8_t* buffer = context.resolve(In<uint32_t>(block, 13), length, context.resolveContext);
    if (buffer == nullptr) {
        return TQVM_STATUS_BAD_REQUEST;
    }
    std::memcpy(buffer, table->bytes + first, length);
    Out<uint16_t>(block, 17, static_cast<uint16_t>(length));
    Out<uint32_t>(block, 25, end);
    Out<uint16_t>(block, 29, count);
    return TQVM_STATUS_OK;
}

uint32_t LogInfo(const Controller& c, SmbiosCommandBlock* block) {
    const ControllerState& s = *c.state;
    Out<uint16_t>(block, 8, c.machine->firmwareLog != 0 ? 1 : 0);
    Out<uint16_t>(block, 10, static_cast<uint16_t>(s.logCount));
    Out<uint16_t>(block, 12, static_cast<uint16_t>(kFirmwareLogCapacity));
    Out<uint32_t>(block, 14, s.logNextId);
    Out<uint32_t>(block, 18, 0);
    Out<uint32_t>(block, 22, TQVM_LOG_HEADER_SIZE);
    return TQVM_STATUS_OK;
}

uint32_t LogRead(const Controller& c, SmbiosCommandBlock* block) {
    const ControllerState& s = *c.state;
    const uint32_t index = In<uint32_t>(block, 8);
    Out<uint32_t>(block, 52, s.logCount);
    if (index >= s.logCount) {
        return TQVM_STATUS_NOT_FOUND;
    }
    const FirmwareLogRecord& record = s.log[index];
    Out<uint32_t>(block, 12, record.recordId);
    Out<uint32_t>(block, 16, record.timestamp);
    block->fields[12] = record.length;
    std::memset(Bytes(block) + 21, 0, kLogEntryMax);
    std::memcpy(Bytes(block) + 21, record.entry, record.length);
    return TQVM_STATUS_OK;
}

// The header area before the entry gets the record id and time the firmware gave it.
uint32_t LogSubmit(const SmbiosRequestContext& context, SmbiosCommandBlock* block) {
    Controller* c = context.controller;
    const uint32_t length = In<uint32_t>(block, 8);
    if (length < TQVM_LOG_HEADER_SIZE || length - TQVM_LOG_HEADER_SIZE > kLogEntryMax) {
        return TQVM_STATUS_BAD_REQUEST;
    }
    uint8_t* buffer = context.resolve(In<uint32_t>(block, 12), length, context.resolveContext);
    if (buffer == nullptr) {
        return TQVM_STATUS_BAD_REQUEST;
    }
    const uint8_t* entry = buffer + TQVM_LOG_HEADER_SIZE;
    const uint32_t entryLength = length - TQVM_LOG_HEADER_SIZE;
    if (!FirmwareLogEntryValid(entry, entryLength)) {
        return TQVM_STATUS_BAD_REQUEST;
    }
    const uint32_t timestamp = IpmiTimestamp(c->nowMs);
    const uint32_t id =
        FirmwareLogAppend(c->state, entry, static_cast<uint8_t>(entryLength), timestamp);
    c->changed = true;
    Store<uint32_t>(buffer, id);
    Store<uint32_t>(buffer + 4, timestamp);
    Out<uint32_t>(block, 16, id);
    return TQVM_STATUS_OK;
}

uint32_t LogClear(Controller* c, SmbiosCommandBlock* block) {
    if (std::memcmp(block->fields, "CLR", 3) != 0) {
        return TQVM_STATUS_BAD_REQUEST;
    }
    FirmwareLogClear(c->state);
    c->changed = true;
    return TQVM_STATUS_OK;
}

// The controller's management function answers when the query names it: the maker's vendor
// identifier, its device identifier, the first instance and its function number.
uint32_t Rbq4Info(const Controller& c, SmbiosCommandBlock* block) {
    const MachineDescription& m = *c.machine;
    if (m.rbq4 == 0 || In<uint16_t>(block, 8) != kMakerVendorId ||
        In<uint16_t>(block, 10) != m.rbq4DeviceId || In<uint16_t>(block, 12) != 0 ||
        block->fields[6] != m.rbq4Pci[2]) {
        return TQVM_STATUS_NOT_FOUND;
    }
    block->fields[8] = m.rbq4Pci[0];
    block->fields[9] = m.rbq4Pci[1];
    block->fields[10] = m.rbq4Pci[2];
    block->fields[11] = m.rbq4Revision;
    block->fields[12] = m.firmware[0];
    block->fields[13] = m.firmware[1];
    return TQVM_STATUS_OK;
}

uint32_t ServeLogCommand(const SmbiosRequestContext& context, SmbiosCommandBlock* block) {
    Controller* c = context.controller;
    if (c->state == nullptr) {
        return TQVM_STATUS_STATE_UNAVAILABLE;
    }
    if (block->code == TQVM_SMBIOS_LOG_INFO) {
        return LogInfo(*c, block);
    }
    if (c->machine->firmwareLog == 0) {
        return TQVM_STATUS_LOG_DISABLED;
    }
    switch (block->code) {
    case TQVM_SMBIOS_LOG_READ:
        return LogRead(*c, block);
    case TQVM_SMBIOS_LOG_SUBMIT:
        return LogSubmit(context, block);
    default:
        return LogClear(c, block);
    }
}

} // namespace

bool SmbiosCommandNeedsState(uint32_t code) {
    return code >= TQVM_SMBIOS_LOG_INFO && code <= TQVM_SMBIOS_LOG_CLEAR;
}

void SmbiosCommandServe(const SmbiosRequestContext& context, SmbiosCommandBlock* block) {
    switch (block->code) {
    case TQVM_SMBIOS_TABLE_INFO:
        block->status = TableInfo(*context.controller, block);
        return;
    case TQVM_SMBIOS_STRUCTURE_BY_TYPE:
        block->status = StructureByType(context, block);
        return;
    case TQVM_SMBIOS_STRUCTURES_FROM:
        block->status = StructuresFrom(context, block);
        return;
    case TQVM_SMBIOS_RBQ4_INFO:
        block->status = Rbq4Info(*context.controller, block);
        return;
    default:
        block->status = SmbiosCommandNeedsState(block->code) ? ServeLogCommand(context, block)
                                                             : TQVM_STATUS_UNKNOWN_CODE;
        return;
    }
}

} // namespace tqvemu
