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

// Keeps a bound group's module loaded until it is unbound: the RBQ module through a hold, every
// other module through its library record alone. False when no hold can be had (the binding
// must then fail).
bool HoldModule(DispatchContext* context, Group group);
// Unloads a group's module at unbinding: at once, or for the RBQ module, when a call is still
// running without the lock, by the last such call when it returns.
void DropModule(DispatchContext* context, Group group);

} // namespace tqvexa

#endif
