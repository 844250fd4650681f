// The XML log: one EventLog element holding LogEntry elements back to back. Each entry is built
// in full first, then written over the file's closing tag under the file lock, followed by a new
// closing tag, and committed to disk before the lock is given up.
#include "brenlib/convert/blconvert.h"
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/blxml.h"
#include "brenlib/net/blnet.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <io.h>

namespace {

constexpr char kStartTag[] = "<EventLog>";
constexpr char kEndTag[] = "</EventLog>";
// sizeof counts the terminating NUL of the literal, so the 1 is taken off to get the bytes that go
// into the file.
constexpr uint32_t kDeclarationLength = sizeof(BL_XML_DECLARATION) - 1;
constexpr uint32_t kEndTagLength = sizeof kEndTag - 1;
constexpr uint32_t kWorkBytes = 256;
constexpr uint32_t kDocumentCapacity = 2048;
constexpr uint32_t kMaxNameLength = 511;
constexpr uint32_t kMaxDescriptionLength = 8191;
// Room for every tag and number of an entry apart from its texts.
constexpr uint32_t kFixedEntryBytes = 512;
// One "0xAB," item per data byte.
constexpr uint32_t kHexItemBytes = 5;

// Holds a bare "&", which may not stand in XML text as it is, so it takes the same way through
// EscapeLink as a caller's link.
constexpr char kHelpLink[] =
    "help/zyr/en/msgguide/wwhelp/wwhimpl/common/html/wwhelp.htm?context=Messages_Guide&topic=0000";

uint32_t Length(const char* text) {
    return text == nullptr ? 0 : static_cast<uint32_t>(strlen(text));
}

// Given but empty, or longer than the longest allowed.
bool IsBadText(const char* text, uint32_t longest) {
    // With a longest of 511, a null text and one of 511 characters pass, while "" and one of 512
    // characters are refused.
    return text != nullptr && (text[0] == '\0' || strlen(text) > longest);
}

// Null texts are allowed, and so is null data as long as its size is 0. The link is not looked at
// here; EscapeLink deals with a null or empty one.
bool AreArgumentsValid(const char* path, const char* userInfo, const char* source,
                       const char* description, const uint8_t* data, uint32_t dataSize) {
    return path != nullptr && !(dataSize > 0 && data == nullptr) && dataSize <= BL_LOG_MAX_DATA &&
           !IsBadText(userInfo, kMaxNameLength) && !IsBadText(source, kMaxNameLength) &&
           !IsBadText(description, kMaxDescriptionLength);
}

// The builder cannot report a text that failed to grow, so the document starts large enough for
// the whole entry and never grows while it is built.
uint32_t EntryCapacity(const char* userInfo, const char* source, const char* description,
                       uint32_t escapedLinkLength, uint32_t dataSize) {
    const uint32_t need = kFixedEntryBytes + kWorkBytes + Length(userInfo) + Length(source) +
                          Length(description) + escapedLinkLength + kHexItemBytes * dataSize;
    // Without texts or link, 100 data bytes need 512 + 256 + 500 = 1268, so the floor of 2048 is
    // used; a description of 1000 characters with 200 data bytes needs 2768 and gets that.
    return need > kDocumentCapacity ? need : kDocumentCapacity;
}

// Borrows every pointer and frees none, so the caller's texts and data must stay valid until the
// entry is stored.
struct EntryFields {
    uint16_t type;
    uint16_t category;
    uint32_t eventId;
    const char* userInfo;
    const char* source;
    const char* description;
    const char* escapedLink; // already escaped once; null when there is no link
    const uint8_t* data;
    uint32_t dataSize;
};

BLStatus AddText(XmlDocument* doc, const char* name, const char* text) {
    return BLXmlAddElement(doc, name, nullptr, text, 0, BLT_STRING, nullptr);
}

// Reads the clock once, so that TimeStamp and DateTime of an entry name the same moment. work must
// hold kWorkBytes bytes, the capacity told to the host name call.
BLStatus AddHeadElements(XmlDocument* doc, char* work, const EntryFields& entry) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    BLStatus status = BLXmlAddElement(doc, "TimeStamp", nullptr, &now, 8, BLT_INT64, nullptr);
    if (status == BLS_OK) {
        status = BLXmlAddElement(doc, "DateTime", nullptr, &now, 8, BLT_TIME, nullptr);
    }
    if (status != BLS_OK) {
        return status;
    }
    uint32_t size = kWorkBytes;
    // Answers BLS_NOT_STARTED until the network helpers are started, and then the whole entry
    // fails before the log file is touched. size goes in as the capacity and comes back as length
    // + 1, so "pc1" gives 4.
    status = BLNetGetHostName(work, &size);
    if (status == BLS_OK) {
        status = BLXmlAddElement(doc, "ComputerName", nullptr, work, size, BLT_STRING, nullptr);
    }
    if (status == BLS_OK) {
        // The byte counts here and for ID must match the widths of the fields in EntryFields: 2
        // for uint16_t, 4 for uint32_t.
        status = BLXmlAddElement(doc, "Type", nullptr, &entry.type, 2, BLT_UINT16, nullptr);
    }
    if (status == BLS_OK) {
        status = BLXmlAddElement(doc, "ID", nullptr, &entry.eventId, 4, BLT_UINT32, nullptr);
    }
    return status;
}

BLStatus AddTextElements(XmlDocument* doc, const EntryFields& entry) {
    BLStatus status = AddText(doc, "Link", entry.escapedLink);
    if (status == BLS_OK) {
        status = AddText(doc, "UserInfo", entry.userInfo);
    }
    if (status == BLS_OK) {
        status = AddText(doc, "Source", entry.source);
    }
    if (status == BLS_OK) {
        const char* category = BLLogCategoryName(entry.category);
        // A category without a name fails the whole entry rather than leaving the element out.
        status = category == nullptr ? BLS_FAILED : AddText(doc, "Category", category);
    }
    if (status == BLS_OK) {
        status = AddText(doc, "Description", entry.description);
    }
    if (status == BLS_OK) {
        const XmlValueOptions hex{BLF_HEX, 0};
        status = BLXmlAddElement(doc, "Data", nullptr, entry.data, entry.dataSize, BLT_BYTES, &hex);
    }
    return status;
}

// A failure leaves a partly built element in doc, so the document may be stored only after BLS_OK;
// BuildAndStore destroys it in either case.
BLStatus BuildEntry(XmlDocument* doc, char* work, const EntryFields& entry) {
    BLStatus status = BLXmlOpenElement(doc, "LogEntry", nullptr);
    if (status == BLS_OK) {
        status = AddHeadElements(doc, work, entry);
    }
    if (status == BLS_OK) {
        status = AddTextElements(doc, entry);
    }
    if (status == BLS_OK) {
        status = BLXmlCloseElement(doc, "LogEntry");
    }
    return status;
}

// Leaves the stream just behind the written bytes, which the callers rely on to add the start or
// closing tag with a plain fwrite. The seek is also what C requires between a read and a write on
// an update stream.
bool WriteAt(FILE* stream, long offset, const char* bytes, uint32_t count) {
    return std::fseek(stream, offset, SEEK_SET) == 0 &&
           std::fwrite(bytes, 1, count, stream) == count;
}

// Where the entry goes: after a fresh declaration and start tag in a file too short to hold
// them, else at the last closing tag at or after the declaration.
BLStatus FindEntryOffset(FILE* stream, int32_t length, long* offset) {
    constexpr uint32_t kHeadLength = kDeclarationLength + sizeof kStartTag - 1;
    // Also the case of a newly created file, whose length is 0. Whatever a shorter file held is
    // written over from offset 0.
    if (length < static_cast<int32_t>(kDeclarationLength)) {
        if (!WriteAt(stream, 0, BL_XML_DECLARATION, kDeclarationLength) ||
            std::fwrite(kStartTag, 1, sizeof kStartTag - 1, stream) != sizeof kStartTag - 1) {
            return BLS_WRITE_ERROR;
        }
        *offset = kHeadLength;
        return BLS_OK;
    }
    // Runs backwards so that the last closing tag wins. The tag has 11 bytes: in a file of 502
    // bytes that ends in the tag and a line break of 2, p goes 491, 490, 489 and matches at 489. p
    // is signed, so a length too small for the tag ends the loop at once instead of wrapping.
    for (int32_t p = length - static_cast<int32_t>(kEndTagLength);
         p >= static_cast<int32_t>(kDeclarationLength); --p) {
        char tail[kEndTagLength];
        if (std::fseek(stream, p, SEEK_SET) != 0 ||
            std::fread(tail, 1, kEndTagLength, stream) != kEndTagLength) {
            return BLS_BAD_STATE;
        }
        if (memcmp(tail, kEndTag, kEndTagLength) == 0) {
            *offset = p;
            return BLS_OK;
        }
    }
    // No closing tag was found: the file stays as it is and the new entry is not written.
    return BLS_BAD_STATE;
}

// "r+b" keeps the entries already in the file, and "w+b" creates a missing one. Binary mode keeps
// line ends untranslated, so stream offsets equal byte counts.
FILE* OpenLogFile(const char* path) {
    FILE* stream = std::fopen(path, "r+b");
    return stream != nullptr ? stream : std::fopen(path, "w+b");
}

// Opening through the commit to disk; the caller holds the file lock.
BLStatus PlaceEntry(const char* path, uint32_t mode, const XmlDocument* doc) {
    FILE* stream = OpenLogFile(path);
    if (stream == nullptr) {
        return BLS_FAILED;
    }
    (void)BLLogApplyWritability(path, mode);
    std::setvbuf(stream, nullptr, _IONBF, 0); // before any other use of the stream
    const int32_t length = BLStreamSize(stream);
    long offset = 0;
    BLStatus status = length < 0 ? BLS_FAILED : FindEntryOffset(stream, length, &offset);
    // With the old tag at 489 and an entry of 300 bytes, the entry fills 489 to 788 and the new
    // tag 789 to 799, giving a file of 800 bytes.
    if (status == BLS_OK && (!WriteAt(stream, offset, doc->data, doc->length) ||
                             std::fwrite(kEndTag, 1, kEndTagLength, stream) != kEndTagLength)) {
        status = BLS_WRITE_ERROR;
    }
    // The C library must hand its bytes to the system before _commit can force them to disk. This
    // runs after a failed write too, and neither result changes the status.
    std::fflush(stream);
    (void)_commit(_fileno(stream));
    std::fclose(stream);
    return status;
}

// Rotation and its notice come first, then the lock, then the write. If the lock cannot be taken,
// the entry is not written and there is nothing to give back.
BLStatus StoreEntry(const char* path, const EntryFields& entry, const XmlDocument* doc,
                    uint32_t limit) {
    // Noted before a rotation can replace the file, and applied by PlaceEntry once the file is
    // open.
    const uint32_t mode = BLLogNoteWritability(path);
    uint16_t rotated = 0;
    (void)BLRotateLogIfFull(path, limit, doc->length, &rotated);
    // The notice goes through the public function, which takes and gives the file lock itself, so
    // it has to come before the lock is taken below. It lands ahead of the entry that caused the
    // rotation, and its failure does not stop that entry.
    if (rotated != 0) {
        (void)BLWriteXmlLogEntry(path, BL_EVENT_INFORMATION, 1, 1, entry.userInfo, entry.source,
                                 "Log backup created", nullptr, nullptr, 0, BL_LOG_DEFAULT_LIMIT);
    }
    MutexObject* lock = nullptr;
    const BLStatus locked = BLLogFileLockTake(path, &lock);
    if (locked != BLS_OK) {
        return locked;
    }
    const BLStatus status = PlaceEntry(path, mode, doc);
    BLLogFileLockGive(lock);
    return status;
}

// The link escaped once up front, so that a failed escape is a failure and never an unescaped
// link in the file.
BLStatus EscapeLink(const char* link, char** escaped, uint32_t* length) {
    *escaped = nullptr;
    *length = 0;
    // An absent or empty link is no failure; escaped stays null, which BuildAndStore must tell
    // apart from a failed escape by the status.
    if (link == nullptr || link[0] == '\0') {
        return BLS_OK;
    }
    *length = Length(link);
    *escaped = BLXmlEscape(link, length, 1);
    return *escaped == nullptr ? BLS_NO_RESOURCE : BLS_OK;
}

// Owns the escaped link, the work buffer and the document, and releases them at the single exit
// below. entry.escapedLink points into the escaped link, so it must not be used after the return.
BLStatus BuildAndStore(const char* path, EntryFields& entry, const char* link, uint32_t limit) {
    char* escapedLink = nullptr;
    uint32_t linkLength = 0;
    BLStatus status = EscapeLink(link, &escapedLink, &linkLength);
    if (status != BLS_OK) {
        return status;
    }
    // The fall-back to link is reached only when it is null or empty, so no unescaped text gets in
    // this way.
    entry.escapedLink = escapedLink != nullptr ? escapedLink : link;
    char* work = static_cast<char*>(BLMemAlloc(kWorkBytes));
    XmlDocument* doc = nullptr;
    if (work == nullptr) {
        status = BLS_NO_RESOURCE;
    } else {
        doc = BLXmlCreate(EntryCapacity(entry.userInfo, entry.source, entry.description, linkLength,
                                        entry.dataSize),
                          0);
        status = doc == nullptr ? BLS_FAILED : BuildEntry(doc, work, entry);
    }
    if (status == BLS_OK) {
        status = StoreEntry(path, entry, doc, limit);
    }
    BLXmlDestroy(doc, 0);
    BLMemFree(work);
    BLXmlFreeText(escapedLink);
    return status;
}

} // namespace

extern "C" {

// Arguments are checked before anything on disk is touched, and the directory is seen to before
// the entry is built.
BLStatus BLWriteXmlLogEntry(const char* path, uint16_t type, uint16_t category, uint32_t eventId,
                            const char* userInfo, const char* source, const char* description,
                            const char* link, const uint8_t* data, uint32_t dataSize,
                            uint32_t limit) {
    if (!AreArgumentsValid(path, userInfo, source, description, data, dataSize)) {
        return BLS_BAD_ARGUMENT;
    }
    const BLStatus directory = BLEnsureLogDirectory(path);
    if (directory != BLS_OK) {
        return directory;
    }
    EntryFields entry{type,        category, eventId, userInfo, source,
                      description, nullptr,  data,    dataSize};
    return BuildAndStore(path, entry, link, limit);
}

// The new log starts with the record of its own clearing. When the deletion fails nothing is
// written; a failure from the write comes after the old log is already gone.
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
