/* Serialised calls: BLSerialCall runs a caller's function so that two calls of the same function
 * never overlap, in any thread of the process, while calls of different functions run side by
 * side.
 *
 * Thread safety: BLSerialCall may be called from any thread, also from inside a function it runs
 * (a function that serialises itself again goes through without waiting). The registry exists
 * from BLSerialCallStart to BLSerialCallStop (see services.h); the stop must not run while a
 * call is in progress. Both builds (natively over the stand-in locks). */
#ifndef BRENLIB_LOG_BLSERIALCALL_H
#define BRENLIB_LOG_BLSERIALCALL_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The function a serialised call runs; its result is not used. */
typedef int32_t (*BLSerialFunction)(uint32_t argument);

/* Runs function(argument) while no other call of the same function runs. Calls nothing when the
 * function is null, the time-out is not BL_WAIT_FOREVER (the only one supported), the registry is
 * not started, or its record for the function cannot be made. */
void BLSerialCall(BLSerialFunction function, uint32_t argument, uint32_t timeoutMs);

#ifdef __cplusplus
}
#endif

#endif
