// The XML log: one EventLog element holding LogEntry elements back to back. Each entry is built
// in full first, then written with a new closing tag in one write over the file's closing tag,
// through the sequence the text log shares, and committed to disk before the lock is given up.
#include "brenlib/convert/blconvert.h"
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/eventlog_append.h"
#include "brenlib/log/log_fields.h"
#include "brenlib/log/blxml.h"
#include "brenlib/net/blnet.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr char kHead[] = BL_XML_DECLARATION "<EventLog>";
constexpr char kEndTag[] = "</EventLog>";
constexpr char kEntryEnd[] = "</LogEntry>";
constexpr uint32_t kDeclarationLength = sizeof(BL_XML_DECLARATION) - 1;
constexpr uint32_t kHeadLength = sizeof kHead - 1;
constexpr uint32_t kEndTagLength = sizeof kEndTag - 1;
constexpr uint32_t kEntryEndLength = sizeof kEntryEnd - 1;
constexpr uint32_t kSearchBlock = 4096;
constexpr uint32_t kWorkBytes = 256;
constexpr uint32_t kMaxNameLength = 511;
constexpr uint32_t kMaxDescriptionLength = 8191;
// Room for every tag and number of an entry apart from its texts.
constexpr uint32_t kFixedEntryBytes = 512;
// One "0xAB," item per data byte.
constexpr uint32_t kHexItemBytes = 5;

constexpr char kHelpLink[] =
    "help/zyr/en/msgguide/wwhelp/wwhimpl/common/html/wwhelp.htm?context=Messages_Guide&topic=0000";

uint32_t Length(const char* text) {
    return text == nullptr ? 0 : static_cast<uint32_t>(strlen(text));
}

// Given but empty, or longer than the longest allowed.
bool IsBadText(const char* text, uint32_t longest) {
    return text != nullptr && (text[0] == '\0' || strlen(text) > longest);
}

bool AreArgumentsValid(const char* path, const char* userInfo, const char* source,
                       const char* description, const uint8_t* data, uint32_t dataSize) {
    return path != nullptr && strlen(path) < BL_LOG_PATH_SIZE &&
           !(dataSize > 0 && data == nullptr) && dataSize <= BL_LOG_MAX_DATA &&
           !IsBadText(userInfo, kMaxNameLength) && !IsBadText(source, kMaxNameLength) &&
           !IsBadText(description, kMaxDescriptionLength);
}

// The builder cannot report a text that failed to grow, so the document starts large enough for
// the whole entry and never grows while it is built: escaping makes at most 6 bytes of one.
uint32_t EntryCapacity(const char* userInfo, const char* source, const char* description,
                       const char* link, uint32_t dataSize) {
    return kFixedEntryBytes +
           6u * (kWorkBytes + Length(userInfo) + Length(source) + Length(description) +
                 Length(link)) +
           kHexItemBytes * dataSize;
}

struct EntryFields {
    uint16_t type;
    uint16_t category;
    uint32_t eventId;
    const char* userInfo;
    const char* source;
    const char* description;
    const char* link;
    const uint8_t* data;
    uint32_t dataSize;
};

// A text element, its text escaped exactly once.
BLStatus AddText(XmlDocument* doc, const char* name, const char* text) {
    BLStatus status = BLXmlOpenElement(doc, name, nullptr);
    if (status == BLS_OK && text != nullptr && !bllog::AppendXmlText(doc, text, Length(text))) {
        status = BLS_NO_RESOURCE;
    }
    return status == BLS_OK ? BLXmlCloseElement(doc, name) : status;
}

// A number in decimal. The value converter would give the same text, but it goes through the
// formatted-output engine's process-wide lock, which costs an entry more than its write.
template <class Number> BLStatus AddNumber(XmlDocument* doc, const char* name, Number value) {
    char text[24];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, value);
    *end.ptr = '\0';
    return AddText(doc, name, text);
}

BLStatus AddHeadElements(XmlDocument* doc, char* work, const EntryFields& entry) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    BLStatus status = AddNumber(doc, "TimeStamp", now);
    if (status == BLS_OK) {
        status = bllog::LocalTimeText(now, work, kWorkBytes);
    }
    if (status == BLS_OK) {
        status = AddText(doc, "DateTime", work);
    }
    if (status != BLS_OK) {
        return status;
    }
    uint32_t size = kWorkBytes;
    status = BLNetGetHostName(work, &size);
    if (status == BLS_OK) {
        status = AddText(doc, "ComputerName", work);
    }
    if (status == BLS_OK) {
        status = AddNumber(doc, "Type", entry.type);
    }
    if (status == BLS_OK) {
        status = AddNumber(doc, "ID", entry.eventId);
    }
    return status;
}

// "0x01,0xAB": empty without data; data with a size of 0 has no byte list and is a failure.
BLStatus AddData(XmlDocument* doc, const uint8_t* data, uint32_t dataSize) {
    if (data == nullptr) {
        return AddText(doc, "Data", nullptr);
    }
    uint32_t count = dataSize;
    char* list = dataSize > 0 ? BLBytesToHexList(data, &count) : nullptr;
    const BLStatus status = list == nullptr ? BLS_FAILED : AddText(doc, "Data", list);
    BLMemFree(list);
    return status;
}

BLStatus AddTextElements(XmlDocument* doc, const EntryFields& entry) {
    BLStatus status = AddText(doc, "Link", entry.link);
    if (status == BLS_OK) {
        status = AddText(doc, "UserInfo", entry.userInfo);
    }
    if (status == BLS_OK) {
        status = AddText(doc, "Source", entry.source);
    }
    if (status == BLS_OK) {
        const char* category = BLLogCategoryName(entry.category);
        status = category == nullptr ? BLS_FAILED : AddText(doc, "Category", category);
    }
    if (status == BLS_OK) {
        status = AddText(doc, "Description", entry.description);
    }
    if (status == BLS_OK) {
        status = AddData(doc, entry.data, entry.dataSize);
    }
    return status;
}

// One LogEntry element into a new document, null on failure (*status says why).
XmlDocument* BuildEntry(const EntryFields& entry, BLStatus* status) {
    char work[kWorkBytes];
    XmlDocument* doc = BLXmlCreate(
        EntryCapacity(entry.userInfo, entry.source, entry.description, entry.link, entry.dataSize),
        0);
    if (doc == nullptr) {
        *status = BLS_FAILED;
        return nullptr;
    }
    *status = BLXmlOpenElement(doc, "LogEntry", nullptr);
    if (*status == BLS_OK) {
        *status = AddHeadElements(doc, work, entry);
    }
    if (*status == BLS_OK) {
        *status = AddTextElements(doc, entry);
    }
    if (*status == BLS_OK) {
        *status = BLXmlCloseElement(doc, "LogEntry");
    }
    // The capacity covers the whole entry; a text that still did not grow is no entry.
    if (*status == BLS_OK &&
        (doc->length < kEntryEndLength ||
         std::memcmp(doc->data + doc->length - kEntryEndLength, kEntryEnd, kEntryEndLength) != 0)) {
        *status = BLS_NO_RESOURCE;
    }
    if (*status != BLS_OK) {
        BLXmlDestroy(doc, 0);
        return nullptr;
    }
    return doc;
}

// The entries the log writes itself: a fresh file's first, and the account of a repair.
bool AppendNotice(const void* context, bllog::Notice notice, uint32_t removedBytes,
                  TextBuffer* out) {
    const auto* caller = static_cast<const EntryFields*>(context);
    char description[96];
    EntryFields entry{BL_EVENT_INFORMATION,
                      1,
                      1,
                      caller->userInfo,
                      caller->source,
                      "Log backup created",
                      nullptr,
                      nullptr,
                      0};
    if (notice == bllog::Notice::kRepaired) {
        std::snprintf(description, sizeof description,
                      "Log repaired: %u bytes after the last complete entry were removed",
                      static_cast<unsigned>(removedBytes));
        entry.type = BL_EVENT_WARNING;
        entry.eventId = 2;
        entry.description = description;
    }
    BLStatus status = BLS_OK;
    XmlDocument* doc = BuildEntry(entry, &status);
    if (doc == nullptr) {
        return false;
    }
    const uint32_t before = out->length;
    BLTextBufferAppend(out, doc->data, doc->length);
    const bool added = out->length == before + doc->length;
    BLXmlDestroy(doc, 0);
    return added;
}

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The file's length without the white space at its end.
bool ContentEnd(FILE* stream, uint32_t length, uint32_t* end) {
    char block[kSearchBlock];
    uint32_t to = length;
    while (to > 0) {
        const uint32_t count = to < kSearchBlock ? to : kSearchBlock;
        if (!bllog::ReadAt(stream, to - count, block, count)) {
            return false;
        }
        for (uint32_t i = count; i > 0; --i) {
            if (!IsXmlSpace(block[i - 1])) {
                *end = to - count + i;
                return true;
            }
        }
        to -= count;
    }
    *end = 0;
    return true;
}

// Just after the last "</LogEntry>" behind the head, or the head's end when there is none. The
// blocks overlap so that a tag across two of them is found.
bool LastEntryEnd(FILE* stream, uint32_t length, uint32_t* end) {
    char block[kSearchBlock];
    uint32_t to = length;
    *end = kHeadLength;
    while (to >= kHeadLength + kEntryEndLength) {
        const uint32_t from = to - kHeadLength > kSearchBlock ? to - kSearchBlock : kHeadLength;
        const uint32_t count = to - from;
        if (!bllog::ReadAt(stream, from, block, count)) {
            return false;
        }
        for (uint32_t i = count - kEntryEndLength + 1; i > 0; --i) {
            if (std::memcmp(block + i - 1, kEntryEnd, kEntryEndLength) == 0) {
                *end = from + i - 1 + kEntryEndLength;
                return true;
            }
        }
        if (from == kHeadLength) {
            break;
        }
        to = from + kEntryEndLength - 1;
    }
    return true;
}

// A file whose content does not end in the closing tag was cut short (a crash, a full disk):
// it is cut back to its last complete entry and the repair is logged before the new entry. A
// file that does not start as an XML log is left as it is.
BLStatus Repair(FILE* stream, uint32_t length, const bllog::EntryJob& job, TextBuffer* before,
                uint32_t* offset) {
    char head[kHeadLength];
    if (!bllog::ReadAt(stream, 0, head, kHeadLength)) {
        return BLS_FAILED;
    }
    if (std::memcmp(head, kHead, kHeadLength) != 0) {
        return BLS_BAD_STATE;
    }
    uint32_t end = 0;
    if (!LastEntryEnd(stream, length, &end)) {
        return BLS_FAILED;
    }
    *offset = end;
    (void)job.appendNotice(job.context, bllog::Notice::kRepaired, length - end, before);
    return BLS_OK;
}

// Where the entry goes: over the closing tag (and any white space after it); from the start in
// a file shorter than the head that holds nothing else; else where a repair puts it.
BLStatus PlaceXmlEntry(FILE* stream, uint32_t length, const bllog::EntryJob& job,
                       TextBuffer* before, uint32_t* offset) {
    if (length < kHeadLength) {
        char start[kHeadLength];
        if (!bllog::ReadAt(stream, 0, start, length)) {
            return BLS_FAILED;
        }
        if (length >= kDeclarationLength && std::memcmp(start, kHead, length) != 0) {
            return BLS_BAD_STATE;
        }
        *offset = 0;
        BLTextBufferAppend(before, kHead, kHeadLength);
        return BLS_OK;
    }
    uint32_t end = 0;
    char tail[kEndTagLength];
    if (!ContentEnd(stream, length, &end)) {
        return BLS_FAILED;
    }
    if (end >= kHeadLength + kEndTagLength &&
        bllog::ReadAt(stream, end - kEndTagLength, tail, kEndTagLength) &&
        std::memcmp(tail, kEndTag, kEndTagLength) == 0) {
        *offset = end - kEndTagLength;
        return BLS_OK;
    }
    return Repair(stream, length, job, before, offset);
}

constexpr bllog::LogFormat kXmlFormat = {kHead, kHeadLength, kEndTag, kEndTagLength, PlaceXmlEntry};

BLStatus BuildAndStore(const char* path, const EntryFields& entry, uint32_t limit) {
    BLStatus status = BLS_OK;
    XmlDocument* doc = BuildEntry(entry, &status);
    if (doc == nullptr) {
        return status;
    }
    const bllog::EntryJob job{&kXmlFormat, doc->data,    doc->length,
                              doc->length, AppendNotice, &entry};
    status = bllog::AppendEntry(path, limit, job);
    BLXmlDestroy(doc, 0);
    return status;
}

} // namespace

extern "C" {

BLStatus BLWriteXmlLogEntry(const char* path, uint16_t type, uint16_t category, uint32_t eventId,
                            const char* userInfo, const char* source, const char* description,
                            const char* link, const uint8_t* data, uint32_t dataSize,
                            uint32_t limit) {
    if (!AreArgumentsValid(path, userInfo, source, description, data, dataSize)) {
        return BLS_BAD_ARGUMENT;
    }
    const EntryFields entry{type,        category, eventId, userInfo, source,
                            description, link,     data,    dataSize};
    return BuildAndStore(path, entry, limit);
}

BLStatus BLClearXmlLog(const char* path, uint16_t category, const char* userInfo,
                       const char* source) {
    const BLStatus deleted = BLDeleteLog(path);
    if (deleted != BLS_OK) {
        return deleted;
    }
    return BLWriteXmlLogEntry(path, BL_EVENT_INFORMATION, category, 0, userInfo, source,
                              "Log was cleared", kHelpLink, nullptr, 0, BL_LOG_DEFAULT_LIMIT);
}

} // extern "C"
