/*
 * Reads whole files into memory, replaces files by way of a temporary neighbour, creates missing
 * parent folders and serialises processes with a lock on one byte of a file. Functions report
 * failure by their result and close the handles they opened, except that a successful
 * FileLockAcquire leaves its handle in the FileLock for FileLockRelease to close.
 */
#include "refmodules/modules/file_io.h"
#include "brenlib/core/blcore.h"
#include "refmodules/modules/paths.h"

#include <windows.h>

#include <cwchar>

namespace tqvemu {
namespace {

// Opening with full sharing never shuts another process out. For the lock file this matters: a
// second process must be able to open it, so that it can wait in LockFileEx.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// WriteFile takes a 32-bit count, so large data goes out in pieces: 0x18000000 bytes become one
// write of 0x10000000 and one of 0x08000000. Size 0 succeeds without a write.
bool WriteAll(HANDLE file, const char* data, size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        // A write that succeeds with zero bytes counts as failure, or the loop would never end.
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Sets data and size only on success. The handle stays the caller's to close.
FileRead ReadOpened(HANDLE file, size_t maxBytes, char** data, size_t* size) {
    LARGE_INTEGER length = {};
    if (!GetFileSizeEx(file, &length) || length.QuadPart < 0) {
        return FileRead::Unreadable;
    }
    // Checked before allocating, so an oversized file costs no memory; a file of exactly maxBytes
    // is still accepted.
    if (static_cast<uint64_t>(length.QuadPart) > maxBytes) {
        return FileRead::TooLarge;
    }
    const size_t bytes = static_cast<size_t>(length.QuadPart);
    char* buffer = static_cast<char*>(BLMemAlloc(bytes + 1));
    if (buffer == nullptr) {
        return FileRead::NoMemory;
    }
    DWORD read = 0;
    // An empty file skips the read and yields a buffer with just the zero byte. A short read, as
    // when the file shrinks after its size was taken, is an error.
    if (bytes != 0 &&
        (!ReadFile(file, buffer, static_cast<DWORD>(bytes), &read, nullptr) || read != bytes)) {
        BLMemFree(buffer);
        return FileRead::Unreadable;
    }
    buffer[bytes] = '\0';
    *data = buffer;
    *size = bytes;
    return FileRead::Ok;
}

} // namespace

FileRead ReadWholeFile(const wchar_t* path, size_t maxBytes, char** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Fetched before GetFileAttributesW below, which can overwrite the last error.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return FileRead::Missing;
        }
        const DWORD attributes = GetFileAttributesW(path);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? FileRead::Folder
                   : FileRead::Unreadable;
    }
    const FileRead result = ReadOpened(file, maxBytes, data, size);
    CloseHandle(file);
    return result;
}

bool ReplaceFileContents(const wchar_t* path, const char* data, size_t size) {
    wchar_t temporary[MAX_PATH * 4];
    if (!PathWithSuffix(path, L".new", temporary, sizeof temporary / sizeof temporary[0])) {
        return false;
    }
    // CREATE_ALWAYS empties a ".new" file left over from an interrupted run.
    HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // On disk before the rename: a crash after it must find the new content, not an empty file.
    const bool written = WriteAll(file, data, size) && FlushFileBuffers(file);
    // The handle was opened without sharing, so it must be closed before the move can succeed.
    CloseHandle(file);
    if (!written || !MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary);
        return false;
    }
    return true;
}

// Works upwards by recursion: for C:\a\b\f with nothing there, it asks for the parent of C:\a\b,
// which creates C:\a, and then creates C:\a\b.
bool EnsureParentDirectory(const wchar_t* path) {
    wchar_t directory[MAX_PATH * 4];
    const size_t length = std::wcslen(path);
    if (length >= sizeof directory / sizeof directory[0]) {
        return false;
    }
    std::wmemcpy(directory, path, length + 1);
    wchar_t* slash = std::wcsrchr(directory, L'\\');
    // A bare file name, or one directly below a root or drive, has no folder to create; this also
    // ends the recursion.
    if (slash == nullptr || slash == directory || slash[-1] == L':') {
        return true;
    }
    *slash = L'\0';
    if (GetFileAttributesW(directory) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (!EnsureParentDirectory(directory)) {
        return false;
    }
    // Another process may create the folder after the check above, which is as good as creating it
    // here.
    return CreateDirectoryW(directory, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool FileLockAcquire(const wchar_t* path, FileLock* lock) {
    lock->handle = nullptr;
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    OVERLAPPED at = {};
    // Without the fail-immediately flag this waits until the current holder lets go. The locked
    // byte need not exist, so the file can stay empty.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        CloseHandle(file);
        return false;
    }
    lock->handle = file;
    return true;
}

void FileLockRelease(FileLock* lock) {
    if (lock->handle == nullptr) {
        return;
    }
    // The range must match the one locked in FileLockAcquire: one byte at offset 0.
    OVERLAPPED at = {};
    UnlockFileEx(lock->handle, 0, 1, 0, &at);
    CloseHandle(lock->handle);
    lock->handle = nullptr;
}

const char* FileReadText(FileRead result) {
    switch (result) {
    case FileRead::Ok:
        return "read";
    case FileRead::Missing:
        return "no such file";
    case FileRead::Folder:
        return "is a folder, not a file";
    case FileRead::Unreadable:
        return "cannot be read";
    case FileRead::TooLarge:
        return "too large";
    case FileRead::NoMemory:
        return "out of memory";
    }
    // Reached only by a value outside the enumeration.
    return "cannot be read";
}

} // namespace tqvemu
