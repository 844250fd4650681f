// The call page: memory that stays mapped for the life of the process, holding the code that
// runs after an unlocked module call returns and the hold counts of the modules such calls use.
#ifndef APILIBRARY_TQVEXA_CALLPAGE_H
#define APILIBRARY_TQVEXA_CALLPAGE_H

namespace tqvexa {

struct RetainedModule;

// A hold count of 1 for the module handle, or null when the page cannot be made or is full.
RetainedModule* CallPageHold(void* module);
void CallPageAdd(RetainedModule* hold);
// Drops one hold; true when it was the last (the caller then unloads the module itself).
bool CallPageDrop(RetainedModule* hold);

} // namespace tqvexa

#endif
