// The RBQ path in one place: ZYRRBQ2Command and the holds that keep the RBQ module loaded while
// its calls run unlocked.
#include "apilibrary/tqvexa/rbq2.h"
#include "apilibrary/tqvexa/frame.h"
#include "apilibrary/tqvexa/routing.h"
#include "apilibrary/tqvexa/callpage.h"

namespace tqvexa {

bool HoldModule(DispatchContext* context, Group group) {
    if (group != Group::Rbq) {
        return true;
    }
    RetainedModule* hold = CallPageHold(BLLibraryModule(GroupOf(context, group).library));
    if (hold == nullptr) {
        return false;
    }
    context->rbqHold = hold;
    return true;
}

void DropModule(DispatchContext* context, Group group) {
    ModuleGroup& target = GroupOf(context, group);
    RetainedModule* hold = group == Group::Rbq ? context->rbqHold : nullptr;
    if (group == Group::Rbq) {
        context->rbqHold = nullptr;
    }
    if (hold == nullptr || CallPageDrop(hold)) {
        (void)BLLibraryFree(target.library); // no call is running: unload now
    } else {
        (void)BLLibraryTakeModule(target.library); // the last running call unloads it
    }
    target.library = nullptr;
}

} // namespace tqvexa

using namespace tqvexa;

// Called by ZYRRBQ2Command's entry code: the frame's checks under the dispatch lock, and a hold
// for the call. The entry point, or null when the call is refused.
extern "C" void* tqvexaRbq2Prepare(uint32_t handle, RetainedModule** hold) {
    DispatchContext* context = State().context;
    if (context == nullptr) {
        return nullptr;
    }
    BLMutexAcquire(context->dispatchLock, BL_WAIT_FOREVER);
    constexpr Routing routing = RouteOf(op::ZYRRBQ2Command);
    static_assert(routing.route == Route::Unlocked);
    void* command = nullptr;
    if (OpenWithHandle(context, handle) && context->family == TQVEXA_FAMILY_RBQ &&
        context->rbqHold != nullptr) {
        command = reinterpret_cast<void*>(GroupOf(context, Group::Rbq).slots[routing.rbq]);
        CallPageAdd(context->rbqHold);
        *hold = context->rbqHold;
    }
    BLMutexRelease(context->dispatchLock);
    return command;
}
