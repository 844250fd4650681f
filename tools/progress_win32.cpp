// The progress line's Windows side: is standard error a console, and the tick count.
#include "tools/progress.h"

#include <windows.h>

#include <cstdio>

namespace tqvtool {
namespace {

void WriteStandardError(void*, const char* text, size_t length) {
    std::fwrite(text, 1, length, stderr);
    std::fflush(stderr);
}

uint64_t TickCount(void*) {
    return GetTickCount64();
}

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

} // namespace

TextSink StandardErrorSink() {
    return {WriteStandardError, nullptr};
}

ProgressClock SystemClock() {
    return {TickCount, nullptr};
}

bool ProgressWanted(bool json) {
    return ProgressAllowed(IsConsole(STD_ERROR_HANDLE), IsConsole(STD_OUTPUT_HANDLE), json);
}

} // namespace tqvtool
