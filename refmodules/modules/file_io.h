// Whole-file reads, atomic replacement and the lock file that serialises processes.
#ifndef REFMODULES_MODULES_FILE_IO_H
#define REFMODULES_MODULES_FILE_IO_H

#include <cstddef>
#include <cstdint>

namespace tqvemu {

enum class FileRead : uint8_t { Ok, Missing, Folder, Unreadable, TooLarge, NoMemory };

// The whole file, with a zero byte after it, from BLMemAlloc (released with BLMemFree).
FileRead ReadWholeFile(const wchar_t* path, size_t maxBytes, char** data, size_t* size);
// Writes "<path>.new" and moves it over path, so readers see the old or the new file whole.
bool ReplaceFileContents(const wchar_t* path, const char* data, size_t size);
// Creates the directory that holds path, and its parents, when missing.
bool EnsureParentDirectory(const wchar_t* path);

// An exclusive lock on a lock file, held until released; the system drops it when the holding
// process ends, so a crashed holder never blocks the others.
struct FileLock {
    void* handle;
};
bool FileLockAcquire(const wchar_t* path, FileLock* lock);
void FileLockRelease(FileLock* lock);

const char* FileReadText(FileRead result);

} // namespace tqvemu

#endif
