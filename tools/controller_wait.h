// The wait line of a tool run: a small watcher thread draws it while one call to the controller
// (an exported call, which blocks while a network controller's module retries) has been under
// way for more than a second, and the call's return erases it.
#ifndef TOOLS_CONTROLLER_WAIT_H
#define TOOLS_CONTROLLER_WAIT_H

#include "tools/progress.h"

namespace tqvtool {

// Starts the watcher for the run; nothing starts when the line is not wanted or a thread cannot
// be made (the calls then run unwatched). what: as WaitLine takes it.
void StartControllerWatch(const TextSink& sink, const ProgressClock& clock, bool enabled,
                          const char* what);
// Erases a line still shown and ends the watcher.
void StopControllerWatch();

// Marks one call while it lives.
class ControllerCall {
public:
    ControllerCall();
    ~ControllerCall();
    ControllerCall(const ControllerCall&) = delete;
    ControllerCall& operator=(const ControllerCall&) = delete;
};

// The call's result, the call watched.
template <typename Call> auto Watched(Call call) -> decltype(call()) {
    const ControllerCall marked;
    return call();
}

} // namespace tqvtool

#endif
