// The text log: UTF-16 little-endian lines, a 256-byte header block, then one block of lines per
// entry. Every line piece is one unbuffered write, and the entry reaches the disk before the file
// lock is given up.
#include "brenlib/convert/blconvert.h"
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/net/blnet.h"
#include "brenlib/text/bltext.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <io.h>

namespace {

// Bytes, not units: with two-byte units each long text has room for 1024 units, terminator
// included.
constexpr uint32_t kTextBufferBytes = 2048u;
constexpr uint32_t kHeaderBytes = 256u;
constexpr uint32_t kHostNameBytes = 64u;
constexpr uint32_t kValueUnits = 64u;

// Byte-order mark and five lines: 127 units after the mark, 256 bytes in all.
constexpr char16_t kHeader[] = u"\uFEFF#-------------------------------\r\n"
                               u"# Do not remove this block\r\n"
                               u"# This data file is parsed\r\n"
                               u"#------------------------------- \r\n"
                               u"\r\n";
// The terminator is left out because Write(const char16_t*) stops before it. AppendEntry compares
// the file's length with kHeaderBytes, so the text and the constant must change together.
static_assert(sizeof kHeader - sizeof(char16_t) == kHeaderBytes, "header block is 256 bytes");

constexpr char16_t kLineEnd[] = u"\r\n";

struct TypeLabel {
    uint16_t type;
    const char16_t* label;
};
// Each label is a finished line, so WriteEntryLines passes it to Line with an empty value. A type
// without a row here is refused by WriteEntry.
constexpr TypeLabel kTypeLabels[] = {
    {BL_EVENT_SUCCESS, u"Type: None"},
    {BL_EVENT_ERROR, u"Type: Error"},
    {BL_EVENT_WARNING, u"Type: Warning"},
    {BL_EVENT_INFORMATION, u"Type: Information"},
    {BL_EVENT_AUDIT_SUCCESS, u"Type: Audit Success"},
    {BL_EVENT_AUDIT_FAILURE, u"Type: Audit Failure"},
};

const char16_t* TypeLabelOf(uint16_t type) {
    for (const TypeLabel& row : kTypeLabels) {
        if (row.type == type) {
            return row.label;
        }
    }
    return nullptr;
}

uint32_t UnitCount(const BLWChar* text) {
    return static_cast<uint32_t>(BLWcsLen(text));
}

// Only the pointer type changes, nothing is copied; this relies on BLWChar being a 16-bit unit
// like char16_t.
const BLWChar* Units(const char16_t* text) {
    return reinterpret_cast<const BLWChar*>(text);
}

// The event's texts in UTF-16, each in its own 2048-byte buffer.
struct EntryTexts {
    BLWChar source[kTextBufferBytes / sizeof(BLWChar)];
    BLWChar description[kTextBufferBytes / sizeof(BLWChar)];
    BLWChar category[kValueUnits];
};

BLStatus Widen(BLWChar* out, uint32_t bytes, const char* text) {
    if (text == nullptr) {
        return BLS_INVALID_PARAM;
    }
    // The converter takes the capacity through a pointer, so a local copy is handed over and the
    // caller's number stays as it was.
    uint32_t size = bytes;
    return BLUtf8ToWide(out, &size, text);
}

// Bytes the entry may add, used only to decide on rotation. 16 data bytes, a 25-unit description
// and a 12-unit source give 2 * (83 + 25 + 12) + 2214 = 2454. The division rounds down, so a
// partial last dump line is left to the fixed 2214, which also stands for labels and short values.
uint32_t SizeEstimate(uint32_t dataSize, const EntryTexts& texts) {
    return 2u * (83u * (dataSize / 16u) + UnitCount(texts.description) + UnitCount(texts.source)) +
           2214u;
}

// One open log file during one entry.
class EntryWriter {
public:
    // The stream is borrowed: AppendEntry opens and closes it.
    explicit EntryWriter(FILE* stream) : stream_(stream) {}

    // The first failure sticks: every later call returns it without touching the stream. That lets
    // callers issue a run of writes and look at the status once, at the end.
    BLStatus Write(const BLWChar* units, uint32_t count) {
        if (status_ != BLS_OK || count == 0) {
            return status_;
        }
        if (std::fwrite(units, sizeof(BLWChar), count, stream_) != count) {
            status_ = BLS_WRITE_ERROR;
        }
        return status_;
    }
    BLStatus Write(const char16_t* text) { return Write(Units(text), UnitCount(Units(text))); }
    // A label, one space and a value; a null value stands for a conversion that failed.
    BLStatus Line(const char16_t* label, const BLWChar* value) {
        Write(label);
        // The label is already out at this point. Failing here turns the line end below, and all
        // later lines, into calls that write nothing.
        if (value == nullptr) {
            Fail(BLS_FAILED);
        } else if (value[0] != 0) {
            // The space appears only between two non-empty parts, so an empty value leaves no
            // trailing space and an empty label, as for the description text, no leading one.
            if (label[0] != 0) {
                Write(u" ");
            }
            Write(value, UnitCount(value));
        }
        return Write(kLineEnd);
    }
    void Fail(BLStatus status) {
        // Keeps the earliest error, so a later one cannot hide the cause.
        if (status_ == BLS_OK) {
            status_ = status;
        }
    }
    BLStatus Status() const { return status_; }

private:
    FILE* stream_;
    BLStatus status_ = BLS_OK;
};

BLStatus NumberText(uint32_t value, BLWChar* out) {
    // Capacity in bytes, 128 here; a 32-bit number needs at most 10 digits and a terminator.
    uint32_t size = kValueUnits * sizeof(BLWChar);
    return BLULongToWide(value, 10, out, &size);
}

BLStatus TimeText(BLWChar* out) {
    // Read while the entry is being written, which WriteEntry does under the file lock, so the
    // time is that of writing and not of the caller's request.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    uint32_t size = kValueUnits * sizeof(BLWChar);
    return BLTimeToWide(&now, out, &size);
}

BLStatus HostText(BLWChar* out) {
    char host[kHostNameBytes];
    uint32_t size = sizeof host;
    if (BLNetGetHostName(host, &size) != BLS_OK) {
        return BLS_FAILED;
    }
    // UTF-8 never yields more UTF-16 units than it has bytes, so a name that fits the 64 bytes of
    // host also fits 64 units.
    uint32_t wideSize = kValueUnits * sizeof(BLWChar);
    return BLUtf8ToWide(out, &wideSize, host) == BLS_OK ? BLS_OK : BLS_FAILED;
}

// Turns a failed conversion into the null that Line reports as BLS_FAILED; the particular error
// code is dropped.
const BLWChar* OrNull(BLStatus status, const BLWChar* value) {
    return status == BLS_OK ? value : nullptr;
}

BLStatus WriteHexDump(EntryWriter& writer, const uint8_t* data, uint32_t dataSize) {
    // Without data the heading stands alone, and after an earlier failure no buffer is built for a
    // dump that could not be written.
    if (dataSize == 0 || writer.Status() != BLS_OK) {
        return writer.Status();
    }
    // 80 units per line of 16 bytes, and the terminator.
    const uint32_t bytes = ((dataSize + 15u) / 16u * 80u + 1u) * sizeof(BLWChar);
    WideTextBuffer dump = {nullptr, 0, 0};
    if (BLWideBufferInit(&dump, bytes) == nullptr ||
        BLAppendHexDumpToWide(&dump, data, dataSize, 0) != BLS_OK) {
        writer.Fail(BLS_FAILED);
    } else {
        writer.Write(dump.data, dump.length);
    }
    // Reached on the failure path too, which is why dump starts out with a null pointer and zero
    // counts.
    BLWideBufferFree(&dump);
    return writer.Status();
}

BLStatus WriteEntryLines(EntryWriter& writer, uint32_t eventId, const char16_t* typeLabel,
                         const EntryTexts& texts, const uint8_t* data, uint32_t dataSize) {
    // One buffer serves number, time and host name in turn; each Line call has written it out
    // before the next conversion overwrites it.
    BLWChar value[kValueUnits];
    writer.Line(u"EventID:", OrNull(NumberText(eventId, value), value));
    writer.Line(u"Source:", texts.source);
    writer.Line(u"Category:", texts.category);
    writer.Line(typeLabel, Units(u""));
    writer.Line(u"Date and Time:", OrNull(TimeText(value), value));
    writer.Line(u"Computer:", OrNull(HostText(value), value));
    writer.Line(u"Description:", Units(u""));
    writer.Line(u"", texts.description);
    writer.Line(u"Data: Bytes in Hex", Units(u""));
    WriteHexDump(writer, data, dataSize);
    // Also the blank line that ends the entry. Its result is the writer's sticky status, so it
    // reports a failure from any line above.
    return writer.Line(u"", Units(u""));
}

// Steps from the open through the commit to disk, under the file lock.
BLStatus AppendEntry(const char* path, uint32_t mode, uint32_t eventId, const char16_t* typeLabel,
                     const EntryTexts& texts, const uint8_t* data, uint32_t dataSize) {
    // Append mode creates a missing file and puts every write at the end.
    FILE* stream = std::fopen(path, "ab");
    if (stream == nullptr) {
        return BLS_FAILED;
    }
    (void)BLLogApplyWritability(path, mode);
    // Must come before the first write, since setvbuf is only valid on a stream not yet used for
    // output.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    EntryWriter writer(stream);
    const int32_t length = BLStreamSize(stream);
    // With an unknown length the header cannot be decided, so the writer is failed first and the
    // calls below write nothing.
    if (length < 0) {
        writer.Fail(BLS_FAILED);
    } else if (static_cast<uint32_t>(length) < kHeaderBytes) {
        writer.Write(kHeader);
    }
    // The status is held back so that flush, commit and close also run after a failed entry.
    const BLStatus status = WriteEntryLines(writer, eventId, typeLabel, texts, data, dataSize);
    // The flush comes before the commit, because _commit covers only what the C runtime has
    // already handed to the system.
    std::fflush(stream);
    (void)_commit(_fileno(stream));
    std::fclose(stream);
    return status;
}

BLStatus WriteEntry(const char* path, uint16_t type, uint32_t eventId, const char* source,
                    EntryTexts& texts, const uint8_t* data, uint32_t dataSize, uint32_t limit) {
    // Checked before anything on disk is touched: a refused entry must not rotate the log.
    const char16_t* typeLabel = TypeLabelOf(type);
    if (typeLabel == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    const BLStatus directory = BLEnsureLogDirectory(path);
    if (directory != BLS_OK) {
        return directory;
    }
    const uint32_t estimate = SizeEstimate(dataSize, texts);
    // Noted before the rotation, which can move the file away, and applied by AppendEntry once
    // fopen has ensured that the path exists.
    const uint32_t mode = BLLogNoteWritability(path);
    uint16_t rotated = 0;
    (void)BLRotateLogIfFull(path, limit, estimate, &rotated);
    // The notice is a complete nested entry that takes and gives the file lock itself, so it is
    // written before the lock is taken here. It comes first in the new file and brings the header
    // with it.
    if (rotated != 0) {
        (void)BLWriteTextLogEntry(path, BL_EVENT_INFORMATION, 1, 1, source, "Log backup created",
                                  nullptr, 0, BL_LOG_DEFAULT_LIMIT);
    }
    MutexObject* lock = nullptr;
    const BLStatus locked = BLLogFileLockTake(path, &lock);
    if (locked != BLS_OK) {
        return locked;
    }
    const BLStatus written = AppendEntry(path, mode, eventId, typeLabel, texts, data, dataSize);
    BLLogFileLockGive(lock);
    return written;
}

// Converts the texts and checks the event; BLS_OK when an entry can be written.
BLStatus PrepareTexts(const char* source, const char* description, uint16_t category,
                      EntryTexts& texts) {
    // A null text gives BLS_INVALID_PARAM, an empty one BLS_BAD_ARGUMENT below, and an unnamed
    // category BLS_FAILED. All of this is settled before WriteEntry touches the disk.
    BLStatus status = Widen(texts.source, sizeof texts.source, source);
    if (status == BLS_OK) {
        status = Widen(texts.description, sizeof texts.description, description);
    }
    if (status != BLS_OK) {
        return status;
    }
    if (texts.source[0] == 0 || texts.description[0] == 0) {
        return BLS_BAD_ARGUMENT;
    }
    const char* name = BLLogCategoryName(category);
    if (name == nullptr) {
        return BLS_FAILED;
    }
    return Widen(texts.category, sizeof texts.category, name);
}

} // namespace

extern "C" {

BLStatus BLWriteTextLogEntry(const char* path, uint16_t type, uint16_t category, uint32_t eventId,
                             const char* source, const char* description, const uint8_t* data,
                             uint32_t dataSize, uint32_t limit) {
    // A null data pointer is accepted when dataSize is 0. A null description is not caught here
    // but in Widen.
    if (path == nullptr || source == nullptr || dataSize > BL_LOG_MAX_DATA ||
        (dataSize > 0 && data == nullptr)) {
        return BLS_BAD_ARGUMENT;
    }
    // The texts take 4224 bytes and live on the heap; a rotation notice holds a second set while
    // this one is still in use.
    auto* texts = static_cast<EntryTexts*>(BLMemAlloc(sizeof(EntryTexts)));
    if (texts == nullptr) {
        return BLS_NO_RESOURCE;
    }
    BLStatus status = PrepareTexts(source, description, category, *texts);
    if (status == BLS_OK) {
        status = WriteEntry(path, type, eventId, source, *texts, data, dataSize, limit);
    }
    BLMemFree(texts);
    return status;
}

BLStatus BLClearTextLog(const char* path, uint16_t category, const char* source) {
    const BLStatus deleted = BLDeleteLog(path);
    // The notice is written only after a successful delete; it then recreates the file, header
    // included, as its first entry.
    if (deleted != BLS_OK) {
        return deleted;
    }
    return BLWriteTextLogEntry(path, BL_EVENT_INFORMATION, category, 0, source, "Log was cleared",
                               nullptr, 0, BL_LOG_DEFAULT_LIMIT);
}

} // extern "C"
