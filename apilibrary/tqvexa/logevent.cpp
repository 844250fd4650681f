/*
 * Turns an event record into one firmware log entry and hands it to the base module by address.
 * ReadRecord rejects bad records before any SMBIOS call; then SubmitFirmwareLogEntry uses a single
 * command block twice, first to ask for the header size, then to submit a buffer in which
 * WriteEntry has placed the entry after that header.
 */
#include "apilibrary/tqvexa/logevent.h"
#include "apilibrary/tqvexa/smbios_block.h"

#include <cstring>

namespace tqvexa {
namespace {

constexpr uint8_t kMaxVariableData = 24;
constexpr uint8_t kFixedDataLength = 21;
constexpr uint32_t kEntryHeaderBytes = 7;

struct EntrySource {
    uint8_t marker;
    uint8_t length;
    const uint8_t* data;
};

int32_t ReadRecord(const LogEventRecord* record, EntrySource* source) {
    switch (record->recordType) {
    case 0:
        source->marker = 0x80;
        // Type 0 carries its own length in the first data byte, up to 24; type 1 is a fixed 21
        // bytes with no length byte.
        source->length = record->data[0];
        source->data = record->data + 1;
        return source->length > kMaxVariableData ? kLogDataTooLong : 0;
    case 1:
        source->marker = 0x81;
        source->length = kFixedDataLength;
        source->data = record->data;
        return 0;
    default:
        return kLogUnknownRecordType;
    }
}

void WriteEntry(uint8_t* entry, const LogEventRecord* record, const EntrySource& source) {
    entry[0] = source.marker;
    entry[1] = record->eventByte;
    // The length counts the 7 header bytes too: 28 for type 1, at most 31 for type 0, so it fits a
    // byte.
    entry[2] = static_cast<uint8_t>(source.length + kEntryHeaderBytes);
    std::memset(entry + 3, 0, 4);
    std::memcpy(entry + kEntryHeaderBytes, source.data, source.length);
}

} // namespace

int32_t SubmitFirmwareLogEntry(EntrySmbios smbios, const LogEventRecord* record) {
    EntrySource source = {};
    const int32_t recordStatus = ReadRecord(record, &source);
    if (recordStatus != 0) {
        return recordStatus;
    }
    SmbiosCommandBlock block = {};
    block.code = kLogBufferInfo;
    if (smbios(&block) != 1) {
        return kLogInfoFailed;
    }
    if (ReadField<uint16_t>(block, 8) != 1) {
        return 0; // the firmware keeps no event log: nothing to do
    }
    const uint32_t headerSize = ReadField<uint32_t>(block, 22);
    const uint32_t entrySize = source.length + kEntryHeaderBytes;
    // A header size that would wrap the buffer length is refused before anything is sent.
    if (headerSize > UINT32_MAX - entrySize) {
        return kLogNoMemory;
    }
    const uint32_t bufferSize = headerSize + entrySize;
    auto* buffer = static_cast<uint8_t*>(BLMemAlloc(bufferSize));
    if (buffer == nullptr) {
        return kLogNoMemory;
    }
    WriteEntry(buffer + headerSize, record, source);
    block.code = kSubmitLogBuffer;
    WriteField<uint32_t>(&block, 8, bufferSize);
    WriteField<uint32_t>(&block, 12, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)));
    (void)smbios(&block);
    // Freed only after the call, which gets the buffer's address in the block.
    BLMemFree(buffer);
    return static_cast<int32_t>(block.status);
}

} // namespace tqvexa
