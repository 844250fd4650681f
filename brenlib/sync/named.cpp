// The name digest and the object-record builder; no operating-system call, so both builds have
// them.
#include "brenlib/sync/blmd5.h"
#include "brenlib/sync/blnamed.h"
#include "brenlib/sync/named_build.h"
#include "brenlib/text/bltext.h"

#include <cstdint>
#include <cstring>

namespace {

// Turns a caller's object name into a system name of bounded length and places it behind a zeroed
// header in a single allocation. BLObjectRecordBuild checks its arguments, has BLNameDigest hash
// the name, then joins the optional global prefix, the kind's prefix and the hex digest, and can
// also give the result as UTF-16. A null name takes the short path through UnnamedRecord.
// Processes that share an object must arrive at the same string, so the prefixes and the digest
// input have to agree between them.
constexpr char kGlobalPrefix[] = "Global\\";
// Room behind the record beyond the digest: "Global\", the kind prefix and the terminating zero.
constexpr uint32_t kNameRoomBeyondDigest = 16;

const char* KindPrefix(uint32_t kind) {
    static constexpr const char* kPrefixes[] = {"tqsupmtx", "tqsupsmp", "tqsupshm", "tqsupevt",
                                                "tqsuprwl"};
    // The index takes kinds to be numbered from 1 in the table's order. A kind outside the range
    // gives null, which makes the builder refuse a named record.
    return kind >= BL_KIND_MUTEX && kind <= BL_KIND_RWLOCK ? kPrefixes[kind - 1] : nullptr;
}

void* NewRecord(size_t size, uint32_t headerSize, uint32_t kind) {
    void* record = BLMemAlloc(size);
    if (record != nullptr) {
        std::memset(record, 0, headerSize);
        static_cast<BLObjectHeader*>(record)->kind = kind;
    }
    return record;
}

void* UnnamedRecord(BLWChar* wideName, uint32_t wideSize, uint32_t headerSize, uint32_t kind) {
    void* record = NewRecord(headerSize, headerSize, kind);
    if (record != nullptr && wideName != nullptr && wideSize >= sizeof(BLWChar)) {
        wideName[0] = 0;
    }
    return record;
}

// Appends text at *end, never past limit (which keeps room for nothing: callers size it).
void Append(char** end, const char* limit, const char* text) {
    const size_t length = std::strlen(text);
    const size_t room = static_cast<size_t>(limit - *end);
    const size_t take = length < room ? length : room;
    std::memcpy(*end, text, take);
    *end += take;
}

} // namespace

extern "C" {

BLStatus BLNameDigest(const char* name, char* out, uint32_t* size) {
    if (name == nullptr || out == nullptr || size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    if (*size < BL_NAME_DIGEST_BYTES) {
        *size = BL_NAME_DIGEST_BYTES;
        return BLS_BUFFER_TOO_SMALL;
    }
    out[0] = '\0';
    uint8_t digest[BL_MD5_DIGEST_BYTES];
    // The terminating zero is hashed too, so the result differs from the MD5 of the text alone;
    // dropping the + 1 would change every object name.
    BLMd5(name, std::strlen(name) + 1, digest);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < BL_MD5_DIGEST_BYTES; ++i) {
        // High half first: the byte 0xA7 becomes "A7".
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[2 * BL_MD5_DIGEST_BYTES] = '\0';
    *size = BL_NAME_DIGEST_BYTES;
    return BLS_OK;
}

void* BLObjectRecordBuild(const char* name, BLWChar* wideName, uint32_t wideSize,
                          uint32_t headerSize, uint32_t kind, uint16_t globalNamespace) {
    if (headerSize < sizeof(BLObjectHeader)) {
        return nullptr; // no room for the kind and the name pointer
    }
    if (name == nullptr) {
        return UnnamedRecord(wideName, wideSize, headerSize, kind);
    }
    const char* prefix = KindPrefix(kind);
    if (name[0] == '\0' || prefix == nullptr) {
        return nullptr;
    }
    char digest[BL_NAME_DIGEST_BYTES];
    uint32_t digestSize = sizeof digest;
    if (BLNameDigest(name, digest, &digestSize) != BLS_OK || digest[0] == '\0') {
        return nullptr;
    }
    // An MD5 digest gives 32 hex digits, so the room is 32 + 16 = 48 bytes. The longest name fills
    // it exactly: 7 for "Global\", 8 for the kind prefix, 32 for the digest and 1 for the zero.
    const size_t nameRoom = std::strlen(digest) + kNameRoomBeyondDigest;
    if (headerSize > SIZE_MAX - nameRoom) {
        return nullptr;
    }
    void* record = NewRecord(headerSize + nameRoom, headerSize, kind);
    if (record == nullptr) {
        return nullptr;
    }
    char* objectName = static_cast<char*>(record) + headerSize;
    char* end = objectName;
    const char* limit = objectName + nameRoom - 1;
    if (globalNamespace == 1) {
        Append(&end, limit, kGlobalPrefix);
    }
    Append(&end, limit, prefix);
    Append(&end, limit, digest);
    *end = '\0';
    // The name lies in the record's own block, so freeing the record frees it as well, and it must
    // not be freed separately.
    static_cast<BLObjectHeader*>(record)->name = objectName;
    if (wideName != nullptr && BLUtf8ToWide(wideName, &wideSize, objectName) != BLS_OK) {
        BLMemFree(record);
        return nullptr;
    }
    return record;
}

} // extern "C"
