// The emulated controller's IPMI command set: Get Device ID, Get Self Test Results, the
// watchdog timer's Reset, Set and Get, the SEL's Info, Reserve, Get, Add, Clear and Time, and the
// chassis's Status and Control, with the completion codes IPMI v2.0 gives them.
#ifndef REFMODULES_EMU_IPMI_H
#define REFMODULES_EMU_IPMI_H

#include "refmodules/emu/controller.h"
#include "refmodules/emu/ipmi_codes.h"

#include <cstdint>

namespace tqvemu {

struct IpmiRequest {
    uint8_t netFn;
    uint8_t lun;
    uint8_t command;
    const uint8_t* data;
    uint8_t length;
};

struct IpmiResponse {
    uint8_t completionCode;
    uint8_t length; // data bytes after the completion code
    uint8_t data[kIpmiMaxData];
};

// Runs one request on the controller; c->state must be loaded and brought up to now
// (ControllerAdvance).
void IpmiExecute(Controller* c, const IpmiRequest& request, IpmiResponse* response);

// The same over the system interface's message format: request NetFn/LUN, command, data;
// response NetFn/LUN, command, completion code, data. False when the request is shorter than
// two bytes or the response does not fit in capacity bytes.
bool IpmiExecuteMessage(Controller* c, const uint8_t* request, uint32_t length, uint8_t* response,
                        uint32_t capacity, uint32_t* responseLength);

} // namespace tqvemu

#endif
