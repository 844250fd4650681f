/*
 * Assembles file paths from environment variables, from names given relative to a description
 * file, and from a default location. Intermediate text is held in stack buffers of MAX_PATH * 4
 * characters, and the result reaches the caller's buffer through FullPath or PathWithSuffix, which
 * return false when it does not fit. PathText goes the other way and yields an empty string when
 * the conversion fails.
 */
#include "refmodules/modules/paths.h"

#include <windows.h>

#include <cwchar>

namespace tqvemu {
namespace {

bool IsAbsolute(const wchar_t* path) {
    return path[0] == L'\\' || path[0] == L'/' || (path[0] != L'\0' && path[1] == L':');
}

// On success GetFullPathNameW returns the length without the terminator; for a small buffer it
// returns the size needed, so length < chars tells the two apart.
bool FullPath(const wchar_t* path, wchar_t* out, size_t chars) {
    const DWORD length = GetFullPathNameW(path, static_cast<DWORD>(chars), out, nullptr);
    return length != 0 && length < chars;
}

} // namespace

bool PathFromEnvironment(const wchar_t* variable, wchar_t* out, size_t chars) {
    wchar_t value[MAX_PATH * 4];
    const DWORD length = GetEnvironmentVariableW(variable, value, sizeof value / sizeof value[0]);
    if (length == 0 || length >= sizeof value / sizeof value[0]) {
        return false;
    }
    return FullPath(value, out, chars);
}

bool PathWithSuffix(const wchar_t* path, const wchar_t* suffix, wchar_t* out, size_t chars) {
    const size_t length = std::wcslen(path);
    const size_t extra = std::wcslen(suffix);
    if (length + extra >= chars) {
        return false;
    }
    // wmemmove allows out and path to be the same buffer; extra + 1 brings the terminator along.
    std::wmemmove(out, path, length);
    std::wmemcpy(out + length, suffix, extra + 1);
    return true;
}

bool PathBeside(const wchar_t* description, const char* utf8Path, wchar_t* out, size_t chars) {
    wchar_t path[MAX_PATH * 4];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path, -1, path,
                            sizeof path / sizeof path[0]) == 0) {
        return false;
    }
    if (IsAbsolute(path)) {
        return FullPath(path, out, chars);
    }
    wchar_t joined[MAX_PATH * 4];
    const size_t room = sizeof joined / sizeof joined[0];
    const wchar_t* slash = std::wcsrchr(description, L'\\');
    // The directory keeps its backslash: 7 characters for C:\cfg\a.ini. With no backslash it is 0,
    // and FullPath resolves against the current directory.
    const size_t directory = slash != nullptr ? static_cast<size_t>(slash - description) + 1 : 0;
    if (directory + std::wcslen(path) >= room) {
        return false;
    }
    std::wmemcpy(joined, description, directory);
    std::wmemcpy(joined + directory, path, std::wcslen(path) + 1);
    return FullPath(joined, out, chars);
}

bool DefaultStatePath(wchar_t* out, size_t chars) {
    wchar_t base[MAX_PATH * 4];
    const DWORD room = sizeof base / sizeof base[0];
    DWORD length = GetEnvironmentVariableW(L"ProgramData", base, room);
    if (length == 0 || length >= room) {
        length = GetTempPathW(room, base);
        if (length == 0 || length >= room) {
            return false;
        }
    }
    // The suffix begins with its own backslash, and GetTempPathW ends its result with one.
    while (length > 0 && (base[length - 1] == L'\\' || base[length - 1] == L'/')) {
        base[--length] = L'\0';
    }
    return PathWithSuffix(base, L"\\tqvexa\\default-machine.state", out, chars);
}

void PathText(const wchar_t* path, char* out, size_t size) {
    if (WideCharToMultiByte(CP_UTF8, 0, path, -1, out, static_cast<int>(size), nullptr, nullptr) ==
        0) {
        out[0] = '\0';
    }
}

} // namespace tqvemu
