// The text log: UTF-16 little-endian lines, a 256-byte header block, then one block of lines per
// entry. An entry is built whole in memory and goes to the file in one write, through the
// sequence the XML log shares; it reaches the disk before the file lock is given up.
#include "brenlib/convert/blconvert.h"
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/eventlog_append.h"
#include "brenlib/log/log_fields.h"
#include "brenlib/net/blnet.h"
#include "brenlib/text/bltext.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Converts an event's strings to UTF-16, builds all its lines in memory and hands the finished
// block to AppendEntry. That call also receives PlaceTextEntry, which picks the offset and
// anything that must come before the entry, and AppendNotice, which supplies the backup notice.
// EntryLines remembers a failure while later lines are still being built, and BuildEntry reports
// it once at the end, so an incomplete entry is never handed on. Text is counted in 16-bit units
// but files and buffers in bytes, so each crossing needs the factor sizeof(BLWChar).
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
// The subtracted unit is the literal's terminator, which is not part of the header in the file.
static_assert(sizeof kHeader - sizeof(char16_t) == kHeaderBytes, "header block is 256 bytes");

constexpr char16_t kLineEnd[] = u"\r\n";

struct TypeLabel {
    uint16_t type;
    const char16_t* label;
};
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

const BLWChar* Units(const char16_t* text) {
    return reinterpret_cast<const BLWChar*>(text);
}

// The event's texts in UTF-16 as they go to the file, each one line.
struct EntryTexts {
    BLWChar source[BL_LOG_TEXT_UNITS + 1];
    BLWChar description[BL_LOG_TEXT_UNITS + 1];
    BLWChar category[kValueUnits];
};

// The bound passed is that of the long fields whatever the size of out, so a caller with a
// kValueUnits buffer must bring text short enough for it.
BLStatus Line(const char* text, BLWChar* out) {
    uint32_t units = 0;
    return bllog::TextLogLine(text, out, BL_LOG_TEXT_UNITS, &units);
}

// Works in bytes and counts only whole rows of 16 data bytes. With 32 data bytes, a 10-unit
// description and a 5-unit source it gives 2 * (166 + 15) + 2214 = 2576. The memory for the lines
// is sized separately in WriteEntry.
uint32_t SizeEstimate(uint32_t dataSize, const EntryTexts& texts) {
    return 2u * (83u * (dataSize / 16u) + UnitCount(texts.description) + UnitCount(texts.source)) +
           2214u;
}

// One entry's lines in memory: the file gets them in a single write.
class EntryLines {
public:
    explicit EntryLines(WideTextBuffer* out) : out_(out) {}

    void Write(const BLWChar* units, uint32_t count) {
        if (count > 0 && ok_) {
            const uint32_t before = out_->length;
            BLWideBufferAppend(out_, units, count);
            // The append's outcome is read from the growth in length. After one short append,
            // later writes are skipped, so the buffer never gets text with a gap in the middle.
            ok_ = out_->length == before + count;
        }
    }
    void Write(const char16_t* text) { Write(Units(text), UnitCount(Units(text))); }
    // A label, one space and a value; a null value stands for a conversion that failed.
    void Line(const char16_t* label, const BLWChar* value) {
        Write(label);
        if (value == nullptr) {
            // Only the first failure is kept, and the line is still ended so that building can go
            // on.
            status_ = status_ == BLS_OK ? BLS_FAILED : status_;
        } else if (value[0] != 0) {
            // An empty label gets no space, so a bare value starts at the line's first column. An
            // empty value likewise leaves no trailing space after its label.
            if (label[0] != 0) {
                Write(u" ");
            }
            Write(value, UnitCount(value));
        }
        Write(kLineEnd);
    }
    void Fail(BLStatus status) { status_ = status_ == BLS_OK ? status : status_; }
    // A recorded failure outranks a failed append, which is reported as BLS_NO_RESOURCE.
    BLStatus Status() const { return status_ != BLS_OK ? status_ : ok_ ? BLS_OK : BLS_NO_RESOURCE; }

private:
    WideTextBuffer* out_;
    BLStatus status_ = BLS_OK;
    bool ok_ = true;
};

BLStatus NumberText(uint32_t value, BLWChar* out) {
    // The size is in bytes: 64 units make 128.
    uint32_t size = kValueUnits * sizeof(BLWChar);
    return BLULongToWide(value, 10, out, &size);
}

BLStatus TimeText(BLWChar* out) {
    char text[kValueUnits];
    const BLStatus status =
        bllog::LocalTimeText(static_cast<int64_t>(std::time(nullptr)), text, sizeof text);
    return status == BLS_OK ? Line(text, out) : status;
}

BLStatus HostText(BLWChar* out) {
    char host[kHostNameBytes];
    uint32_t size = sizeof host;
    if (BLNetGetHostName(host, &size) != BLS_OK) {
        return BLS_FAILED;
    }
    return Line(host, out) == BLS_OK ? BLS_OK : BLS_FAILED;
}

// Only the address of the value is passed, so it does not matter whether the conversion runs
// before or after that argument is evaluated.
const BLWChar* OrNull(BLStatus status, const BLWChar* value) {
    return status == BLS_OK ? value : nullptr;
}

// Rows are rounded up: 20 data bytes need two rows, so the buffer gets 2 * 80 + 1 = 161 units, or
// 322 bytes. The dump is built apart and copied into the entry, so a dump that fails adds nothing
// to it.
void WriteHexDump(EntryLines& lines, const uint8_t* data, uint32_t dataSize) {
    if (dataSize == 0) {
        return;
    }
    // 80 units per line of 16 bytes, and the terminator.
    const uint32_t bytes = ((dataSize + 15u) / 16u * 80u + 1u) * sizeof(BLWChar);
    WideTextBuffer dump = {nullptr, 0, 0};
    if (BLWideBufferInit(&dump, bytes) == nullptr ||
        BLAppendHexDumpToWide(&dump, data, dataSize, 0) != BLS_OK) {
        lines.Fail(BLS_FAILED);
    } else {
        lines.Write(dump.data, dump.length);
    }
    BLWideBufferFree(&dump);
}

// What one entry says.
struct TextEntry {
    uint32_t eventId;
    const char16_t* typeLabel;
    const BLWChar* source;
    const BLWChar* category;
    const BLWChar* description;
    const uint8_t* data;
    uint32_t dataSize;
};

BLStatus BuildEntry(const TextEntry& entry, WideTextBuffer* out) {
    EntryLines lines(out);
    // One buffer serves the number, the time and the host name in turn. This works because Line
    // copies the value into the entry before the next statement overwrites it.
    BLWChar value[kValueUnits];
    lines.Line(u"EventID:", OrNull(NumberText(entry.eventId, value), value));
    lines.Line(u"Source:", entry.source);
    lines.Line(u"Category:", entry.category);
    lines.Line(entry.typeLabel, Units(u""));
    lines.Line(u"Date and Time:", OrNull(TimeText(value), value));
    lines.Line(u"Computer:", OrNull(HostText(value), value));
    lines.Line(u"Description:", Units(u""));
    // The description stands on its own line below its label, hence the empty label here.
    lines.Line(u"", entry.description);
    lines.Line(u"Data: Bytes in Hex", Units(u""));
    WriteHexDump(lines, entry.data, entry.dataSize);
    // The empty line separates this entry from the next one.
    lines.Line(u"", Units(u""));
    return lines.Status();
}

// The "Log backup created" entry, with the writer's source.
bool AppendNotice(const void* context, bllog::Notice notice, uint32_t, TextBuffer* out) {
    if (notice != bllog::Notice::kBackupCreated) {
        return false;
    }
    const auto* texts = static_cast<const EntryTexts*>(context);
    BLWChar category[kValueUnits];
    BLWChar description[kValueUnits];
    // The notice is filed under category 1 whatever the category of the entry being written; just
    // the source is carried over.
    if (Line(BLLogCategoryName(1), category) != BLS_OK ||
        Line("Log backup created", description) != BLS_OK) {
        return false;
    }
    WideTextBuffer lines = {nullptr, 0, 0};
    const TextEntry entry{1, u"Type: Information", texts->source, category, description, nullptr,
                          0};
    bool built = BLWideBufferInit(&lines, kTextBufferBytes) != nullptr &&
                 BuildEntry(entry, &lines) == BLS_OK;
    if (built) {
        const uint32_t before = out->length;
        const uint32_t bytes = lines.length * static_cast<uint32_t>(sizeof(BLWChar));
        BLTextBufferAppend(out, reinterpret_cast<const char*>(lines.data), bytes);
        // The append gives no status that is used here, so the notice counts as added only if the
        // buffer grew by its full byte count.
        built = out->length == before + bytes;
    }
    BLWideBufferFree(&lines);
    return built;
}

// Puts the low byte first, as the file stores it, and needs no alignment of the bytes.
uint16_t Unit(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// A file shorter than its header is a torn header (written again whole) or something else (the
// header follows it). After the header, a torn UTF-16 unit or a surrogate without its partner
// is cut off, and an entry never starts inside a line.
BLStatus PlaceTextEntry(FILE* stream, uint32_t length, const bllog::EntryJob&, TextBuffer* before,
                        uint32_t* offset) {
    const char* header = reinterpret_cast<const char*>(kHeader);
    // An empty file matches trivially, so the header goes to offset 0. A 100-byte file equal to
    // the header's first 100 bytes is overwritten from 0, while different content is kept and the
    // header is placed at offset 100.
    if (length < kHeaderBytes) {
        char start[kHeaderBytes];
        if (!bllog::ReadAt(stream, 0, start, length)) {
            return BLS_FAILED;
        }
        *offset = std::memcmp(start, header, length) == 0 ? 0 : length;
        BLTextBufferAppend(before, header, kHeaderBytes);
        return BLS_OK;
    }
    constexpr uint32_t kLook = 8;
    unsigned char last[kLook];
    // Cannot go below zero, since at least a whole header is present. Eight bytes are enough: an
    // odd byte, a lone surrogate and the two units before it reach back seven.
    const uint32_t from = length - kLook;
    if (!bllog::ReadAt(stream, from, last, kLook)) {
        return BLS_FAILED;
    }
    uint32_t end = length - (length % 2);
    // For a length of 301, end is 300 and from is 293, so the last whole unit is read at index 5.
    const uint16_t lastUnit = Unit(last + (end - 2 - from));
    // This range holds the first halves of surrogate pairs. One at the very end has lost its
    // partner and would otherwise join up with the first unit of the new entry.
    if (lastUnit >= 0xD800 && lastUnit <= 0xDBFF) {
        end -= 2;
    }
    *offset = end;
    // Looks at the two units before the chosen end, after any cut. If they are not a line end, one
    // is put ahead of the entry; the 4 bytes are its two units without the terminator.
    if (Unit(last + (end - 4 - from)) != '\r' || Unit(last + (end - 2 - from)) != '\n') {
        BLTextBufferAppend(before, reinterpret_cast<const char*>(kLineEnd), 4);
    }
    return BLS_OK;
}

constexpr bllog::LogFormat kTextFormat = {kHeader, kHeaderBytes, "", 0, PlaceTextEntry};

BLStatus WriteEntry(const char* path, uint16_t type, uint32_t eventId, EntryTexts& texts,
                    const uint8_t* data, uint32_t dataSize, uint32_t limit) {
    // Checked before anything on disk is touched: a refused entry must not rotate the log.
    const char16_t* typeLabel = TypeLabelOf(type);
    if (typeLabel == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    WideTextBuffer lines = {nullptr, 0, 0};
    // Counts units first and bytes last. A 10-unit source, a 20-unit description and 20 data bytes
    // give (30 + 2 * 81 + 512) * 2 = 1408 bytes, where the 512 units cover labels, line ends and
    // the short values.
    const uint32_t capacity = (UnitCount(texts.source) + UnitCount(texts.description) +
                               (dataSize + 15u) / 16u * 81u + 512u) *
                              static_cast<uint32_t>(sizeof(BLWChar));
    if (BLWideBufferInit(&lines, capacity) == nullptr) {
        return BLS_NO_RESOURCE;
    }
    const TextEntry entry{eventId,           typeLabel, texts.source, texts.category,
                          texts.description, data,      dataSize};
    BLStatus status = BuildEntry(entry, &lines);
    if (status == BLS_OK) {
        // The job only points at the lines and texts, so both must stay alive until AppendEntry
        // returns.
        const bllog::EntryJob job{&kTextFormat,
                                  reinterpret_cast<const char*>(lines.data),
                                  lines.length * static_cast<uint32_t>(sizeof(BLWChar)),
                                  SizeEstimate(dataSize, texts),
                                  AppendNotice,
                                  &texts};
        status = bllog::AppendEntry(path, limit, job);
    }
    BLWideBufferFree(&lines);
    return status;
}

// Converts the texts and checks the event; BLS_OK when an entry can be written.
BLStatus PrepareTexts(const char* source, const char* description, uint16_t category,
                      EntryTexts& texts) {
    BLStatus status = Line(source, texts.source);
    if (status == BLS_OK) {
        status = Line(description, texts.description);
    }
    if (status != BLS_OK) {
        return status;
    }
    // Emptiness is judged on the converted text, because that is what would appear in the file.
    if (texts.source[0] == 0 || texts.description[0] == 0) {
        return BLS_BAD_ARGUMENT;
    }
    const char* name = BLLogCategoryName(category);
    if (name == nullptr) {
        return BLS_FAILED;
    }
    return Line(name, texts.category);
}

} // namespace

extern "C" {

BLStatus BLWriteTextLogEntry(const char* path, uint16_t type, uint16_t category, uint32_t eventId,
                             const char* source, const char* description, const uint8_t* data,
                             uint32_t dataSize, uint32_t limit) {
    // A null data pointer is accepted only together with a size of 0.
    if (path == nullptr || std::strlen(path) >= BL_LOG_PATH_SIZE || source == nullptr ||
        dataSize > BL_LOG_MAX_DATA || (dataSize > 0 && data == nullptr)) {
        return BLS_BAD_ARGUMENT;
    }
    auto* texts = static_cast<EntryTexts*>(BLMemAlloc(sizeof(EntryTexts)));
    if (texts == nullptr) {
        return BLS_NO_RESOURCE;
    }
    BLStatus status = PrepareTexts(source, description, category, *texts);
    if (status == BLS_OK) {
        status = WriteEntry(path, type, eventId, *texts, data, dataSize, limit);
    }
    BLMemFree(texts);
    return status;
}

// A log that cannot be removed, or that does not exist, ends the clear without writing anything.
// Otherwise an entry with event id 0 opens the new file, written with the default limit and not
// the one registered for the path.
BLStatus BLClearTextLog(const char* path, uint16_t category, const char* source) {
    const BLStatus deleted = BLDeleteLog(path);
    if (deleted != BLS_OK) {
        return deleted;
    }
    return BLWriteTextLogEntry(path, BL_EVENT_INFORMATION, category, 0, source, "Log was cleared",
                               nullptr, 0, BL_LOG_DEFAULT_LIMIT);
}

} // extern "C"
