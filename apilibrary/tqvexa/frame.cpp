// The library frame: attach and detach, the open count, ZYROpen, ZYRClose and ZYRAPIVersion.
#include "apilibrary/tqvexa/frame.h"

#include <cstring>

namespace tqvexa {
namespace {

// Constant-initialised: no constructor runs before the loader calls the entry point.
ProcessState g_state = {nullptr, 0, 0, 0};

constexpr uint8_t kVersionMajor = 5;
constexpr uint8_t kVersionMinor = 93;

void FailAttach() {
    // Back to 0, not left at 1, or the next Attach would count itself attached without a context.
    g_state.initState = 0;
}

// Unbinds the base group, then the family's: the last ZYRClose and detach.
void CloseTeardown(DispatchContext* context) {
    // Both callers hold the dispatch lock. With the count at 0, OpenWithHandle refuses every
    // handle, whatever the signature.
    g_state.openCount = 0;
    context->openSignature = 0;
    UnbindGroup(context, Group::Base);
    Group familyGroup;
    // Reads family, so a caller may clear it only afterwards, as Detach does.
    if (FamilyGroup(context->family, &familyGroup)) {
        UnbindGroup(context, familyGroup);
    }
}

// Detection and binding of the first ZYROpen; true when both modules are bound.
bool DetectAndBind(DispatchContext* context) {
    if (DetectFamily(&context->family) != BLS_OK) {
        return false;
    }
    if (!BindGroup(context, Group::Base)) {
        return false;
    }
    Group familyGroup;
    // A family without a module of its own passes with the base group alone. If the family module
    // fails, BindGroup has already undone its part and only the base group is left to undo.
    if (FamilyGroup(context->family, &familyGroup) && !BindGroup(context, familyGroup)) {
        UnbindGroup(context, Group::Base);
        return false;
    }
    return true;
}

} // namespace

ProcessState& State() {
    return g_state;
}

uint32_t Attach() {
    if (g_state.initState == 1 || g_state.initState == 2) {
        ++g_state.attachCount;
        return 1;
    }
    g_state.initState = 1;
    if (BLStartup() != 1) {
        FailAttach();
        return 0;
    }
    auto* context = static_cast<DispatchContext*>(BLMemAlloc(sizeof(DispatchContext)));
    if (context == nullptr) {
        BLShutdown();
        FailAttach();
        return 0;
    }
    std::memset(context, 0, sizeof *context);
    // Replaced by kOpenSignature at the first successful ZYROpen; until then the open count of 0
    // keeps InFrame from accepting this value as a handle.
    context->openSignature = kAttachedSignature;
    context->dispatchLock = BLMutexCreate(nullptr);
    if (context->dispatchLock == nullptr) {
        BLMemFree(context);
        BLShutdown();
        FailAttach();
        return 0;
    }
    context->reservedLock = BLMutexCreate(nullptr);
    if (context->reservedLock == nullptr) {
        BLMutexDestroy(context->dispatchLock);
        BLMemFree(context);
        BLShutdown();
        FailAttach();
        return 0;
    }
    context->family = 0;
    g_state.openCount = 0;
    // Published only once both locks exist, since exported calls take a non-null context as ready
    // to lock.
    g_state.context = context;
    g_state.initState = 2;
    ++g_state.attachCount;
    return 1;
}

uint32_t Detach() {
    if (g_state.attachCount <= 0) {
        return 1;
    }
    if (--g_state.attachCount > 0) {
        return 1;
    }
    DispatchContext* context = g_state.context;
    g_state.initState = 0;
    context->openSignature = kAttachedSignature;
    // Still open means modules still bound: they must be unbound before the context that records
    // them is freed.
    if (g_state.openCount >= 1) {
        BLMutexAcquire(context->dispatchLock, BL_WAIT_FOREVER);
        CloseTeardown(context);
        context->family = 0;
        BLMutexRelease(context->dispatchLock);
    }
    BLMutexDestroy(context->reservedLock);
    BLMutexDestroy(context->dispatchLock);
    BLMemFree(context);
    g_state.context = nullptr;
    BLShutdown();
    return 1;
}

} // namespace tqvexa

using namespace tqvexa;

extern "C" {

uint32_t TQVEXA_CALL ZYROpen(uint16_t first, uint32_t second) {
    DispatchContext* context = g_state.context;
    if (context == nullptr || first == 0 || second == 0) {
        return TQVEXA_INVALID_HANDLE;
    }
    BLMutexAcquire(context->dispatchLock, BL_WAIT_FOREVER);
    // Nested opens share one handle and one binding: three opens give count 3, two closes bring it
    // to 1, and the third close unbinds the modules.
    if (g_state.openCount > 0) {
        ++g_state.openCount;
    } else {
        if (!DetectAndBind(context)) {
            BLMutexRelease(context->dispatchLock);
            return TQVEXA_INVALID_HANDLE;
        }
        g_state.openCount = 1;
        context->openSignature = kOpenSignature;
    }
    // Copied under the lock, because a ZYRClose on another thread could zero the signature once
    // the lock is released.
    const uint32_t handle = context->openSignature;
    BLMutexRelease(context->dispatchLock);
    return handle;
}

uint16_t TQVEXA_CALL ZYRClose(uint32_t handle) {
    (void)handle; // not compared with the open signature
    DispatchContext* context = g_state.context;
    if (context == nullptr) {
        return 0;
    }
    BLMutexAcquire(context->dispatchLock, BL_WAIT_FOREVER);
    // With a count of 0 neither branch runs and the surplus close still returns 1.
    if (g_state.openCount == 1) {
        CloseTeardown(context);
    } else if (g_state.openCount > 1) {
        --g_state.openCount;
    }
    BLMutexRelease(context->dispatchLock);
    return 1;
}

uint16_t TQVEXA_CALL ZYRAPIVersion(uint32_t handle, uint8_t* version) {
    // The handle is checked before the pointer; version must have room for two bytes.
    return InFrame(handle, [version](DispatchContext*) -> uint16_t {
        if (version == nullptr) {
            return 0;
        }
        version[0] = kVersionMajor;
        version[1] = kVersionMinor;
        return 1;
    });
}

} // extern "C"
