// tqvbas32.dll: versions, host information, the asset tag, shutdown requests and the SMBIOS
// commands of the emulated machine.
#include "refmodules/emu/host_services.h"
#include "refmodules/emu/smbios_commands.h"
#include "refmodules/modules/family_entries.h"
#include "refmodules/modules/machine_runtime.h"

using namespace tqvemu;

namespace {

// The modules run in the caller's address space: a block's address is used as it is.
uint8_t* CallerAddress(uint32_t address, uint32_t, void*) {
    return Pointer<uint8_t>(address);
}

uint16_t ServeBlock(Controller* c, SmbiosCommandBlock* block) {
    const SmbiosRequestContext context = {c, CallerAddress, nullptr};
    SmbiosCommandServe(context, block);
    return TQVM_DONE;
}

} // namespace

extern "C" {

uint16_t TQVEXA_CALL TQVBASDriverVersion(uint32_t record) {
    return Stateless(
        [=](Controller* c) { return ServeDriverVersion(*c, Pointer<TQVDriverVersion>(record)); });
}

uint16_t TQVEXA_CALL TQVBASBIOSVersion(uint32_t record) {
    return BiosVersionEntry(record, kAnsweredByBase);
}

uint16_t TQVEXA_CALL TQVBASHostInfo(uint32_t record) {
    return WithState(
        [=](Controller* c) { return ServeHostInfo(*c, Pointer<TQVHostInfo>(record)); });
}

uint16_t TQVEXA_CALL TQVBASHostInfoEx(uint8_t* systemId, uint16_t* extendedId,
                                      uint32_t* hostValue) {
    return Stateless(
        [=](Controller* c) { return ServeHostInfoEx(*c, systemId, extendedId, hostValue); });
}

uint16_t TQVEXA_CALL TQVBASHostTagControl(uint32_t operation, uint32_t record) {
    return AssetTagEntry(operation, record);
}

uint16_t TQVEXA_CALL TQVBASSMBIOSCommand(SmbiosCommandBlock* block) {
    if (block == nullptr || ThisMachine() == nullptr) {
        return TQVM_REFUSED;
    }
    if (!SmbiosCommandNeedsState(block->code)) {
        return Stateless([=](Controller* c) { return ServeBlock(c, block); });
    }
    // The machine is there, so a refusal can only come from its state file.
    if (WithState([=](Controller* c) { return ServeBlock(c, block); }) != TQVM_DONE) {
        block->status = TQVM_STATUS_STATE_UNAVAILABLE;
    }
    return TQVM_DONE;
}

uint16_t TQVEXA_CALL TQVBASOSShutdown(uint32_t action, uint32_t delaySeconds) {
    return WithState([=](Controller* c) { return ServeShutdownRequest(c, action, delaySeconds); });
}

} // extern "C"
