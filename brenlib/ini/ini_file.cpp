// The text layer on files: the file lock and the repair of an interrupted write, reading through
// a stream, and writing through a temporary file that then replaces the file.
#include "brenlib/ini/blini.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/blfileutil_os.h"
#include "brenlib/ini/ini_lines.h"
#include "brenlib/ini/ini_os.h"

namespace {

using blini::LineSink;
using blini::LineSource;

constexpr uint32_t kReadWrite = BL_FILE_MODE_READ | BL_FILE_MODE_WRITE;

bool FileExists(const char* path) {
    struct stat status {};
    return BLFileStatus(&status, 0, path) == 0;
}

// A backup left alone means a write stopped between its two renames: it holds the content.
// With the file present the rename fails, which is what is wanted.
BLStatus RecoverInterruptedWrite(const char* path) {
    char* backup = BLBackupName(path);
    if (backup == nullptr) {
        return BLS_NO_RESOURCE;
    }
    if (FileExists(backup)) {
        BLFileUtilOs()->renameFile(backup, path);
    }
    BLMemFree(backup);
    return BLS_OK;
}

// The file's named lock, held from before the repair step until the object goes away.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (held_) {
            BLIniOs()->releaseLock(lock_);
        }
        if (lock_ != nullptr) {
            BLIniOs()->destroyLock(lock_);
        }
    }

    BLStatus Acquire(const char* path, uint32_t mode, uint16_t wait) {
        lock_ = BLIniOs()->createLock(path);
        if (lock_ == nullptr) {
            return BLS_NO_RESOURCE;
        }
        const BLStatus status = BLIniOs()->acquireLock(lock_, mode, wait);
        if (status != BLS_OK) {
            return status;
        }
        held_ = true;
        return RecoverInterruptedWrite(path);
    }

private:
    MutexObject* lock_ = nullptr;
    bool held_ = false;
};

// Reads up to and including the next LF, at most capacity - 1 bytes; the length is counted
// rather than measured, so that a zero byte in a line survives a rewrite.
LineSource::Result NextFromStream(void* context, char* line, uint32_t capacity, uint32_t* length) {
    FILE* stream = static_cast<FILE*>(context);
    uint32_t count = 0;
    int c = 0;
    while (count + 1 < capacity && (c = getc(stream)) != EOF) {
        line[count++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    line[count] = '\0';
    *length = count;
    if (count != 0) {
        return LineSource::kLine;
    }
    return ferror(stream) ? LineSource::kError : LineSource::kEnd;
}

bool WriteToStream(void* context, const char* text, uint32_t length) {
    return BLIniOs()->writeStream(static_cast<FILE*>(context), text, length) == 0;
}

// Closes a stream that was written: a close that fails means data may be lost.
BLStatus CloseWritten(FILE* stream, BLStatus status) {
    const bool closed = BLFileUtilOs()->closeStream(stream) == 0;
    return status == BLS_OK && !closed ? BLS_WRITE_ERROR : status;
}

// Opens for writing without buffering, with the permission bits noted before.
FILE* OpenForWriting(const char* path, const char* mode, uint32_t bits) {
    FILE* stream = BLFileUtilOs()->openStream(path, mode);
    if (stream != nullptr) {
        BLFileUtilOs()->setMode(path, bits);
        setvbuf(stream, nullptr, _IONBF, 0);
    }
    return stream;
}

BLStatus Commit(FILE* stream, BLStatus status) {
    if (status == BLS_OK && BLIniOs()->commitStream(stream) != 0) {
        status = BLS_WRITE_ERROR;
    }
    return CloseWritten(stream, status);
}

BLStatus AppendSection(const char* path, const char* section, const char* key, const char* value) {
    // Nothing to delete, and a section is only ever created with a key in it.
    if (key == nullptr || value == nullptr) {
        return BLS_BAD_VALUE;
    }
    uint32_t size = 0;
    BLFileSize(path, &size);
    FILE* stream = OpenForWriting(path, "a", BLFileMode(path, kReadWrite));
    if (stream == nullptr) {
        return BLS_CREATE_FAILED;
    }
    const LineSink sink{stream, WriteToStream};
    return Commit(stream, blini::WriteNewSection(sink, section, key, value, size != 0));
}

void DiscardTemporary(const char* tempPath) {
    BLFileUtilOs()->setMode(tempPath, kReadWrite);
    BLFileUtilOs()->deleteFile(tempPath);
}

BLStatus RewriteFile(const char* path, const char* tempPath, const char* section, const char* key,
                     const char* value) {
    const uint32_t bits = BLFileMode(path, kReadWrite);
    FILE* in = BLFileUtilOs()->openStream(path, "r");
    if (in == nullptr) {
        return BLS_OPEN_FAILED;
    }
    FILE* out = OpenForWriting(tempPath, "w", bits);
    if (out == nullptr) {
        BLFileUtilOs()->closeStream(in);
        return BLS_CREATE_FAILED;
    }
    char line[blini::kLineCapacity];
    const LineSource source{in, NextFromStream};
    const LineSink sink{out, WriteToStream};
    BLStatus status = blini::Rewrite(source, sink, line, section, key, value);
    BLFileUtilOs()->closeStream(in);
    status = Commit(out, status);
    if (status == BLS_OK) {
        status = BLReplaceFile(path, tempPath);
    }
    // A copy that did not take the file's place is of no use to anyone: the file is untouched,
    // or its old content waits under the backup name for the next call to restore.
    if (status != BLS_OK) {
        DiscardTemporary(tempPath);
    }
    return status == BLS_NO_SECTION ? AppendSection(path, section, key, value) : status;
}

// The directory, the temporary path and the temporary name, in one block.
struct WorkBuffers {
    char* directory;
    char* tempPath;
    char* tempName;
    uint32_t capacity;
};

bool AllocateWork(const char* path, WorkBuffers* work) {
    const uint32_t pathSize = static_cast<uint32_t>(strlen(path)) + 1;
    work->capacity = (pathSize > 256 ? pathSize : 256) + 256;
    work->directory = static_cast<char*>(BLMemAlloc(work->capacity * 3));
    if (work->directory == nullptr) {
        return false;
    }
    work->tempPath = work->directory + work->capacity;
    work->tempName = work->tempPath + work->capacity;
    return true;
}

// The directory part of path (up to its last "\"), "." without one; created when missing. A
// root keeps its backslash: "C:" and "" would name the drive's current directory instead.
BLStatus PrepareDirectory(const char* path, char* directory) {
    const char* separator = strrchr(path, '\\');
    if (separator == nullptr) {
        strcpy(directory, ".");
        return BLS_OK;
    }
    if (separator[1] == '\0') {
        return BLS_BAD_ARGUMENT;
    }
    const bool root = separator == path || separator[-1] == ':';
    const size_t length = static_cast<size_t>(separator - path) + (root ? 1 : 0);
    memcpy(directory, path, length);
    directory[length] = '\0';
    return BLEnsureDirectory(directory) == BLS_OK ? BLS_OK : BLS_FAILED;
}

BLStatus CheckWriteArguments(const char* section, const char* key, const char* value,
                             uint32_t valueSize, const char* path) {
    if (section == nullptr || path == nullptr || path[0] == '\0' ||
        strlen(section) > blini::kMaxName || (key != nullptr && strlen(key) > blini::kMaxName)) {
        return BLS_BAD_ARGUMENT;
    }
    if (value == nullptr) {
        return valueSize == 0 ? BLS_OK : BLS_BAD_VALUE;
    }
    const bool fits = valueSize <= blini::kMaxValue + 1 && valueSize == strlen(value) + 1;
    return fits ? BLS_OK : BLS_BAD_VALUE;
}

BLStatus WriteLocked(const char* path, const WorkBuffers& work, const char* section,
                     const char* key, const char* value) {
    if (!FileExists(path)) {
        return AppendSection(path, section, key, value);
    }
    uint32_t nameSize = work.capacity;
    if (BLTempName(work.directory, work.tempName, &nameSize) != BLS_OK) {
        return BLS_FAILED;
    }
    const size_t directoryLength = strlen(work.directory);
    const char* join = work.directory[directoryLength - 1] == '\\' ? "" : "\\";
    snprintf(work.tempPath, work.capacity, "%s%s%s", work.directory, join, work.tempName);
    return RewriteFile(path, work.tempPath, section, key, value);
}

void DeliverDefault(char* out, uint32_t* size, const char* defaultValue, uint32_t defaultSize) {
    if (defaultValue == nullptr || defaultSize == 0) {
        out[0] = '\0';
        *size = 0;
        return;
    }
    const uint32_t count = *size < defaultSize ? *size : defaultSize;
    memcpy(out, defaultValue, count);
    out[count - 1] = '\0';
    *size = count;
}

BLStatus ReadStream(FILE* stream, const char* section, const char* key, char* out, uint32_t* size) {
    char line[blini::kLineCapacity];
    const LineSource source{stream, NextFromStream};
    if (section == nullptr) {
        return blini::ListSections(source, line, out, size);
    }
    if (key == nullptr) {
        return blini::ListKeys(source, line, section, out, size);
    }
    return blini::FindValue(source, line, section, key, out, size);
}

BLStatus ReadLocked(const char* section, const char* key, char* out, uint32_t* size,
                    const char* path, uint16_t wait) {
    FileLock lock;
    const BLStatus locked = lock.Acquire(path, BL_RWLOCK_READ, wait);
    if (locked != BLS_OK) {
        return locked;
    }
    FILE* stream = BLFileUtilOs()->openStream(path, "r");
    if (stream == nullptr) {
        return BLS_OPEN_FAILED;
    }
    const BLStatus status = ReadStream(stream, section, key, out, size);
    BLFileUtilOs()->closeStream(stream);
    return status;
}

} // namespace

extern "C" BLStatus BLIniRead(const char* section, const char* key, char* out, uint32_t* size,
                              const char* defaultValue, uint32_t defaultSize, const char* path,
                              uint16_t wait) {
    if (out == nullptr || size == nullptr || path == nullptr || *size == 0 || path[0] == '\0') {
        return BLS_BAD_ARGUMENT;
    }
    const BLStatus status = ReadLocked(section, key, out, size, path, wait);
    if (key != nullptr && status != BLS_OK && status != BLS_BUFFER_TOO_SMALL) {
        DeliverDefault(out, size, defaultValue, defaultSize);
    }
    return status;
}

extern "C" BLStatus BLIniWrite(const char* section, const char* key, const char* value,
                               uint32_t valueSize, const char* path, uint16_t wait) {
    const BLStatus valid = CheckWriteArguments(section, key, value, valueSize, path);
    if (valid != BLS_OK) {
        return valid;
    }
    WorkBuffers work{};
    if (!AllocateWork(path, &work)) {
        return BLS_NO_RESOURCE;
    }
    BLStatus status = PrepareDirectory(path, work.directory);
    if (status == BLS_OK) {
        FileLock lock;
        status = lock.Acquire(path, BL_RWLOCK_WRITE, wait);
        if (status == BLS_OK) {
            status = WriteLocked(path, work, section, key, value);
        }
    }
    BLMemFree(work.directory);
    return status;
}
