// The wait line's watcher thread: the caller's thread marks calls, the watcher looks ten times a
// second; both reach the line under one critical section.
#include "tools/controller_wait.h"

#include "brenlib/sync/blobjects.h"
#include "brenlib/sync/blthread.h"

#include <optional>

namespace tqvtool {
namespace {

constexpr uint32_t kLookMilliseconds = 100;

// A non-null thread is the sign that lock, stop and line are all usable: it is set after them and
// cleared before they are released, so callers test it alone.
struct Watch {
    BLCritSec* lock = nullptr;
    BLEvent* stop = nullptr;
    BLThread* thread = nullptr;
    std::optional<WaitLine> line;
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

void Release(Watch& w) {
    BLEventDestroy(w.stop);
    BLCritSecDestroy(w.lock);
    w.stop = nullptr;
    w.lock = nullptr;
    w.line.reset();
}

uint32_t LookUntilStopped(void* argument) {
    Watch& w = *static_cast<Watch*>(argument);
    // The timed wait is both the pause between looks and the stop check: a timeout means one more
    // Tick, and any other result ends the loop.
    while (BLEventWait(w.stop, kLookMilliseconds) == BLS_TIMEOUT) {
        BLCritSecEnter(w.lock);
        w.line->Tick();
        BLCritSecLeave(w.lock);
    }
    return 0;
}

} // namespace

void StartControllerWatch(const TextSink& sink, const ProgressClock& clock, bool enabled,
                          const char* what) {
    Watch& w = TheWatch();
    if (!enabled || w.thread != nullptr) {
        return;
    }
    w.lock = BLCritSecCreate();
    w.stop = BLEventCreate(nullptr, 1, 0);
    if (w.lock == nullptr || w.stop == nullptr) {
        Release(w);
        return;
    }
    // The line has to exist before the thread starts, because the watcher dereferences it without
    // a check.
    w.line.emplace(sink, clock, true, what);
    w.thread = BLThreadCreate(LookUntilStopped, &w);
    if (w.thread == nullptr) {
        Release(w);
    }
}

void StopControllerWatch() {
    Watch& w = TheWatch();
    if (w.thread == nullptr) {
        return;
    }
    BLEventSet(w.stop);
    // The watcher uses the lock, the event and the line until it returns, so they are released
    // after the join; from then on End needs no lock.
    BLThreadJoin(w.thread);
    w.thread = nullptr;
    w.line->End();
    Release(w);
}

ControllerCall::ControllerCall() {
    Watch& w = TheWatch();
    if (w.thread != nullptr) {
        BLCritSecEnter(w.lock);
        w.line->Begin();
        BLCritSecLeave(w.lock);
    }
}

ControllerCall::~ControllerCall() {
    Watch& w = TheWatch();
    if (w.thread != nullptr) {
        BLCritSecEnter(w.lock);
        w.line->End();
        BLCritSecLeave(w.lock);
    }
}

} // namespace tqvtool
