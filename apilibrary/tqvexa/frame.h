// The exported-call frame every operation runs in.
#ifndef APILIBRARY_TQVEXA_FRAME_H
#define APILIBRARY_TQVEXA_FRAME_H

#include "apilibrary/tqvexa/dispatch.h"

namespace tqvexa {

// The frame's checks, made under the dispatch lock: the library is open and the handle is the
// open signature.
inline bool OpenWithHandle(const DispatchContext* context, uint32_t handle) {
    return State().openCount >= 1 && handle == context->openSignature;
}

// Takes the dispatch lock, runs op(context) when the library is open and the handle is the open
// signature, gives the lock back and returns op's result; 0 when a check fails.
template <class Op> uint16_t InFrame(uint32_t handle, Op op) {
    DispatchContext* context = State().context;
    if (context == nullptr) {
        return 0;
    }
    (void)BLMutexAcquire(context->dispatchLock, BL_WAIT_FOREVER);
    uint16_t result = 0;
    if (OpenWithHandle(context, handle)) {
        result = op(context);
    }
    BLMutexRelease(context->dispatchLock);
    return result;
}

} // namespace tqvexa

#endif
