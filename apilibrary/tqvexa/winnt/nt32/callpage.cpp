// The call page on 32-bit x86 Windows. ZYRRBQ2Command is written in assembly so that it can hand
// its stack frame to the page's code with a jump: the module then returns into the page, never
// into this library, and the page's code drops the call's hold (unloading the module when that
// was the last hold) and returns straight to the caller.
#include "apilibrary/tqvexa/callpage.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace tqvexa {

// Read by the page's code at fixed offsets: module at 0, holds at 4, unload at 8.
struct RetainedModule {
    void* module;
    volatile LONG holds;
    void* unload; // the operating system's FreeLibrary
};
static_assert(sizeof(RetainedModule) == 12);

} // namespace tqvexa

using tqvexa::RetainedModule;

extern "C" {
void* tqvexaRbq2Prepare(uint32_t handle, RetainedModule** hold);
extern char tqvexaAfterCallBegin[];
extern char tqvexaAfterCallEnd[];
void* tqvexaAfterCall = nullptr; // the page's copy of the code below
}

// ZYRRBQ2Command(handle, a, b): on entry the stack is [ret][handle][a][b].
// The code from tqvexaAfterCallBegin to tqvexaAfterCallEnd runs from the page: it is entered by
// a jump with ecx = the entry point and edx = the hold, calls entry(a, b), drops the hold and
// returns the 16-bit result to ZYRRBQ2Command's caller. It uses only relative or register
// addressing, so a copy anywhere runs the same.
asm(R"(
    .text
    .globl _ZYRRBQ2Command
_ZYRRBQ2Command:
    subl    $4, %esp
    pushl   %esp
    pushl   12(%esp)
    call    _tqvexaRbq2Prepare
    addl    $8, %esp
    popl    %edx
    testl   %eax, %eax
    jz      1f
    movl    %eax, %ecx
    jmp     *_tqvexaAfterCall
1:  ret

    .globl _tqvexaAfterCallBegin, _tqvexaAfterCallEnd
_tqvexaAfterCallBegin:
    pushl   %edx
    pushl   16(%esp)
    pushl   16(%esp)
    call    *%ecx
    addl    $8, %esp
    movzwl  %ax, %eax
    popl    %edx
    pushl   %eax
    movl    (%edx), %ecx
    movl    $-1, %eax
    lock xaddl %eax, 4(%edx)
    cmpl    $1, %eax
    jne     2f
    pushl   %ecx
    call    *8(%edx)
2:  popl    %eax
    ret
_tqvexaAfterCallEnd:
)");

namespace tqvexa {
namespace {

constexpr size_t kPage = 4096;

// The code page (read and execute) followed by the hold page (read and write). Made once per
// load of the library and never freed: calls that outlive the library still run from it.
struct CallPage {
    char* code;
    RetainedModule* holds;
    size_t holdCount;
};
CallPage g_page = {nullptr, nullptr, 0};

bool MakePage() {
    const size_t codeSize = static_cast<size_t>(tqvexaAfterCallEnd - tqvexaAfterCallBegin);
    auto* memory = static_cast<char*>(
        VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (memory == nullptr) {
        return false;
    }
    std::memcpy(memory, tqvexaAfterCallBegin, codeSize);
    DWORD previous = 0;
    if (!VirtualProtect(memory, kPage, PAGE_EXECUTE_READ, &previous)) {
        VirtualFree(memory, 0, MEM_RELEASE);
        return false;
    }
    FlushInstructionCache(GetCurrentProcess(), memory, codeSize);
    g_page = {memory, reinterpret_cast<RetainedModule*>(memory + kPage),
              kPage / sizeof(RetainedModule)};
    tqvexaAfterCall = memory;
    return true;
}

} // namespace

RetainedModule* CallPageHold(void* module) {
    if (g_page.code == nullptr && !MakePage()) {
        return nullptr;
    }
    // A slot whose holds reached 0 is free: nothing refers to it any more.
    for (size_t i = 0; i < g_page.holdCount; ++i) {
        RetainedModule* hold = &g_page.holds[i];
        if (hold->holds == 0) {
            hold->module = module;
            hold->unload = reinterpret_cast<void*>(&FreeLibrary);
            InterlockedExchange(&hold->holds, 1);
            return hold;
        }
    }
    return nullptr;
}

void CallPageAdd(RetainedModule* hold) {
    InterlockedIncrement(&hold->holds);
}

bool CallPageDrop(RetainedModule* hold) {
    return InterlockedDecrement(&hold->holds) == 0;
}

} // namespace tqvexa
