// ZYRRBQ2Command runs its module call without the dispatch lock, so the RBQ module may be
// unbound, and even tqvexa32.dll unloaded, while such a call runs. Each binding of the RBQ module
// therefore keeps a hold count in memory that outlives the library's own image: the binding
// holds once, every running call once, and whoever drops the last hold unloads the module. The
// code that runs after the module returns lives in that memory too, so a call whose caller
// unloaded tqvexa32.dll meanwhile still returns safely.
#ifndef APILIBRARY_TQVEXA_RBQ2_H
#define APILIBRARY_TQVEXA_RBQ2_H

#include "apilibrary/tqvexa/dispatch.h"

namespace tqvexa {

struct RetainedModule; // lives in the call page, never in the library's image

// Takes over the RBQ group's library after a successful binding; false when no hold can be had
// (the binding must then fail).
bool RetainRbqModule(DispatchContext* context);
// Drops the binding's hold in place of unloading: the module is unloaded now when no call is
// running, else by the last running call when it returns.
void ReleaseRbqModule(DispatchContext* context);

} // namespace tqvexa

#endif
