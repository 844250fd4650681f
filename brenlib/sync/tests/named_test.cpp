// The name digest and the object-record builder, with both global-namespace decisions.
#include "brenlib/sync/blnamed.h"
#include "brenlib/sync/named_build.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A sample record type: kind and name come first, where the builder writes them, and extra stands
// for the fields that a real type adds behind them.
struct Header {
    uint32_t kind;
    char* name;
    uint32_t extra[3];
};

// Keeps the low byte of each unit, which is exact only for ASCII text such as the names built
// here. It reads up to the terminating zero, so the buffer must have one.
std::string Narrow(const BLWChar* wide) {
    std::string text;
    for (; *wide != 0; ++wide) {
        text += static_cast<char>(*wide);
    }
    return text;
}

// Builds a record into a roomy UTF-16 buffer; the caller frees it.
Header* Build(const char* name, uint32_t kind, uint16_t global, BLWChar* wide, uint32_t wideSize) {
    // wideSize counts bytes, not characters: the callers pass sizeof their buffer.
    return static_cast<Header*>(
        BLObjectRecordBuild(name, wide, wideSize, sizeof(Header), kind, global));
}

TEST(NameDigest, AbcIncludesTheTerminatingZero) {
    char out[BL_NAME_DIGEST_BYTES];
    uint32_t size = sizeof out;
    ASSERT_EQ(BLS_OK, BLNameDigest("abc", out, &size));
    EXPECT_STREQ("147A664A2CA9410911E61986D3F0D52A", out);
    // size goes in as the room available and comes back as the room needed: 32 hex digits and the
    // terminating zero.
    EXPECT_EQ(33u, size);
}

TEST(NameDigest, BufferSizes) {
    struct Case {
        uint32_t size;
        BLStatus status;
    };
    for (const Case c : {Case{0, BLS_BUFFER_TOO_SMALL}, Case{32, BLS_BUFFER_TOO_SMALL},
                         Case{33, BLS_OK}, Case{100, BLS_OK}}) {
        char out[100];
        // The fill shows what was written: out[32] turns to zero only on success, and out[33] must
        // stay 'x' even when 100 bytes were offered.
        std::memset(out, 'x', sizeof out);
        uint32_t size = c.size;
        EXPECT_EQ(c.status, BLNameDigest("abc", out, &size)) << c.size;
        // The needed size is reported in all four cases, so a caller that was refused learns how
        // much to provide.
        EXPECT_EQ(33u, size) << c.size;
        EXPECT_EQ(c.status == BLS_OK ? '\0' : 'x', out[32]) << "nothing written when too small";
        EXPECT_EQ('x', out[33]) << "nothing past the digest";
    }
}

TEST(NameDigest, NullArguments) {
    char out[BL_NAME_DIGEST_BYTES];
    uint32_t size = sizeof out;
    EXPECT_EQ(BLS_INVALID_PARAM, BLNameDigest(nullptr, out, &size));
    EXPECT_EQ(BLS_INVALID_PARAM, BLNameDigest("abc", nullptr, &size));
    EXPECT_EQ(BLS_INVALID_PARAM, BLNameDigest("abc", out, nullptr));
}

TEST(NameDigest, LetterCaseAndEveryByteMatter) {
    // The second name differs from the first only in letter case and the third only by a trailing
    // space; the last is two bytes outside ASCII.
    const char* names[] = {"C:\\Log\\a.log", "c:\\log\\a.log", "C:\\Log\\a.log ", "\xC3\xA9"};
    std::string seen[4];
    for (int i = 0; i < 4; ++i) {
        char out[BL_NAME_DIGEST_BYTES];
        uint32_t size = sizeof out;
        ASSERT_EQ(BLS_OK, BLNameDigest(names[i], out, &size));
        seen[i] = out;
        // Compares with all earlier digests, so the four names are checked as six pairs.
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(seen[j], seen[i]) << names[i];
        }
    }
}

TEST(ObjectRecord, NamesOfEveryKindWithAndWithoutGlobal) {
    // In the order of the kind values, which start at 1 for the mutex; hence the index kind - 1
    // below.
    const char* prefixes[] = {"tqsupmtx", "tqsupsmp", "tqsupshm", "tqsupevt", "tqsuprwl"};
    for (uint32_t kind = BL_KIND_MUTEX; kind <= BL_KIND_RWLOCK; ++kind) {
        for (uint16_t global : {0, 1}) {
            BLWChar wide[256];
            Header* record = Build("abc", kind, global, wide, sizeof wide);
            ASSERT_NE(nullptr, record);
            const std::string expected = std::string(global == 1 ? "Global\\" : "") +
                                         prefixes[kind - 1] + "147A664A2CA9410911E61986D3F0D52A";
            EXPECT_EQ(kind, record->kind);
            EXPECT_EQ(expected, record->name);
            // Header and name share one allocation, so the single BLMemFree frees both and the
            // name must not be used after it.
            EXPECT_EQ(reinterpret_cast<char*>(record) + sizeof(Header), record->name)
                << "the name lives behind the header";
            EXPECT_EQ(expected, Narrow(wide));
            EXPECT_EQ(0u, record->extra[0] | record->extra[1] | record->extra[2]);
            BLMemFree(record);
        }
    }
}

TEST(ObjectRecord, AnyNameLengthGivesFortyOrFortySevenCharacters) {
    const std::string lengths[] = {"x", std::string(511, 'p'), std::string(5000, 'q')};
    for (const std::string& name : lengths) {
        for (uint16_t global : {0, 1}) {
            BLWChar wide[256];
            Header* record = Build(name.c_str(), BL_KIND_EVENT, global, wide, sizeof wide);
            ASSERT_NE(nullptr, record);
            // Eight prefix letters and 32 digest digits make 40; "Global\\" adds 7 for 47. The
            // given name enters only through its digest, so its length does not matter.
            EXPECT_EQ(global == 1 ? 47u : 40u, std::strlen(record->name)) << name.size();
            BLMemFree(record);
        }
    }
}

TEST(ObjectRecord, UnnamedRecord) {
    BLWChar wide[4] = {'z', 'z', 'z', 'z'};
    // Global is requested here too, but without a name there is nothing to prefix: name stays null
    // and the wide buffer gets an empty string.
    Header* record = Build(nullptr, BL_KIND_SEMAPHORE, 1, wide, sizeof wide);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(BL_KIND_SEMAPHORE, record->kind);
    EXPECT_EQ(nullptr, record->name);
    EXPECT_EQ(0, wide[0]);
    BLMemFree(record);
    // A buffer too small for even the terminator is left alone.
    Header* noRoom = Build(nullptr, BL_KIND_SEMAPHORE, 1, wide + 1, 1);
    ASSERT_NE(nullptr, noRoom);
    // One byte is half a UTF-16 unit, so nothing can be written, yet an unnamed record is still
    // made.
    EXPECT_EQ('z', wide[1]);
    BLMemFree(noRoom);
}

TEST(ObjectRecord, RefusedInputsLeaveNothingAllocated) {
    // Compared again at the end, so a refusal that came after an allocation and did not free it is
    // noticed.
    const int32_t before = BLMemLiveBlocks();
    BLWChar wide[256];
    struct Case {
        const char* what;
        const char* name;
        uint32_t kind;
        uint32_t headerSize;
    };
    const Case cases[] = {
        {"empty name", "", BL_KIND_MUTEX, sizeof(Header)},
        {"kind 0", "abc", BL_KIND_LIBRARY, sizeof(Header)},
        {"kind 6", "abc", 6, sizeof(Header)},
        {"header without room for the name pointer", "abc", BL_KIND_MUTEX,
         sizeof(BLObjectHeader) - 1},
        {"unnamed header without room", nullptr, BL_KIND_MUTEX, sizeof(uint32_t)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nullptr, BLObjectRecordBuild(c.name, wide, sizeof wide, c.headerSize, c.kind, 0))
            << c.what;
    }
    // With a 32-bit size_t, adding the name's bytes to 0xFFFFFFFF would wrap to a small size. A
    // 64-bit size_t holds the sum, so the case is tried only on 32-bit builds.
    if (sizeof(size_t) == 4) {
        EXPECT_EQ(nullptr,
                  BLObjectRecordBuild("abc", wide, sizeof wide, 0xFFFFFFFFu, BL_KIND_MUTEX, 0))
            << "a header whose size leaves no room for the name";
    }
    EXPECT_EQ(before, BLMemLiveBlocks());
}

TEST(ObjectRecord, WideBufferRoomyExactAndOneShort) {
    for (uint16_t global : {0, 1}) {
        // 47 or 40 characters and a terminator at 2 bytes each: 96 bytes for a global name and 82
        // for a local one.
        const uint32_t exact = (global == 1 ? 48u : 41u) * 2; // characters and the terminator
        // For a global name these are 98, 96, 95 and 94 bytes; the first two must work, and one
        // byte too few is already refused.
        for (uint32_t size : {exact + 2, exact, exact - 1, exact - 2}) {
            BLWChar wide[256];
            Header* record = Build("abc", BL_KIND_MUTEX, global, wide, size);
            EXPECT_EQ(size >= exact, record != nullptr) << "global " << global << " size " << size;
            BLMemFree(record);
        }
    }
}

TEST(ObjectRecord, NoWideBufferStillNamesTheRecord) {
    // A null buffer of size 0 means that no wide name is wanted; it is not refused as too small.
    Header* record = Build("abc", BL_KIND_RWLOCK, 0, nullptr, 0);
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("tqsuprwl147A664A2CA9410911E61986D3F0D52A", record->name);
    BLMemFree(record);
}

TEST(ObjectRecord, AllocationFailures) {
    // The cast gives both list elements the same type, which the loop needs to deduce one from
    // nullptr and a literal.
    for (const char* name : {static_cast<const char*>(nullptr), "abc"}) {
        // Kept outside the two callables, so the second can free what the first one built.
        Header* record = nullptr;
        bltest::ForEachAllocationFailure(
            [&] {
                BLWChar wide[256];
                record = Build(name, BL_KIND_MUTEX, 1, wide, sizeof wide);
                return record != nullptr;
            },
            [&] { BLMemFree(record); });
    }
}

} // namespace
