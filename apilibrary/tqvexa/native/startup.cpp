// The support library's start-up in the native build, for the frame's attach and detach: its
// services need the operating system and are built for Windows only, and the dispatch layer's
// logic needs none of them (the mutex and loader stand-ins keep no started state).
#include "brenlib/core/blcore.h"

extern "C" uint16_t BLStartup(void) {
    return 1;
}

extern "C" uint16_t BLShutdown(void) {
    return 1;
}
