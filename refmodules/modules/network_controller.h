// The management controller reached over the network (IPMI v2.0 RMCP+), for the IPM module: one
// session per process, set up on the first request, set up again when the controller drops it,
// and closed when the module is unloaded.
#ifndef REFMODULES_MODULES_NETWORK_CONTROLLER_H
#define REFMODULES_MODULES_NETWORK_CONTROLLER_H

#include "refmodules/emu/ipmi_client.h"
#include "refmodules/modules/machine_runtime.h"

namespace tqvemu {

inline bool NetworkControllerChosen(const LoadedMachine* m) {
    return m != nullptr && m->description.networkController != 0;
}

// One request; false when it did not reach the controller, with the reason in the process's
// TQVEXA_NETWORK_STATUS variable.
bool NetworkIpmi(const LoadedMachine& m, const IpmiRequest& request, IpmiResponse* response);
IpmiSender NetworkSender(const LoadedMachine& m);

// Closes the session (Close Session, one try) and the socket; forgets the credentials.
void NetworkControllerRelease();

} // namespace tqvemu

#endif
