// The file utilities' operating-system calls on Windows: the runtime library where the
// behaviour is the runtime's (streams, stat, permission bits, unique names),
// the kernel where a reason for failure must be told apart (directories, rename, delete).
#include "brenlib/fileutil/fileutil_os.h"

#include <windows.h>

#include <errno.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

namespace {

FILE* OpenStream(const char* path, const char* mode) {
    return fopen(path, mode);
}

int32_t CloseStream(FILE* stream) {
    return fclose(stream);
}

int32_t FileStatus(const char* path, struct stat* status) {
    return stat(path, status);
}

int32_t SetMode(const char* path, uint32_t mode) {
    return _chmod(path, static_cast<int>(mode & (_S_IREAD | _S_IWRITE)));
}

// MoveFileA without MOVEFILE_REPLACE_EXISTING: an existing target makes it fail.
int32_t RenameFile(const char* from, const char* to) {
    return MoveFileA(from, to) ? 0 : -1;
}

int32_t DeleteOneFile(const char* path) {
    return DeleteFileA(path) ? 0 : -1;
}

int32_t CreateOneDirectory(const char* path) {
    return CreateDirectoryA(path, nullptr) ? 0 : -1;
}

int32_t IsDirectory(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

struct ErrorStatus {
    DWORD error;
    BLStatus status;
};

// The reasons a directory cannot be removed that callers act on; any other is BLS_FAILED.
constexpr ErrorStatus kRemoveDirectoryErrors[] = {
    {ERROR_DIR_NOT_EMPTY, BLS_BAD_STATE},
    {ERROR_FILE_NOT_FOUND, BLS_NOT_FOUND},
    {ERROR_PATH_NOT_FOUND, BLS_NOT_FOUND},
};

BLStatus StatusOfError(DWORD error) {
    for (const ErrorStatus& row : kRemoveDirectoryErrors) {
        if (row.error == error) {
            return row.status;
        }
    }
    return BLS_FAILED;
}

BLStatus RemoveOneDirectory(const char* path) {
    return RemoveDirectoryA(path) ? BLS_OK : StatusOfError(GetLastError());
}

int32_t UniqueName(char* out, uint32_t capacity) {
    return tmpnam_s(out, capacity);
}

int32_t WriteStream(FILE* stream, const void* bytes, uint32_t count) {
    return fwrite(bytes, 1, count, stream) == count ? 0 : -1;
}

uint32_t ReadStream(FILE* stream, void* bytes, uint32_t count) {
    return static_cast<uint32_t>(fread(bytes, 1, count, stream));
}

int32_t CommitStream(FILE* stream) {
    return fflush(stream) == 0 && _commit(_fileno(stream)) == 0 ? 0 : -1;
}

int32_t ResizeStream(FILE* stream, uint32_t size) {
    return fflush(stream) == 0 && _chsize(_fileno(stream), static_cast<long>(size)) == 0 ? 0 : -1;
}

constinit BLFileUtilOsCalls g_os = {
    OpenStream,         CloseStream,  FileStatus,         SetMode,    RenameFile,  DeleteOneFile,
    CreateOneDirectory, IsDirectory,  RemoveOneDirectory, UniqueName, WriteStream, ReadStream,
    CommitStream,       ResizeStream,
};

} // namespace

extern "C" BLFileUtilOsCalls* BLFileUtilOs(void) {
    return &g_os;
}
