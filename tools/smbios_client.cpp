/*
 * Puts each module command behind a typed function. A request starts as a zeroed block from Block,
 * gets its arguments written at byte offsets, and goes to the module inside Watched. Reply fields
 * come back through the same block, and lengths and offsets in it are checked before they are used
 * to read a buffer. Simple commands go through Send and return a bool; the structure fetches call
 * the module directly so that "not found" stays apart from failure. No state is kept between
 * calls.
 */
#include "tools/smbios_client.h"
#include "tools/controller_wait.h"
#include "apilibrary/tqvexa/tqvexa.h"
#include "refmodules/emu/smbios_commands.h"
#include "refmodules/tqvmodules.h"
#include "tools/session.h"

#include <cstring>

namespace tqvtool {
namespace {

// The controller function the RBQ4 query names, as the interface sends it.
constexpr uint16_t kRbq4DeviceId = 12;
constexpr uint8_t kRbq4Function = 5;

uint8_t* Bytes(SmbiosCommandBlock* block) {
    return reinterpret_cast<uint8_t*>(block);
}
// The offset counts bytes from the start of the block. The offsets used below take fields[0] as
// byte 8, so fields[12] and offset 20 name the same byte.
template <class T> T Field(SmbiosCommandBlock& block, size_t offset) {
    return tqvemu::Load<T>(Bytes(&block) + offset);
}
template <class T> void SetField(SmbiosCommandBlock* block, size_t offset, T value) {
    tqvemu::Store<T>(Bytes(block) + offset, value);
}

// Sends the block; true when the module ran the command and reported success.
bool Send(uint32_t handle, SmbiosCommandBlock* block) {
    return Watched([&] { return ZYRSMBIOSCommand(handle, block); }) == TQVM_DONE &&
           block->status == TQVM_STATUS_OK;
}

SmbiosCommandBlock Block(uint32_t code) {
    SmbiosCommandBlock block = {};
    block.code = code;
    return block;
}

} // namespace

bool QueryTableInfo(uint32_t handle, TableInfo* info) {
    SmbiosCommandBlock block = Block(TQVM_SMBIOS_TABLE_INFO);
    // The word at byte 8 must be exactly 1. On any other reply info is left untouched.
    if (!Send(handle, &block) || Field<int16_t>(block, 8) != 1) {
        return false;
    }
    info->major = block.fields[2];
    info->minor = block.fields[3];
    info->docrev = block.fields[4];
    info->source = block.fields[5];
    info->structureCount = Field<uint16_t>(block, 14);
    info->length = Field<uint32_t>(block, 16);
    info->bufferSize = Field<uint16_t>(block, 22);
    return true;
}

namespace {

// Sends a structure request with the buffer and checks the copy: the module's bytes are outside
// input like any table, so they are walked again.
Fetch SendStructureRequest(uint32_t handle, SmbiosCommandBlock* block, uint8_t* buffer,
                           uint16_t size, tqvemu::SmbiosStructure* out) {
    SetField<uint16_t>(block, 11, size);
    SetField<uint32_t>(block, 13, Address(buffer));
    // Not sent through Send, whose bool would merge TQVM_STATUS_NOT_FOUND with real failures.
    if (Watched([&] { return ZYRSMBIOSCommand(handle, block); }) != TQVM_DONE) {
        return Fetch::Failed;
    }
    if (block->status == TQVM_STATUS_NOT_FOUND) {
        return Fetch::NotFound;
    }
    const uint16_t copied = Field<uint16_t>(*block, 17);
    // The count must be checked before the ByteView below is built, or the walk could read past
    // the caller's buffer.
    if (block->status != TQVM_STATUS_OK || copied > size) {
        return Fetch::Failed;
    }
    uint32_t offset = 0;
    tqvemu::TableProblem problem = {};
    if (!tqvemu::SmbiosReadStructure(tqvemu::ByteView{buffer, copied}, &offset, out, &problem)) {
        return Fetch::Failed;
    }
    return Fetch::Ok;
}

} // namespace

Fetch FetchStructure(uint32_t handle, uint8_t type, uint16_t instance, uint8_t* buffer,
                     uint16_t size, tqvemu::SmbiosStructure* out) {
    SmbiosCommandBlock block = Block(TQVM_SMBIOS_STRUCTURE_BY_TYPE);
    block.fields[0] = type;
    SetField<uint16_t>(&block, 9, instance);
    const Fetch fetched = SendStructureRequest(handle, &block, buffer, size, out);
    // A well-formed structure of another type counts as a failure; NotFound and Failed pass
    // through unchanged.
    return fetched == Fetch::Ok && out->type != type ? Fetch::Failed : fetched;
}

Fetch FetchStructuresFrom(uint32_t handle, uint32_t offset, uint8_t* buffer, uint16_t size,
                          uint16_t* copied, uint32_t* next) {
    SmbiosCommandBlock block = Block(TQVM_SMBIOS_STRUCTURES_FROM);
    SetField<uint16_t>(&block, 11, size);
    SetField<uint32_t>(&block, 13, Address(buffer));
    SetField<uint32_t>(&block, 21, offset);
    if (Watched([&] { return ZYRSMBIOSCommand(handle, &block); }) != TQVM_DONE) {
        return Fetch::Failed;
    }
    if (block.status == TQVM_STATUS_NOT_FOUND) {
        return Fetch::NotFound;
    }
    *copied = Field<uint16_t>(block, 17);
    *next = Field<uint32_t>(block, 25);
    // The walk must move forward by what was copied, or a faulty module would hold it in place.
    const bool consistent =
        *copied != 0 && *copied <= size && *next > offset && *next - offset == *copied;
    // With offset 0x100 and 0x80 bytes copied, *next must be 0x180. Both outputs are already
    // written when this returns Failed, so they mean something only with Ok.
    return block.status == TQVM_STATUS_OK && consistent ? Fetch::Ok : Fetch::Failed;
}

bool QueryRbq4(uint32_t handle, Rbq4Info* info) {
    uint8_t present = 0;
    // Success is 1 here, not TQVM_DONE as for ZYRSMBIOSCommand. info is not touched on this path.
    if (Watched([&] { return ZYRRBQ4InfoEx(handle, &present); }) != 1 || present == 0) {
        return false;
    }
    // The same query the interface makes, sent again for the details of the reply.
    SmbiosCommandBlock block = Block(TQVM_SMBIOS_RBQ4_INFO);
    SetField<uint16_t>(&block, 8, tqvemu::kMakerVendorId);
    SetField<uint16_t>(&block, 10, kRbq4DeviceId);
    SetField<uint16_t>(&block, 12, 0);
    block.fields[6] = kRbq4Function;
    // Cleared first because the function still returns true when the second query fails; the
    // details then read as zeros.
    std::memset(info, 0, sizeof *info);
    if (Send(handle, &block)) {
        info->bus = block.fields[8];
        info->device = block.fields[9];
        info->function = block.fields[10];
        info->revision = block.fields[11];
        info->firmwareMajor = block.fields[12];
        info->firmwareMinor = block.fields[13];
    }
    return true;
}

bool QueryFirmwareLog(uint32_t handle, FirmwareLogInfo* info) {
    SmbiosCommandBlock block = Block(TQVM_SMBIOS_LOG_INFO);
    if (!Send(handle, &block)) {
        return false;
    }
    info->available = Field<uint16_t>(block, 8) == 1;
    info->entries = Field<uint16_t>(block, 10);
    info->capacity = Field<uint16_t>(block, 12);
    return true;
}

bool ReadFirmwareLog(uint32_t handle, uint32_t index, FirmwareLogRead* entry) {
    SmbiosCommandBlock block = Block(TQVM_SMBIOS_LOG_READ);
    SetField<uint32_t>(&block, 8, index);
    // The length byte comes from the module and sizes the memcpy below, so it is held to the 31
    // bytes of entry first.
    if (!Send(handle, &block) || block.fields[12] > sizeof entry->entry) {
        return false;
    }
    entry->recordId = Field<uint32_t>(block, 12);
    entry->timestamp = Field<uint32_t>(block, 16);
    entry->length = block.fields[12];
    std::memcpy(entry->entry, Bytes(&block) + 21, entry->length);
    return true;
}

bool ClearFirmwareLog(uint32_t handle) {
    SmbiosCommandBlock block = Block(TQVM_SMBIOS_LOG_CLEAR);
    // The command carries these three letters as its argument, without a terminator; the rest of
    // fields stays zero from Block.
    std::memcpy(block.fields, "CLR", 3);
    return Send(handle, &block);
}

} // namespace tqvtool
