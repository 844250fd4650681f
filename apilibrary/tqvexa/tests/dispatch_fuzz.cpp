// Fuzzes what the dispatch layer reads from outside: the base module's answers to the SMBIOS
// commands of detection (codes 1, 2 and 41) and of the WXL event records (codes 30 and 32), the
// identifiers that classification reads, and the caller's event record. The input is the
// module's answers followed by the record; the module is a fake one served by the native loader.
#include "apilibrary/tqvexa/dispatch.h"
#include "apilibrary/tqvexa/logevent.h"
#include "apilibrary/tqvexa/smbios_block.h"
#include "brenlib/core/memory_seam.h"
#include "brenlib/dynlib/fake_modules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The input, read front to back; zeros once it runs out.
struct Input {
    const uint8_t* data;
    size_t size;
    template <class T> T Take() {
        T value = 0;
        const size_t count = size < sizeof value ? size : sizeof value;
        std::memcpy(&value, data, count);
        data += count;
        size -= count;
        return value;
    }
    void TakeBytes(uint8_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            out[i] = Take<uint8_t>();
        }
    }
};

struct Answer {
    uint16_t result;
    uint32_t status;
    uint8_t reply[24]; // block offsets 8..31: every field the library reads
};

// The module's answers for this input.
struct Module {
    uint16_t hostInfoResult;
    uint8_t systemId;
    uint16_t extendedId;
    Answer tableInfo, structure, rbq4, logInfo, submit;
} g_module;

Answer TakeAnswer(Input* in) {
    Answer answer = {};
    answer.result = in->Take<uint16_t>();
    answer.status = in->Take<uint32_t>();
    in->TakeBytes(answer.reply, sizeof answer.reply);
    return answer;
}

const Answer* AnswerFor(uint32_t code) {
    switch (code) {
    case tqvexa::kSmbiosTableInfo:
        return &g_module.tableInfo;
    case tqvexa::kSmbiosStructureByType:
        return &g_module.structure;
    case tqvexa::kRbq4InfoQuery:
        return &g_module.rbq4;
    case tqvexa::kLogBufferInfo:
        return &g_module.logInfo;
    case tqvexa::kSubmitLogBuffer:
        return &g_module.submit;
    default:
        return nullptr;
    }
}

extern "C" uint16_t TQVBASHostInfoEx(uint8_t* systemId, uint16_t* extendedId, uint32_t* host) {
    *systemId = g_module.systemId;
    *extendedId = g_module.extendedId;
    *host = 0;
    return g_module.hostInfoResult;
}

// Answers as a firmware would: status and reply written into the caller's block. Buffer
// addresses in the block are 32-bit and cannot be followed here; the library's own writes into
// its buffers are what the sanitizers watch.
extern "C" uint16_t TQVBASSMBIOSCommand(SmbiosCommandBlock* block) {
    const Answer* answer = AnswerFor(block->code);
    if (answer == nullptr) {
        return 0;
    }
    block->status = answer->status;
    std::memcpy(block->fields, answer->reply, sizeof answer->reply);
    return answer->result;
}

const BLFakeEntryPoint kEntries[] = {
    {"TQVBASHostInfoEx", reinterpret_cast<BLSymbol>(&TQVBASHostInfoEx)},
    {"TQVBASSMBIOSCommand", reinterpret_cast<BLSymbol>(&TQVBASSMBIOSCommand)},
};
BLFakeModule g_base = {"tqvbas32.dll", kEntries, 2, 0};

bool IsFamily(uint32_t family) {
    return family == TQVEXA_FAMILY_NONE || family == TQVEXA_FAMILY_WXL ||
           family == TQVEXA_FAMILY_RBQ || family == TQVEXA_FAMILY_IPM;
}

// Header sizes beyond 64 KiB only make the fuzzer's allocations slow; the library's bound for
// sizes that do not fit 32 bits is tested on its own.
void BoundHeaderSize(Answer* logInfo) {
    logInfo->reply[22 - 8 + 2] = 0;
    logInfo->reply[22 - 8 + 3] = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in = {data, size};
    g_module.hostInfoResult = in.Take<uint16_t>();
    g_module.systemId = in.Take<uint8_t>();
    g_module.extendedId = in.Take<uint16_t>();
    g_module.tableInfo = TakeAnswer(&in);
    g_module.structure = TakeAnswer(&in);
    g_module.rbq4 = TakeAnswer(&in);
    g_module.logInfo = TakeAnswer(&in);
    g_module.submit = TakeAnswer(&in);
    BoundHeaderSize(&g_module.logInfo);
    LogEventRecord record = {};
    in.TakeBytes(reinterpret_cast<uint8_t*>(&record), sizeof record);

    const int32_t blocks = BLMemLiveBlocks();
    BLFakeModulesSet(&g_base, 1);
    uint32_t family = 0xFFFFFFFF;
    const BLStatus detected = tqvexa::DetectFamily(&family);
    if (!IsFamily(family) || (detected != BLS_OK && family != TQVEXA_FAMILY_NONE) ||
        g_base.loads != 0) {
        std::abort(); // a family outside the table, or the probe's reference kept
    }
    if (!IsFamily(tqvexa::ClassifyFamily(g_module.systemId, g_module.extendedId,
                                         g_module.rbq4.status == 0 ? 1 : 0,
                                         g_module.structure.status == 0 ? 1 : 0))) {
        std::abort();
    }
    (void)tqvexa::SubmitFirmwareLogEntry(&TQVBASSMBIOSCommand, &record);
    BLFakeModulesSet(nullptr, 0);
    if (BLMemLiveBlocks() != blocks) {
        std::abort(); // a buffer was not given back
    }
    return 0;
}
