// tqvipm32.dll: the IPMI management controller: IPMI requests in two forms, and the family entry
// points on the same controller. The controller is the emulated one, or one reached over the
// network when the description says so; what IPMI cannot serve (heart-beat, event records, asset
// tag) stays with the emulated controller's state.
#include "refmodules/emu/host_services.h"
#include "refmodules/emu/ipmi.h"
#include "refmodules/emu/ipmi_client.h"
#include "refmodules/modules/family_entries.h"
#include "refmodules/modules/machine_runtime.h"
#include "refmodules/modules/network_controller.h"

#include <cstring>

using namespace tqvemu;

namespace {

// The transport comes in as a function and its context, so Emulated and SendNetwork share one
// conversion between the caller's records and the IPMI structures. The response record is written
// only after the transport succeeds.
uint16_t ExecuteRecord(const TQVIpmiRequest& q, TQVIpmiResponse* r,
                       bool (*execute)(void*, const IpmiRequest&, IpmiResponse*), void* context) {
    // Borrows the caller's data bytes without copying them, so q must stay valid until execute
    // returns.
    const IpmiRequest request = {q.netFn, q.lun, q.command, q.data, q.dataLength};
    IpmiResponse response = {};
    if (!execute(context, request, &response)) {
        return TQVM_REFUSED;
    }
    r->completionCode = response.completionCode;
    r->dataLength = response.length;
    std::memcpy(r->data, response.data, response.length);
    return TQVM_DONE;
}

// Reports success in every case: an error from the emulated controller travels in the response,
// and ExecuteRecord still returns TQVM_DONE.
bool Emulated(void* context, const IpmiRequest& request, IpmiResponse* response) {
    IpmiExecute(static_cast<Controller*>(context), request, response);
    return true;
}

// The reply is written straight into the caller's buffer, bounded by its size; the length is set
// only on success.
uint16_t ExecuteMessage(Controller* c, const TQVSmicMessage& q, TQVSmicMessage* r) {
    uint32_t length = 0;
    if (!IpmiExecuteMessage(c, q.bytes, q.length, r->bytes, sizeof r->bytes, &length)) {
        return TQVM_REFUSED;
    }
    r->length = length;
    return TQVM_DONE;
}

// The system interface's message form over the network: NetFn/LUN, command, data in; NetFn/LUN,
// command, completion code, data out.
uint16_t NetworkMessage(const LoadedMachine& m, const TQVSmicMessage& q, TQVSmicMessage* r) {
    // The lower bound must be tested first, since it keeps the subtraction from going below zero.
    // Two bytes, the header without data, are the shortest message accepted.
    if (q.length < 2 || q.length - 2 > kIpmiMaxData) {
        return TQVM_REFUSED;
    }
    // The first byte packs NetFn in its upper six bits and LUN in the lower two: 0x1A gives NetFn
    // 6 and LUN 2.
    const IpmiRequest request = {static_cast<uint8_t>(q.bytes[0] >> 2),
                                 static_cast<uint8_t>(q.bytes[0] & 0x03), q.bytes[1], q.bytes + 2,
                                 static_cast<uint8_t>(q.length - 2)};
    IpmiResponse response = {};
    // The 3 stands for the header bytes written below, which must fit into the reply buffer
    // together with the data.
    if (!NetworkIpmi(m, request, &response) || 3u + response.length > sizeof r->bytes) {
        return TQVM_REFUSED;
    }
    // A reply carries the request's NetFn with the lowest bit set: NetFn 6 and LUN 2 come back as
    // 7 and 2, packed as 0x1E.
    r->bytes[0] = static_cast<uint8_t>(((request.netFn | 1) << 2) | request.lun);
    r->bytes[1] = request.command;
    r->bytes[2] = response.completionCode;
    std::memcpy(r->bytes + 3, response.data, response.length);
    r->length = 3u + response.length;
    return TQVM_DONE;
}

// The context must be the LoadedMachine that TQVIPMCommand passes; it is only read here.
bool SendNetwork(void* context, const IpmiRequest& request, IpmiResponse* response) {
    return NetworkIpmi(*static_cast<const LoadedMachine*>(context), request, response);
}

// The network controller, when the description chooses one.
const LoadedMachine* Networked() {
    // Callers take null to mean the emulated controller, whose path through WithState does its own
    // check that the machine could be loaded.
    const LoadedMachine* m = ThisMachine();
    return NetworkControllerChosen(m) ? m : nullptr;
}

} // namespace

extern "C" {

uint16_t TQVEXA_CALL TQVIPMCommand(uint32_t request, uint32_t response) {
    const auto* q = Pointer<const TQVIpmiRequest>(request);
    auto* r = Pointer<TQVIpmiResponse>(response);
    // The declared length is held to the record's array here, because ExecuteRecord passes it on
    // without a test of its own.
    if (!Usable(q) || !Usable(r) || q->dataLength > sizeof q->data) {
        return TQVM_REFUSED;
    }
    if (const LoadedMachine* m = Networked()) {
        // The const_cast serves only to get through the void pointer; SendNetwork puts the const
        // back.
        return ExecuteRecord(*q, r, SendNetwork, const_cast<LoadedMachine*>(m));
    }
    return WithState([=](Controller* c) { return ExecuteRecord(*q, r, Emulated, c); });
}

uint16_t TQVEXA_CALL TQVIPMSMICCommand(uint32_t request, uint32_t response) {
    const auto* q = Pointer<const TQVSmicMessage>(request);
    auto* r = Pointer<TQVSmicMessage>(response);
    // Bounds the message length before either path reads the bytes; NetworkMessage adds its own
    // minimum.
    if (!Usable(q) || !Usable(r) || q->length > sizeof q->bytes) {
        return TQVM_REFUSED;
    }
    if (const LoadedMachine* m = Networked()) {
        return NetworkMessage(*m, *q, r);
    }
    return WithState([=](Controller* c) { return ExecuteMessage(c, *q, r); });
}

uint16_t TQVEXA_CALL TQVIPMBIOSVersion(uint32_t record) {
    // The common entry fills the record first, and the network query then replaces just the
    // controller version. If that query fails, the call is refused although the record has already
    // been filled.
    const uint16_t done = BiosVersionEntry(record, kAnsweredByIpm);
    const LoadedMachine* m = Networked();
    if (done != TQVM_DONE || m == nullptr) {
        return done;
    }
    auto* version = Pointer<TQVBiosVersion>(record);
    return ControllerFirmwareOverIpmi(NetworkSender(*m), &version->controllerMajor,
                                      &version->controllerMinor)
               ? TQVM_DONE
               : TQVM_REFUSED;
}

uint16_t TQVEXA_CALL TQVIPMHostTagControl(uint32_t operation, uint32_t record) {
    return AssetTagEntry(operation, record);
}

uint16_t TQVEXA_CALL TQVIPMLogEvent(LogEventRecord* record) {
    // The true is withSel, handed on to ServeLogEvent.
    return LogEventEntry(record, true);
}

uint16_t TQVEXA_CALL TQVIPMHostControl(uint32_t operation, uint32_t record) {
    // The network path goes round RunWithState, so it neither takes the state lock nor reads or
    // stores the state file.
    if (const LoadedMachine* m = Networked()) {
        return HostControlOverIpmi(NetworkSender(*m), operation, Pointer<TQVHostControl>(record));
    }
    return HostControlEntry(operation, record);
}

uint16_t TQVEXA_CALL TQVIPMHostWatchDogControl(uint32_t operation, uint32_t record) {
    // Chosen anew on each call, like host control, so both operations address the same controller
    // for as long as the machine stays loaded.
    if (const LoadedMachine* m = Networked()) {
        return WatchdogOverIpmi(NetworkSender(*m), operation, Pointer<TQVWatchdog>(record));
    }
    return WatchdogEntry(operation, record);
}

uint16_t TQVEXA_CALL TQVIPMDriverHeartBeatInterval(uint32_t operation, uint32_t value) {
    return HeartBeatEntry(operation, value);
}

} // extern "C"
