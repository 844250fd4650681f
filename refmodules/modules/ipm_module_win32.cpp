// tqvipm32.dll: the IPMI management controller: IPMI requests in two forms, and the family entry
// points on the same controller.
#include "refmodules/emu/host_services.h"
#include "refmodules/emu/ipmi.h"
#include "refmodules/modules/family_entries_win32.h"
#include "refmodules/modules/machine_runtime_win32.h"

#include <cstring>

using namespace tqvemu;

namespace {

// Has no failure result: an IPMI error reaches the caller in the completion code, beside
// TQVM_DONE. The answer is built in a local structure, so r is not written until the request has
// been executed.
uint16_t ExecuteRecord(Controller* c, const TQVIpmiRequest& q, TQVIpmiResponse* r) {
    const IpmiRequest request = {q.netFn, q.lun, q.command, q.data, q.dataLength};
    IpmiResponse response = {};
    IpmiExecute(c, request, &response);
    r->completionCode = response.completionCode;
    r->dataLength = response.length;
    std::memcpy(r->data, response.data, response.length);
    return TQVM_DONE;
}

// Unlike ExecuteRecord, this can refuse, and it lets the reply be written directly into r, limited
// to the size of its byte array.
uint16_t ExecuteMessage(Controller* c, const TQVSmicMessage& q, TQVSmicMessage* r) {
    uint32_t length = 0;
    if (!IpmiExecuteMessage(c, q.bytes, q.length, r->bytes, sizeof r->bytes, &length)) {
        return TQVM_REFUSED;
    }
    r->length = length;
    return TQVM_DONE;
}

} // namespace

extern "C" {

uint16_t TQVEXA_CALL TQVIPMCommand(uint32_t request, uint32_t response) {
    const auto* q = Pointer<const TQVIpmiRequest>(request);
    auto* r = Pointer<TQVIpmiResponse>(response);
    // The length is tested before the state is loaded, so a malformed request never waits for the
    // lock.
    if (!Usable(q) || !Usable(r) || q->dataLength > sizeof q->data) {
        return TQVM_REFUSED;
    }
    // The closure holds pointers to the caller's records, which is enough because it runs before
    // WithState returns. If storing the state fails afterwards, the call is refused with r already
    // filled.
    return WithState([=](Controller* c) { return ExecuteRecord(c, *q, r); });
}

uint16_t TQVEXA_CALL TQVIPMSMICCommand(uint32_t request, uint32_t response) {
    const auto* q = Pointer<const TQVSmicMessage>(request);
    auto* r = Pointer<TQVSmicMessage>(response);
    if (!Usable(q) || !Usable(r) || q->length > sizeof q->bytes) {
        return TQVM_REFUSED;
    }
    return WithState([=](Controller* c) { return ExecuteMessage(c, *q, r); });
}

uint16_t TQVEXA_CALL TQVIPMBIOSVersion(uint32_t record) {
    // Runs without state, so it works even while another process holds the state lock.
    return BiosVersionEntry(record, kAnsweredByIpm);
}

uint16_t TQVEXA_CALL TQVIPMHostTagControl(uint32_t operation, uint32_t record) {
    return AssetTagEntry(operation, record);
}

uint16_t TQVEXA_CALL TQVIPMLogEvent(LogEventRecord* record) {
    return LogEventEntry(record, true);
}

} // extern "C"

// Stands outside the block above because the macro writes its own extern "C". The order of the
// names decides which entry each one forwards to.
TQVM_FAMILY_ENTRY_POINTS(TQVIPMHostControl, TQVIPMHostWatchDogControl,
                         TQVIPMDriverHeartBeatInterval)
