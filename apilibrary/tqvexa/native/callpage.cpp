// The call page in the native build: the same holds, kept in a static table, and ZYRRBQ2Command
// in C++. It has no image of its own to outlive (the library is linked into the test), so the
// module's call simply returns here; the last hold still unloads the module.
#include "apilibrary/tqvexa/dispatch.h"
#include "apilibrary/tqvexa/callpage.h"
#include "brenlib/dynlib/dynlib_os.h"

#include <atomic>

namespace tqvexa {

struct RetainedModule {
    void* module;
    std::atomic<int32_t> holds;
};

namespace {

constexpr size_t kHoldCount = 341; // as many as the Windows page holds
RetainedModule g_holds[kHoldCount] = {};

} // namespace

RetainedModule* CallPageHold(void* module) {
    for (RetainedModule& hold : g_holds) {
        int32_t free = 0;
        if (hold.holds.compare_exchange_strong(free, 1)) {
            hold.module = module;
            return &hold;
        }
    }
    return nullptr;
}

void CallPageAdd(RetainedModule* hold) {
    hold->holds.fetch_add(1);
}

bool CallPageDrop(RetainedModule* hold) {
    return hold->holds.fetch_sub(1) == 1;
}

} // namespace tqvexa

using tqvexa::RetainedModule;

extern "C" void* tqvexaRbq2Prepare(uint32_t handle, RetainedModule** hold);

extern "C" uint16_t ZYRRBQ2Command(uint32_t handle, uint32_t a, uint32_t b) {
    RetainedModule* hold = nullptr;
    void* command = tqvexaRbq2Prepare(handle, &hold);
    if (command == nullptr) {
        return 0;
    }
    const uint16_t result = reinterpret_cast<tqvexa::EntryTwo>(command)(a, b);
    void* module = hold->module; // read before the drop: a free hold may be taken at once
    if (tqvexa::CallPageDrop(hold)) {
        (void)BLDynlibOs()->unload(module);
    }
    return result;
}
