// The family entry points' work done with IPMI requests to a controller that is not emulated
// here (one reached over the network): host control through Chassis Control and Get Chassis
// Status, the watchdog through Set, Reset and Get Watchdog Timer, the controller's firmware
// through Get Device ID. Portable: the requests go through the caller's sender.
#ifndef REFMODULES_EMU_IPMI_CLIENT_H
#define REFMODULES_EMU_IPMI_CLIENT_H

#include "refmodules/emu/ipmi.h"
#include "refmodules/tqvmodules.h"

#include <cstdint>

namespace tqvemu {

struct IpmiSender {
    void* context;
    // False when the request never reached the controller (the response is then meaningless).
    bool (*send)(void* context, const IpmiRequest& request, IpmiResponse* response);
};

// As ServeHostControl; the controller keeps no count of operations, so lastControl is the
// operation just carried out (0xFF for a status query) and controls is 0.
uint16_t HostControlOverIpmi(const IpmiSender& sender, uint32_t operation, TQVHostControl* record);
// As ServeWatchdog; stop reloads the initial countdown (IPMI has no pause), and the expiry
// history (lastExpiryAction, expiries) is not kept by IPMI: 0xFF and 0.
uint16_t WatchdogOverIpmi(const IpmiSender& sender, uint32_t operation, TQVWatchdog* record);
// The firmware revision Get Device ID reports (minor decoded from BCD).
bool ControllerFirmwareOverIpmi(const IpmiSender& sender, uint8_t* major, uint8_t* minor);

} // namespace tqvemu

#endif
