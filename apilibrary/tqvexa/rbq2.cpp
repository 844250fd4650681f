// ZYRRBQ2Command: the one operation that calls its module after giving the dispatch lock back.
#include "apilibrary/tqvexa/frame.h"

using namespace tqvexa;

extern "C" uint16_t TQVEXA_CALL ZYRRBQ2Command(uint32_t handle, uint32_t a, uint32_t b) {
    DispatchContext* context = State().context;
    if (context == nullptr) {
        return 0;
    }
    BLMutexAcquire(context->dispatchLock, BL_WAIT_FOREVER);
    EntryTwo command = nullptr;
    if (OpenWithHandle(context, handle) && context->family == TQVEXA_FAMILY_RBQ) {
        command = Slot<EntryTwo>(context, Group::Rbq, kRbq2Command);
    }
    BLMutexRelease(context->dispatchLock);
    return command != nullptr ? command(a, b) : 0;
}
