// The frame every network helper runs in, and the error mapping. Internal to the service.
#ifndef BRENLIB_NET_NET_WIN32_H
#define BRENLIB_NET_NET_WIN32_H

#include "brenlib/core/blcore.h"
#include "brenlib/net/net_os.h"
#include "brenlib/net/net_internal.h"

namespace blnet {

inline BLNetOsCalls& Os() {
    return *BLNetOs();
}

// The system errors the helpers tell apart.
constexpr uint32_t kErrorBufferOverflow = 111; // ERROR_BUFFER_OVERFLOW
constexpr uint32_t kErrorNoData = 232;         // ERROR_NO_DATA
constexpr uint32_t kErrorFault = 10014;        // WSAEFAULT: the output does not fit
constexpr uint32_t kErrorInvalid = 10022;      // WSAEINVAL: the text is no address

// Starts the socket library asking for 2.2; false (with the start undone) when it cannot be
// started or grants less.
bool StartSockets();
void StopSockets();

// Runs work with the socket library started: BLS_NOT_STARTED before BLNetStart, BLS_FAILED when
// the library will not start; the start is undone once whatever work answers.
template <class Work> BLStatus RunWithSockets(Work&& work) {
    if (!Started()) {
        return BLS_NOT_STARTED;
    }
    if (!StartSockets()) {
        return BLS_FAILED;
    }
    const BLStatus status = work();
    StopSockets();
    return status;
}

// The status a system error stands for where the helpers map one; BLS_FAILED for the rest.
BLStatus StatusForError(uint32_t error);

// A caller's 32-bit capacity as the int the socket library takes.
int ClampToInt(uint32_t size);

} // namespace blnet

#endif
