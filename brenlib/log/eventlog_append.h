// The one sequence both log writers run for an entry, and the file format hooks it calls.
// Internal to the event-log service.
//
// Under a single hold of the file lock: open the file (create it when missing), check its size
// against the limit, move a full file to its backup name and start the fresh file with a
// "Log backup created" entry, find where the entry goes (mending what a crash or a full disk
// left), write everything in one write, commit it to disk and close. A failed write or commit
// is undone as far as the disk allows, so the file stays one the next write accepts.
#ifndef BRENLIB_LOG_EVENTLOG_APPEND_H
#define BRENLIB_LOG_EVENTLOG_APPEND_H

#include "brenlib/core/blcore.h"
#include "brenlib/text/bltext.h"

#include <stdio.h>

namespace bllog {

// Entries the service writes of its own accord, with the writer's source.
enum class Notice { kBackupCreated, kRepaired };

struct EntryJob;

// What differs between the text and the XML log.
struct LogFormat {
    // Starts every file; the bytes the entries follow.
    const void* head;
    uint32_t headLength;
    // Closes the file after the last entry (the XML log's end tag); may be empty.
    const void* tail;
    uint32_t tailLength;
    // Where the next entry goes in the open file of the given length (at least 1), and what
    // must precede it (appended to before): the rest of a torn head, a line break after a
    // torn line, a repair notice. BLS_BAD_STATE for a file that is not a log of this kind.
    BLStatus (*place)(FILE* stream, uint32_t length, const EntryJob& job, TextBuffer* before,
                      uint32_t* offset);
};

struct EntryJob {
    const LogFormat* format;
    const char* bytes; // the entry, in the file's encoding
    uint32_t length;
    uint32_t estimate; // what the size check adds to the file's length
    // Appends a notice entry; false when it could not be built (it is then left out).
    bool (*appendNotice)(const void* context, Notice notice, uint32_t removedBytes,
                         TextBuffer* out);
    const void* context;
};

// The 24-character local time of an entry ("Wed Jan 02 02:03:55 1980") into out (at least 32
// bytes). Entries of the same second share one conversion: converting to local time reads the
// time-zone settings each time, a dear step on a busy machine.
BLStatus LocalTimeText(int64_t seconds, char* out, uint32_t capacity);

// Runs the sequence for one entry; the status of the first step that failed.
BLStatus AppendEntry(const char* path, uint32_t limit, const EntryJob& job);

// Reads count bytes at offset; false on a short read.
bool ReadAt(FILE* stream, uint32_t offset, void* bytes, uint32_t count);

} // namespace bllog

#endif
