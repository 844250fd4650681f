/*
 * Answers IPMI commands from the emulated machine and its controller state. IpmiExecuteMessage
 * unpacks a raw message, IpmiExecute looks the command up in kCommands, and the handler works on
 * the state and adds its reply data through Reply. The request length is checked once, against the
 * table, so handlers index q.data without tests of their own and a row's length must cover the
 * bytes its handler reads. Handlers return the completion code, and any code but kCcOk discards
 * the data added so far.
 */
#include "refmodules/emu/ipmi.h"
#include "refmodules/emu/ipmi_codes.h"
#include "refmodules/emu/sel.h"
#include "refmodules/emu/watchdog.h"

#include <cstring>

namespace tqvemu {
namespace {

// Adds reply data in the order sent, low byte first for wider values as IPMI wants. Bytes beyond
// kIpmiMaxData are dropped instead of written past the array.
struct Reply {
    IpmiResponse* response;
    void Byte(uint8_t value) {
        if (response->length < kIpmiMaxData) {
            response->data[response->length++] = value;
        }
    }
    void Word(uint16_t value) {
        Byte(static_cast<uint8_t>(value));
        Byte(static_cast<uint8_t>(value >> 8));
    }
    void Double(uint32_t value) {
        Word(static_cast<uint16_t>(value));
        Word(static_cast<uint16_t>(value >> 16));
    }
};

using Handler = uint8_t (*)(Controller* c, const IpmiRequest& request, Reply* reply);

// Packs two decimal digits into one byte: 37 gives 3 << 4 | 7 = 0x37. It holds for 0 to 99.
uint8_t Bcd(uint8_t value) {
    return static_cast<uint8_t>((value / 10) << 4 | (value % 10));
}

uint8_t GetDeviceId(Controller* c, const IpmiRequest&, Reply* r) {
    const MachineDescription& m = *c->machine;
    r->Byte(m.deviceId);
    r->Byte(m.deviceRevision & 0x0F);
    r->Byte(m.firmware[0] & 0x7F); // bit 7 clear: normal operation
    r->Byte(Bcd(m.firmware[1]));
    r->Byte(0x02); // IPMI 2.0
    r->Byte(0x84); // chassis device, SEL device
    r->Byte(static_cast<uint8_t>(m.manufacturerId));
    r->Byte(static_cast<uint8_t>(m.manufacturerId >> 8));
    // IPMI manufacturer ids have 20 bits, so the top four bits of the third byte are sent as 0.
    r->Byte(static_cast<uint8_t>((m.manufacturerId >> 16) & 0x0F));
    r->Word(m.productId);
    return kCcOk;
}

uint8_t GetSelfTestResults(Controller* c, const IpmiRequest&, Reply* r) {
    r->Byte(c->machine->selfTest[0]);
    r->Byte(c->machine->selfTest[1]);
    return kCcOk;
}

uint8_t ResetWatchdog(Controller* c, const IpmiRequest&, Reply*) {
    const uint8_t cc = WatchdogReset(&c->state->watchdog, c->nowMs);
    c->changed = c->changed || cc == kCcOk;
    return cc;
}

uint8_t SetWatchdog(Controller* c, const IpmiRequest& q, Reply*) {
    // The request bytes in IPMI order: timer use, actions, pre-timeout, expiration flags to clear,
    // and the countdown in 100 ms units, low byte first.
    const WatchdogSettings settings = {q.data[0], q.data[1], q.data[2], q.data[3],
                                       Load<uint16_t>(q.data + 4)};
    const uint8_t cc = WatchdogSet(&c->state->watchdog, settings, c->nowMs);
    c->changed = c->changed || cc == kCcOk;
    return cc;
}

uint8_t GetWatchdog(Controller* c, const IpmiRequest&, Reply* r) {
    const WatchdogState& w = c->state->watchdog;
    // In a reply this bit says that the timer is running, so it is worked out from running at the
    // time of the request.
    r->Byte(static_cast<uint8_t>(w.timerUse | (w.running != 0 ? kTimerUseDontStop : 0)));
    r->Byte(w.actions);
    r->Byte(w.pretimeout);
    r->Byte(w.expirationFlags);
    r->Word(w.initialCountdown);
    r->Word(WatchdogPresentCountdown(w, c->nowMs));
    return kCcOk;
}

uint8_t GetSelInfo(Controller* c, const IpmiRequest&, Reply* r) {
    const ControllerState& s = *c->state;
    r->Byte(kSelVersion);
    r->Word(static_cast<uint16_t>(s.selCount));
    // Free space is given in bytes, not records: an empty log has 512 * 16 = 8192.
    r->Word(static_cast<uint16_t>((kSelCapacity - s.selCount) * kSelRecordBytes));
    r->Double(s.selLastAdd);
    r->Double(s.selLastErase);
    r->Byte(0x02); // Reserve SEL supported
    return kCcOk;
}

uint8_t ReserveSel(Controller* c, const IpmiRequest&, Reply* r) {
    r->Word(SelReserve(c->state));
    // The reservation lives in the state, so it must be written back for a later request to match
    // it.
    c->changed = true;
    return kCcOk;
}

// 0 means that nothing is reserved, so a request carrying 0 must not match a state without a
// reservation.
bool ReservationHolds(const ControllerState& s, uint16_t reservation) {
    return s.selReservation != 0 && reservation == s.selReservation;
}

uint8_t GetSelEntry(Controller* c, const IpmiRequest& q, Reply* r) {
    const ControllerState& s = *c->state;
    const uint16_t reservation = Load<uint16_t>(q.data);
    const uint16_t id = Load<uint16_t>(q.data + 2);
    const uint8_t offset = q.data[4];
    const uint8_t count = q.data[5];
    // Only a partial read needs the reservation.
    if ((offset != 0 || count != 0xFF) && !ReservationHolds(s, reservation)) {
        return kCcInvalidReservation;
    }
    uint32_t index = 0;
    if (!SelFind(s, id, &index)) {
        return kCcNotPresent;
    }
    if (offset >= kSelRecordBytes) {
        return kCcOutOfRange;
    }
    const uint32_t available = kSelRecordBytes - offset;
    // A count of 0xFF asks for everything from offset on: offset 10 gives 16 - 10 = 6 bytes. An
    // explicit count of 8 there is refused, not shortened.
    if (count != 0xFF && count > available) {
        return kCcCannotReturnBytes;
    }
    // The id of the following record goes first, so a caller can walk the log from one reply to
    // the next.
    r->Word(SelNextId(s, index));
    const uint32_t bytes = count == 0xFF ? available : count;
    for (uint32_t i = 0; i < bytes; ++i) {
        r->Byte(s.sel[index][offset + i]);
    }
    return kCcOk;
}

uint8_t AddSelEntry(Controller* c, const IpmiRequest& q, Reply* r) {
    uint16_t id = 0;
    const uint8_t cc = SelAdd(c->state, q.data, IpmiTimestamp(c->nowMs), &id);
    if (cc == kCcOk) {
        r->Word(id);
        c->changed = true;
    }
    return cc;
}

uint8_t ClearSel(Controller* c, const IpmiRequest& q, Reply* r) {
    if (!ReservationHolds(*c->state, Load<uint16_t>(q.data))) {
        return kCcInvalidReservation;
    }
    if (std::memcmp(q.data + 2, "CLR", 3) != 0 || (q.data[5] != 0xAA && q.data[5] != 0x00)) {
        return kCcInvalidField;
    }
    // 0xAA starts the erasure and 0x00 only asks how far it is. Clearing finishes within the call,
    // so both report completion.
    if (q.data[5] == 0xAA) {
        SelClear(c->state, IpmiTimestamp(c->nowMs));
        c->changed = true;
    }
    r->Byte(0x01); // erasure completed
    return kCcOk;
}

uint8_t GetSelTime(Controller* c, const IpmiRequest&, Reply* r) {
    r->Double(IpmiTimestamp(c->nowMs));
    return kCcOk;
}

uint8_t GetChassisStatus(Controller* c, const IpmiRequest&, Reply* r) {
    // Bit 0 is the power state; the last power event and the miscellaneous chassis state in the
    // next two bytes are reported as 0.
    r->Byte(c->state->chassis.powerOn != 0 ? 0x01 : 0x00);
    r->Byte(0x00);
    r->Byte(0x00);
    return kCcOk;
}

uint8_t ChassisControl(Controller* c, const IpmiRequest& q, Reply*) {
    // IPMI numbers the controls from 0 (power down); the host operations from 1.
    static constexpr uint8_t kOperations[] = {1, 2, 3, 4, 0xFF, 5};
    const uint8_t control = q.data[0] & 0x0F;
    if ((q.data[0] & 0xF0) != 0 || control >= sizeof kOperations) {
        return kCcInvalidField;
    }
    // Control 4, the diagnostic interrupt in IPMI, has no host operation: it is accepted and
    // changes nothing.
    if (kOperations[control] != 0xFF) {
        ChassisApply(c, kOperations[control]);
    }
    return kCcOk;
}

struct Command {
    uint8_t netFn;
    uint8_t command;
    uint8_t length; // exact request data length
    Handler handler;
};

// The first row that matches both netFn and command decides, so a pair should appear only once. A
// new command needs a handler and a row here.
constexpr Command kCommands[] = {
    {kNetFnApp, kCmdGetDeviceId, 0, GetDeviceId},
    {kNetFnApp, kCmdGetSelfTestResults, 0, GetSelfTestResults},
    {kNetFnApp, kCmdResetWatchdog, 0, ResetWatchdog},
    {kNetFnApp, kCmdSetWatchdog, kWatchdogSetBytes, SetWatchdog},
    {kNetFnApp, kCmdGetWatchdog, 0, GetWatchdog},
    {kNetFnStorage, kCmdGetSelInfo, 0, GetSelInfo},
    {kNetFnStorage, kCmdReserveSel, 0, ReserveSel},
    {kNetFnStorage, kCmdGetSelEntry, 6, GetSelEntry},
    {kNetFnStorage, kCmdAddSelEntry, kSelRecordBytes, AddSelEntry},
    {kNetFnStorage, kCmdClearSel, 6, ClearSel},
    {kNetFnStorage, kCmdGetSelTime, 0, GetSelTime},
    {kNetFnChassis, kCmdGetChassisStatus, 0, GetChassisStatus},
    {kNetFnChassis, kCmdChassisControl, 1, ChassisControl},
};

} // namespace

void IpmiExecute(Controller* c, const IpmiRequest& request, IpmiResponse* response) {
    *response = {};
    for (const Command& command : kCommands) {
        if (command.netFn != request.netFn || command.command != request.command) {
            continue;
        }
        // Only logical unit 0 is served; another one gets the same answer as an unknown command.
        if (request.lun != 0) {
            break;
        }
        if (request.length != command.length) {
            response->completionCode = kCcLengthInvalid;
            return;
        }
        Reply reply = {response};
        response->completionCode = command.handler(c, request, &reply);
        if (response->completionCode != kCcOk) {
            response->length = 0;
        }
        return;
    }
    response->completionCode = kCcInvalidCommand;
}

bool IpmiExecuteMessage(Controller* c, const uint8_t* request, uint32_t length, uint8_t* response,
                        uint32_t capacity, uint32_t* responseLength) {
    // The first test guards the subtraction, which is unsigned and would wrap for a length of 0 or
    // 1.
    if (length < 2 || length - 2 > kIpmiMaxData) {
        return false;
    }
    // The first byte holds netFn in its upper six bits and the logical unit in the lower two: 0x18
    // is netFn 6, unit 0. The data is not copied, so request must stay valid during the call.
    const IpmiRequest parsed = {static_cast<uint8_t>(request[0] >> 2),
                                static_cast<uint8_t>(request[0] & 0x03), request[1], request + 2,
                                static_cast<uint8_t>(length - 2)};
    IpmiResponse answer = {};
    IpmiExecute(c, parsed, &answer);
    const uint32_t needed = 3u + answer.length;
    // The size is known only once the command has run, so false here does not mean that the state
    // is unchanged.
    if (needed > capacity) {
        return false;
    }
    // A response uses the request's netFn plus one, which is odd: netFn 6 becomes 7 and 0x18 is
    // answered with 0x1C.
    response[0] = static_cast<uint8_t>(((parsed.netFn | 1) << 2) | parsed.lun);
    response[1] = parsed.command;
    response[2] = answer.completionCode;
    std::memcpy(response + 3, answer.data, answer.length);
    *responseLength = needed;
    return true;
}

} // namespace tqvemu
