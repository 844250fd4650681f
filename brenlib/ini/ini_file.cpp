// The text layer on files: the file lock and the repair of an interrupted write, reading through
// a stream, and writing through a temporary file that then replaces the file.
#include "brenlib/ini/blini.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/fileutil/fileutil_internal.h"
#include "brenlib/ini/ini_lines.h"
#include "brenlib/ini/ini_os.h"

namespace {

using blini::LineSink;
using blini::LineSource;

constexpr uint32_t kReadWrite = BL_FILE_MODE_READ | BL_FILE_MODE_WRITE;
// A write's own files beside the file, named after it so that the next call knows them: the new
// content before it takes the file's place, and the old content between the two renames.
constexpr char kNewSuffix[] = "~new";
constexpr char kOldSuffix[] = "~old";
// The longest full path of a file, as long as the classic 256-byte path buffer holds; with
// either suffix it still fits the ANSI file calls' limit (MAX_PATH, 260 bytes with the zero).
// A longer path is refused, never cut short into another file's name.
constexpr uint32_t kMaxPathLength = 255;
constexpr uint32_t kPathBufferSize = 260;
static_assert(kMaxPathLength + sizeof kNewSuffix <= kPathBufferSize);

bool FileExists(const char* path) {
    return blfileutil::PathExists(path);
}

void DeleteOwnFile(const char* path) {
    BLFileUtilOs()->setMode(path, kReadWrite);
    BLFileUtilOs()->deleteFile(path);
}

// The file's full path and the names of a write's own files, in one block.
struct FileNames {
    char* path;
    char* fresh; // the new content
    char* old;   // the old content between the renames
    char* directory;
};

bool MakeNames(FileNames* names) {
    names->path = static_cast<char*>(BLMemAlloc(kPathBufferSize * 4));
    if (names->path == nullptr) {
        return false;
    }
    names->fresh = names->path + kPathBufferSize;
    names->old = names->fresh + kPathBufferSize;
    names->directory = names->old + kPathBufferSize;
    return true;
}

// The full path, refused (BLS_BAD_ARGUMENT) when it or a name made from it would not fit.
BLStatus ResolveNames(const char* given, const FileNames& names) {
    const uint32_t length = BLIniOs()->fullPath(given, names.path, kPathBufferSize);
    if (length == 0 || length > kMaxPathLength) {
        return BLS_BAD_ARGUMENT;
    }
    snprintf(names.fresh, kPathBufferSize, "%s%s", names.path, kNewSuffix);
    snprintf(names.old, kPathBufferSize, "%s%s", names.path, kOldSuffix);
    return BLS_OK;
}

// Finishes what an interrupted write left behind. The old content alone means the write stopped
// between its two renames: it goes back, since the new content was never reported written. Beside
// the file it is stale, as is any new content that did not take the file's place.
void RecoverInterruptedWrite(const FileNames& names) {
    if (FileExists(names.old)) {
        if (FileExists(names.path)) {
            DeleteOwnFile(names.old);
        } else {
            BLFileUtilOs()->renameFile(names.old, names.path);
        }
    }
    if (FileExists(names.fresh)) {
        DeleteOwnFile(names.fresh);
    }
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

    BLStatus Acquire(const FileNames& names, uint32_t mode, uint16_t wait) {
        lock_ = BLIniOs()->createLock(names.path);
        if (lock_ == nullptr) {
            return BLS_NO_RESOURCE;
        }
        const BLStatus status = BLIniOs()->acquireLock(lock_, mode, wait);
        if (status != BLS_OK) {
            return status;
        }
        held_ = true;
        RecoverInterruptedWrite(names);
        return BLS_OK;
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

LineSource::Result NoLines(void*, char* line, uint32_t, uint32_t* length) {
    line[0] = '\0';
    *length = 0;
    return LineSource::kEnd;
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
FILE* OpenForWriting(const char* path, uint32_t bits) {
    FILE* stream = BLFileUtilOs()->openStream(path, "wb");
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

// The new content, the file (when there is one) with the change made, into the new file.
BLStatus WriteNewContent(const FileNames& names, bool exists, uint32_t bits, const char* section,
                         const char* key, const char* value) {
    FILE* in = exists ? BLFileUtilOs()->openStream(names.path, "rb") : nullptr;
    if (exists && in == nullptr) {
        return BLS_OPEN_FAILED;
    }
    FILE* out = OpenForWriting(names.fresh, bits);
    if (out == nullptr) {
        if (in != nullptr) {
            BLFileUtilOs()->closeStream(in);
        }
        return BLS_CREATE_FAILED;
    }
    char line[blini::kLineCapacity];
    // A missing file reads as an empty one: the change then makes the whole file.
    const LineSource source{in, in != nullptr ? NextFromStream : NoLines};
    const LineSink sink{out, WriteToStream, BLIniOs()->lineEnd};
    const BLStatus status = blini::Rewrite(source, sink, line, section, key, value);
    if (in != nullptr) {
        BLFileUtilOs()->closeStream(in);
    }
    return Commit(out, status);
}

// Writes the whole new content beside the file and only then puts it in the file's place, so
// that a write stopped at any moment leaves the old content or the new.
BLStatus WriteLocked(const FileNames& names, const char* section, const char* key,
                     const char* value) {
    const bool exists = FileExists(names.path);
    const uint32_t bits = BLFileMode(names.path, kReadWrite);
    // A rename would go around the attribute: a read-only file stays as it is.
    if (exists && (bits & BL_FILE_MODE_WRITE) == 0) {
        return BLS_CREATE_FAILED;
    }
    BLStatus status = WriteNewContent(names, exists, bits, section, key, value);
    if (status == BLS_OK) {
        status = exists ? blfileutil::ReplaceThrough(names.path, names.fresh, names.old)
                        : (BLFileUtilOs()->renameFile(names.fresh, names.path) == 0 ? BLS_OK
                                                                                    : BLS_EXISTS);
    }
    // New content that did not take the file's place is of no use to anyone: the file is
    // untouched, or its old content waits beside it for the next call to restore.
    if (status != BLS_OK && FileExists(names.fresh)) {
        DeleteOwnFile(names.fresh);
    }
    // Nothing to delete from: no such section (or file).
    return status == BLS_NO_SECTION ? BLS_BAD_VALUE : status;
}

// The directory part of path (up to its last "\"), created when missing. A root keeps its
// backslash: "C:" and "" would name the drive's current directory instead. A path without one
// (only where no full path can be had) lies in the working directory.
BLStatus PrepareDirectory(const char* path, char* directory) {
    const char* separator = strrchr(path, '\\');
    if (separator == nullptr) {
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

bool HasLineEnd(const char* text) {
    return strpbrk(text, "\r\n") != nullptr;
}

// Names that would not read back as written: a line end anywhere, "]" in a section name (the
// header ends at the first one), "=" in a key (the key ends at the first one), and a key that
// readers would take for a header, a comment or leading blanks.
bool IsWritableSection(const char* section) {
    return strlen(section) <= blini::kMaxName && !HasLineEnd(section) &&
           strchr(section, ']') == nullptr;
}

bool IsWritableKey(const char* key) {
    return strlen(key) <= blini::kMaxName && !HasLineEnd(key) && strchr(key, '=') == nullptr &&
           strchr("[;# \t", key[0]) == nullptr;
}

BLStatus CheckWriteArguments(const char* section, const char* key, const char* value,
                             uint32_t valueSize, const char* path) {
    if (section == nullptr || path == nullptr || path[0] == '\0' || !IsWritableSection(section) ||
        (key != nullptr && !IsWritableKey(key))) {
        return BLS_BAD_ARGUMENT;
    }
    if (value == nullptr) {
        return valueSize == 0 ? BLS_OK : BLS_BAD_VALUE;
    }
    const bool fits = valueSize <= blini::kMaxValue + 1 && valueSize == strlen(value) + 1;
    return fits && !HasLineEnd(value) ? BLS_OK : BLS_BAD_VALUE;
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
                    const FileNames& names, uint16_t wait) {
    FileLock lock;
    const BLStatus locked = lock.Acquire(names, BL_RWLOCK_READ, wait);
    if (locked != BLS_OK) {
        return locked;
    }
    FILE* stream = BLFileUtilOs()->openStream(names.path, "rb");
    if (stream == nullptr) {
        return BLS_OPEN_FAILED;
    }
    const BLStatus status = ReadStream(stream, section, key, out, size);
    BLFileUtilOs()->closeStream(stream);
    return status;
}

// The file's names, then the call under them; the block is freed afterwards.
template <typename Call> BLStatus WithNames(const char* path, Call call) {
    FileNames names{};
    if (!MakeNames(&names)) {
        return BLS_NO_RESOURCE;
    }
    BLStatus status = ResolveNames(path, names);
    if (status == BLS_OK) {
        status = call(names);
    }
    BLMemFree(names.path);
    return status;
}

} // namespace

extern "C" BLStatus BLIniRead(const char* section, const char* key, char* out, uint32_t* size,
                              const char* defaultValue, uint32_t defaultSize, const char* path,
                              uint16_t wait) {
    if (out == nullptr || size == nullptr || path == nullptr || *size == 0 || path[0] == '\0') {
        return BLS_BAD_ARGUMENT;
    }
    const BLStatus status = WithNames(path, [&](const FileNames& names) {
        return ReadLocked(section, key, out, size, names, wait);
    });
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
    return WithNames(path, [&](const FileNames& names) {
        BLStatus status = PrepareDirectory(names.path, names.directory);
        if (status == BLS_OK) {
            FileLock lock;
            status = lock.Acquire(names, BL_RWLOCK_WRITE, wait);
            if (status == BLS_OK) {
                status = WriteLocked(names, section, key, value);
            }
        }
        return status;
    });
}
