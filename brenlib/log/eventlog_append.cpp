// The sequence both log writers share, from the file lock to the commit. Every file call goes
// through the file utilities' table, so that tests can make each step fail.
#include "brenlib/convert/blconvert.h"
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/eventlog_append.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace bllog {

namespace {

constexpr uint32_t kSpareBytes = 1024; // for the head, a line break and notices

constexpr uint32_t kTimeTextBytes = 32;

// The last second converted. Taken only when free: a writer that finds it busy converts alone.
struct TimeTextCache {
    int32_t busy;
    int64_t seconds;
    char text[kTimeTextBytes];
};

constinit TimeTextCache g_time = {0, INT64_MIN, {}};

bool CopyCachedTime(int64_t seconds, char* out, uint32_t capacity) {
    if (__atomic_exchange_n(&g_time.busy, 1, __ATOMIC_ACQUIRE) != 0) {
        return false;
    }
    const bool hit = g_time.seconds == seconds && std::strlen(g_time.text) < capacity;
    if (hit) {
        std::strcpy(out, g_time.text);
    }
    __atomic_store_n(&g_time.busy, 0, __ATOMIC_RELEASE);
    return hit;
}

void CacheTime(int64_t seconds, const char* text) {
    if (std::strlen(text) >= kTimeTextBytes ||
        __atomic_exchange_n(&g_time.busy, 1, __ATOMIC_ACQUIRE) != 0) {
        return;
    }
    std::strcpy(g_time.text, text);
    g_time.seconds = seconds;
    __atomic_store_n(&g_time.busy, 0, __ATOMIC_RELEASE);
}

const BLFileUtilOsCalls* Os() {
    return BLFileUtilOs();
}

bool SeekTo(FILE* stream, uint32_t offset) {
    return std::fseek(stream, static_cast<long>(offset), SEEK_SET) == 0;
}

// A missing file; its directory is made only when the file cannot be created without it, so an
// entry to an existing log does not pay for checking the directory.
FILE* CreateLog(const char* path) {
    FILE* stream = Os()->openStream(path, "w+b");
    if (stream == nullptr && BLEnsureLogDirectory(path) == BLS_OK) {
        stream = Os()->openStream(path, "w+b");
    }
    return stream;
}

// Reading and writing; a missing file is created. A file that exists but cannot be opened is
// never created afresh: that would empty it.
FILE* OpenLog(const char* path) {
    FILE* stream = Os()->openStream(path, "r+b");
    if (stream == nullptr) {
        struct stat status = {};
        if (Os()->fileStatus(path, &status) == 0) {
            return nullptr;
        }
        stream = CreateLog(path);
    }
    if (stream != nullptr) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    return stream;
}

bool MeasureLength(FILE* stream, uint32_t* length) {
    const int32_t measured = BLStreamSize(stream);
    *length = measured < 0 ? 0 : static_cast<uint32_t>(measured);
    return measured >= 0;
}

// Moves the full log to its backup name (replacing the older backup) and opens a fresh file
// with the old file's read-only state. When the move fails (a reader holds the file without
// delete sharing) the full file is opened again and the entry goes there.
FILE* Rotate(const char* path, FILE* full, bool* rotated) {
    *rotated = false;
    char backup[BL_LOG_PATH_SIZE];
    uint32_t size = sizeof backup;
    if (BLMakeBackupName(path, backup, &size) != BLS_OK) {
        return full;
    }
    const uint32_t mode = BLLogNoteWritability(path);
    (void)Os()->closeStream(full); // nothing was written through it
    (void)Os()->deleteFile(backup);
    *rotated = Os()->renameFile(path, backup) == 0;
    FILE* stream = OpenLog(path);
    if (stream != nullptr && *rotated) {
        (void)BLLogApplyWritability(path, mode);
    }
    return stream;
}

// Puts back what a failed write replaced: the format's tail where the entry was to go, nothing
// after it (a fresh file becomes empty again).
void Undo(FILE* stream, uint32_t offset, const LogFormat& format) {
    const uint32_t tail = offset == 0 ? 0 : format.tailLength;
    if (tail > 0 &&
        (!SeekTo(stream, offset) || Os()->writeStream(stream, format.tail, tail) != 0)) {
        return;
    }
    if (Os()->resizeStream(stream, offset + tail) == 0) {
        (void)Os()->commitStream(stream);
    }
}

BLStatus WriteAndCommit(FILE* stream, uint32_t offset, uint32_t oldLength, const TextBuffer& out,
                        const LogFormat& format) {
    const uint32_t end = offset + out.length;
    bool done = SeekTo(stream, offset) && Os()->writeStream(stream, out.data, out.length) == 0;
    if (done && end < oldLength) {
        done = Os()->resizeStream(stream, end) == 0;
    }
    if (done && Os()->commitStream(stream) == 0) {
        return BLS_OK;
    }
    Undo(stream, offset, format);
    return BLS_WRITE_ERROR;
}

// Everything that goes to the file in one write: what the format puts first, a backup notice,
// the entry and the tail.
BLStatus Compose(FILE* stream, uint32_t length, bool rotated, const EntryJob& job, TextBuffer* out,
                 uint32_t* offset) {
    const LogFormat& format = *job.format;
    *offset = 0;
    BLStatus status = BLS_OK;
    if (length == 0) {
        BLTextBufferAppend(out, static_cast<const char*>(format.head), format.headLength);
    } else {
        status = format.place(stream, length, job, out, offset);
    }
    if (status != BLS_OK) {
        return status;
    }
    if (rotated) {
        (void)job.appendNotice(job.context, Notice::kBackupCreated, 0, out);
    }
    const uint32_t before = out->length;
    BLTextBufferAppend(out, job.bytes, job.length);
    if (format.tailLength > 0) {
        BLTextBufferAppend(out, static_cast<const char*>(format.tail), format.tailLength);
    }
    return out->length == before + job.length + format.tailLength ? BLS_OK : BLS_NO_RESOURCE;
}

// With the lock held; out is the empty buffer the write is composed in.
BLStatus AppendLocked(const char* path, uint32_t limit, const EntryJob& job, TextBuffer* out) {
    FILE* stream = OpenLog(path);
    if (stream == nullptr) {
        return BLS_FAILED;
    }
    uint32_t length = 0;
    bool rotated = false;
    bool measured = MeasureLength(stream, &length);
    // A missing file is never full; an entry that would take the file to its limit goes to a
    // fresh one.
    if (measured && length > 0 && length + job.estimate >= limit) {
        stream = Rotate(path, stream, &rotated);
        if (stream == nullptr) {
            return BLS_FAILED;
        }
        measured = MeasureLength(stream, &length);
    }
    uint32_t offset = 0;
    BLStatus status = measured ? Compose(stream, length, rotated, job, out, &offset) : BLS_FAILED;
    if (status == BLS_OK) {
        status = WriteAndCommit(stream, offset, length, *out, *job.format);
    }
    if (Os()->closeStream(stream) != 0 && status == BLS_OK) {
        status = BLS_WRITE_ERROR;
    }
    return status;
}

} // namespace

BLStatus LocalTimeText(int64_t seconds, char* out, uint32_t capacity) {
    if (CopyCachedTime(seconds, out, capacity)) {
        return BLS_OK;
    }
    uint32_t size = capacity;
    const BLStatus status = BLValueToText(&seconds, sizeof seconds, out, &size, BLT_TIME);
    if (status == BLS_OK) {
        CacheTime(seconds, out);
    }
    return status;
}

bool ReadAt(FILE* stream, uint32_t offset, void* bytes, uint32_t count) {
    return count == 0 ||
           (SeekTo(stream, offset) && Os()->readStream(stream, bytes, count) == count);
}

BLStatus AppendEntry(const char* path, uint32_t limit, const EntryJob& job) {
    // Memory first: nothing on disk is touched for an entry that cannot be composed.
    TextBuffer out = {nullptr, 0, 0};
    if (BLTextBufferInit(&out, job.length + kSpareBytes) == nullptr) {
        return BLS_NO_RESOURCE;
    }
    BLLogFileLock lock = {nullptr, 0};
    BLStatus status = BLLogFileLockTake(path, &lock);
    if (status == BLS_OK) {
        status = AppendLocked(path, limit, job, &out);
        BLLogFileLockGive(&lock);
    }
    BLTextBufferFree(&out);
    return status;
}

} // namespace bllog
