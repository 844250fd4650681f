// ipmitool's options for a controller on the network (-H HOST -U USER -E -f FILE -L PRIVILEGE
// -C SUITE -p PORT), the short form of a network machine description: the tool writes that
// description to a temporary file for the modules and removes it when it is done.
#ifndef TOOLS_NETWORK_OPTIONS_H
#define TOOLS_NETWORK_OPTIONS_H

#include "tools/session.h"

namespace tqvtool {

// Takes the options standing before the command; with -H, makes the description. kExitOk, or
// the exit code after a message.
int TakeNetworkOptions(const Session& s, int* argc, char** argv, wchar_t** wargv);
// Removes the description written for -H, if any.
void RemoveNetworkDescription();

// The reason the network controller did not answer, as the IPM module left it; empty when
// there is none.
bool PendingNetworkFailure(char* text, size_t size);

} // namespace tqvtool

#endif
