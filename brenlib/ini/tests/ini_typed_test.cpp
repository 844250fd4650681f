// The typed layer on real files: the text each type stores and reads back, the boolean and
// number readers on hand-written text, capacities and defaults, the byte-array and UTF-16 size
// rules, dispatch by type code, and allocation failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brenlib/ini/blini.h"
#include "brenlib/ini/tests/ini_files.h"
#include "tests/support/fault_injection.h"

namespace {

using initest::TempDirectory;

class IniTyped : public ::testing::Test {
protected:
    std::string Stored(const char* key) {
        // Room for the longest text the tests store, a byte array of 8189 characters, and its
        // terminator.
        char out[8300];
        uint32_t size = sizeof out;
        if (BLIniRead("s", key, out, &size, nullptr, 0, path_.c_str(), 1) != BLS_OK) {
            return "<none>";
        }
        return out;
    }
    // Writes plain text, so the typed readers can be given text that the typed writers would not
    // produce.
    void Store(const char* key, const char* text) {
        ASSERT_EQ(BLS_OK, BLIniWrite("s", key, text, (uint32_t)strlen(text) + 1, path_.c_str(), 1));
    }
    TempDirectory dir_;
    // Uses dir_, so it must stay declared after it: members are initialized in the order of their
    // declaration.
    std::string path_ = dir_.File("t.ini");
};

TEST_F(IniTyped, StoredTextRoundTrips) {
    // Of the two booleans only 1 is stored as TRUE; 2 is stored as FALSE.
    const uint16_t one = 1, two = 2;
    const uint32_t u32 = 4294967295u;
    const int32_t i32 = -5;
    const uint64_t u64 = 18446744073709551615ull;
    const int64_t i64 = INT64_MIN;
    // Exact in binary and within the eight decimals stored, so the value read back can be compared
    // byte for byte.
    const double d = 1.5;
    const uint8_t bytes[] = {0x01, 0xFF};
    const uint16_t wide[] = {'A', 0};
    struct Row {
        IniValueType type;
        const void* data;
        uint32_t size;
        const char* text;
    } const rows[] = {
        {BLINI_BOOL, &one, 2, "TRUE"},
        {BLINI_BOOL, &two, 2, "FALSE"},
        {BLINI_UINT32, &u32, 4, "4294967295"},
        {BLINI_INT32, &i32, 4, "-5"},
        {BLINI_UINT64, &u64, 8, "18446744073709551615"},
        {BLINI_INT64, &i64, 8, "-9223372036854775808"},
        {BLINI_DOUBLE, &d, 8, "1.50000000"},
        {BLINI_BINARY, bytes, 2, "0x01,0xFF"},
        {BLINI_WSTRING, wide, 4, "0x41,0x00,0x00,0x00"},
        {BLINI_STRING, "text", 5, "text"},
    };
    for (const Row& row : rows) {
        // Every row overwrites the same key, so each also replaces a value of another type or
        // length.
        ASSERT_EQ(BLS_OK, BLIniSet("s", "k", row.type, row.data, row.size, path_.c_str(), 1))
            << row.text;
        EXPECT_EQ(row.text, Stored("k"));
        uint8_t out[16] = {};
        uint32_t size = sizeof out;
        EXPECT_EQ(BLS_OK, BLIniGet("s", "k", row.type, out, &size, nullptr, 0, path_.c_str(), 1))
            << row.text;
        const bool isBool = row.type == BLINI_BOOL;
        // Puts the 16-bit boolean together from its bytes, low byte first: 01 00 gives 1.
        const uint16_t boolRead = static_cast<uint16_t>(out[0] | out[1] << 8);
        if (isBool) {
            // A boolean comes back as 1 or 0 and not as the number written: 2 is stored as FALSE
            // and reads as 0, so comparing the bytes would fail.
            EXPECT_EQ(*static_cast<const uint16_t*>(row.data) == 1 ? 1 : 0, boolRead);
        } else {
            EXPECT_EQ(0, memcmp(row.data, out, row.size)) << row.text;
        }
        // These three types have no fixed width and set size to the bytes delivered, such as 2 for
        // the byte array; the others leave the 16 passed in.
        const bool sized =
            row.type == BLINI_BINARY || row.type == BLINI_WSTRING || row.type == BLINI_STRING;
        EXPECT_EQ(sized ? row.size : 16u, size) << "fixed widths keep *size: " << row.text;
    }
}

TEST_F(IniTyped, ReadsHandWrittenText) {
    // Text that is no boolean is an error and delivers the default, seen here as 0x7777. Numbers
    // are lenient: leading blanks are skipped, reading stops at the first other character, and
    // text without digits gives 0. Values out of range wrap: "-1" as unsigned 32-bit is
    // 0xFFFFFFFF, and 2^64 as unsigned 64-bit is 0.
    struct Row {
        IniValueType type;
        const char* text;
        BLStatus status;
        uint64_t value; // the low bytes compared, by the type's width
    } const rows[] = {
        {BLINI_BOOL, "true  # x", BLS_OK, 1},
        {BLINI_BOOL, "  FaLsE", BLS_OK, 0},
        {BLINI_BOOL, "yes", BLS_BAD_VALUE, 0x7777},
        {BLINI_BOOL, "TRUE\t", BLS_BAD_VALUE, 0x7777},
        {BLINI_BOOL, "", BLS_BAD_VALUE, 0x7777},
        {BLINI_UINT32, "abc", BLS_OK, 0},
        {BLINI_UINT32, " 42x", BLS_OK, 42},
        {BLINI_UINT32, "-1", BLS_OK, 0xFFFFFFFFu},
        {BLINI_INT32, "4294967295", BLS_OK, 0xFFFFFFFFu},
        {BLINI_INT32, "-7", BLS_OK, 0xFFFFFFF9u},
        {BLINI_UINT64, "18446744073709551616", BLS_OK, 0},
        {BLINI_INT64, "-2", BLS_OK, 0xFFFFFFFFFFFFFFFEull},
    };
    const uint64_t fallback = 0x7777777777777777ull;
    for (const Row& row : rows) {
        Store("k", row.text);
        // Cleared for every row, so a value left by the row before cannot pass the comparison.
        uint64_t out = 0;
        uint32_t size = 8;
        EXPECT_EQ(row.status,
                  BLIniGet("s", "k", row.type, &out, &size, &fallback, 8, path_.c_str(), 1))
            << row.text;
        // Counts on the order of the type codes: after the boolean, the codes up to BLINI_INT32
        // are the 32-bit types, and the others used here are 64 bits wide.
        const uint32_t width = row.type == BLINI_BOOL ? 2 : row.type <= BLINI_INT32 ? 4 : 8;
        // Width 8 is handled apart because shifting a 64-bit value by 64 is undefined. Width 2
        // gives 0xFFFF.
        const uint64_t mask = width == 8 ? ~0ull : (1ull << (width * 8)) - 1;
        EXPECT_EQ(row.value, out & mask) << row.text;
        // A successful read leaves size at the 8 passed in, while a delivered default sets it to
        // the type's width, 2 for a boolean.
        EXPECT_EQ(row.status == BLS_OK ? 8u : width, size) << row.text;
    }
    // The exponent is read and the letters after it are ignored: 2.25e1 is 22.5.
    Store("d", "2.25e1junk");
    double d = 0;
    uint32_t size = 8;
    EXPECT_EQ(BLS_OK, BLIniGetDouble("s", "d", &d, &size, nullptr, 0, path_.c_str(), 1));
    EXPECT_EQ(22.5, d);
}

TEST_F(IniTyped, CapacitiesAndDefaults) {
    Store("k", "1");
    uint8_t out[8];
    const uint8_t fallback[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // A capacity below the type's width is BLS_BAD_ARGUMENT and leaves size alone. For fixed
    // widths a default shorter than the type is not delivered and size becomes 0, as with 7 bytes
    // for a 64-bit number. A byte array's default is cut to the capacity instead: 8 bytes into 3
    // gives size 3. The type codes 0 and 10 are refused.
    struct Row {
        IniValueType type;
        const char* key;
        uint32_t capacity;
        uint32_t defaultSize;
        BLStatus status;
        uint32_t size;
    } const rows[] = {
        {BLINI_BOOL, "k", 1, 8, BLS_BAD_ARGUMENT, 1},
        {BLINI_BOOL, "k", 2, 8, BLS_BAD_VALUE, 2}, // "1" is no boolean
        {BLINI_UINT32, "k", 3, 8, BLS_BAD_ARGUMENT, 3},
        {BLINI_INT64, "k", 7, 8, BLS_BAD_ARGUMENT, 7},
        {BLINI_DOUBLE, "k", 8, 8, BLS_OK, 8},
        {BLINI_UINT32, "missing", 4, 4, BLS_NO_KEY, 4},
        {BLINI_UINT64, "missing", 8, 7, BLS_NO_KEY, 0}, // default too small
        {BLINI_BINARY, "k", 0, 8, BLS_BAD_ARGUMENT, 0},
        {BLINI_BINARY, "missing", 3, 8, BLS_NO_KEY, 3},
        {BLINI_BINARY, "missing", 8, 0, BLS_NO_KEY, 0},
        {BLINI_BINARY, "k", 8, 5, BLS_FAILED, 5}, // "1" does not decode
        {0, "k", 8, 8, BLS_BAD_ARGUMENT, 8},
        {10, "k", 8, 8, BLS_BAD_ARGUMENT, 8},
    };
    for (const Row& row : rows) {
        // Without this, the default delivered for an earlier row could satisfy the comparison
        // below.
        memset(out, 0, sizeof out);
        uint32_t size = row.capacity;
        EXPECT_EQ(row.status, BLIniGet("s", row.key, row.type, out, &size, fallback,
                                       row.defaultSize, path_.c_str(), 1))
            << row.type << " " << row.key << " " << row.capacity;
        EXPECT_EQ(row.size, size) << row.type << " " << row.key << " " << row.capacity;
        // After BLS_BAD_ARGUMENT size is still the capacity passed in and says nothing about
        // delivered bytes, so those rows are left out. Where size is 0 the comparison checks
        // nothing.
        if (row.status != BLS_OK && row.status != BLS_BAD_ARGUMENT) {
            EXPECT_EQ(0, memcmp(fallback, out, size)) << "the default was delivered";
        }
    }
}

TEST_F(IniTyped, ByteArraySizes) {
    std::vector<uint8_t> bytes(2049, 0xAB);
    // Each byte takes four characters and a comma, except that the last has no comma, so n bytes
    // take 5n - 1 characters: 1638 * 5 - 1 = 8189.
    struct Row {
        const void* data;
        uint32_t size;
        BLStatus status;
    } const rows[] = {
        {bytes.data(), 1638, BLS_OK},        // 8189 characters
        {bytes.data(), 1639, BLS_BAD_VALUE}, // 8194 characters
        {bytes.data(), 2049, BLS_BAD_VALUE}, {bytes.data(), 0, BLS_BAD_VALUE},
        {nullptr, 2, BLS_BAD_VALUE},
    };
    // Only the first row is stored. The refused ones must leave its value in place, because the
    // reads below expect 1638 bytes.
    for (const Row& row : rows) {
        EXPECT_EQ(row.status, BLIniSetBinary("s", "b", row.data, row.size, path_.c_str(), 1))
            << row.size;
    }
    std::vector<uint8_t> out(1639);
    for (uint32_t capacity : {1639u, 1638u, 1637u}) {
        uint32_t size = capacity;
        // The size needed is reported whether or not the value fits, so a caller given 1637 bytes
        // learns that it needs 1638.
        EXPECT_EQ(capacity >= 1638 ? BLS_OK : BLS_BUFFER_TOO_SMALL,
                  BLIniGetBinary("s", "b", out.data(), &size, nullptr, 0, path_.c_str(), 1));
        EXPECT_EQ(1638u, size);
    }
    EXPECT_EQ(0, memcmp(bytes.data(), out.data(), 1638));
    // No data and size 0 together delete the key; either one alone was refused in the rows above.
    EXPECT_EQ(BLS_OK, BLIniSetBinary("s", "b", nullptr, 0, path_.c_str(), 1));
    EXPECT_EQ("<none>", Stored("b"));
}

TEST_F(IniTyped, WideStringSizes) {
    const uint16_t ab[] = {'A', 'B', 0};
    // The size must be exactly the text with its terminator, 3 units of 2 bytes. 4 leaves the
    // terminator out, 8 goes past it, and 5 is no whole number of units.
    EXPECT_EQ(BLS_BAD_VALUE, BLIniSetWide("s", "w", ab, 4, path_.c_str(), 1));
    EXPECT_EQ(BLS_BAD_VALUE, BLIniSetWide("s", "w", ab, 8, path_.c_str(), 1));
    EXPECT_EQ(BLS_BAD_VALUE, BLIniSetWide("s", "w", ab, 5, path_.c_str(), 1));
    ASSERT_EQ(BLS_OK, BLIniSetWide("s", "w", ab, 6, path_.c_str(), 1));
    uint16_t out[4] = {};
    uint32_t size = sizeof out;
    // The default is held to the same rule: 4 bytes of "AB" lack the terminator, and the call is
    // refused although the key exists and the default would not be needed.
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLIniGetWide("s", "w", out, &size, ab, 4, path_.c_str(), 1));
    EXPECT_EQ(BLS_OK, BLIniGetWide("s", "w", out, &size, ab, 6, path_.c_str(), 1));
    EXPECT_EQ(6u, size);
    EXPECT_EQ(0, memcmp(ab, out, 6));
}

TEST_F(IniTyped, WriteArguments) {
    const uint32_t value = 7;
    // With eight decimals, 1e85 takes 86 digits, a point and 8 more digits, 95 characters; 1e86
    // takes 96 and is refused. The limit lies between the two.
    const double huge = 1e86, large = 1e85;
    // A null key is refused here, although the text layer takes it as deleting the section. A size
    // above the type's width is accepted, one below it is not, and null data is accepted only with
    // size 0.
    struct Row {
        const char* key;
        IniValueType type;
        const void* data;
        uint32_t size;
        BLStatus status;
    } const rows[] = {
        {nullptr, BLINI_UINT32, &value, 4, BLS_BAD_ARGUMENT},
        {"k", BLINI_UINT32, &value, 3, BLS_BAD_VALUE},
        {"k", BLINI_UINT32, nullptr, 4, BLS_BAD_VALUE},
        {"k", 0, &value, 4, BLS_BAD_ARGUMENT},
        {"k", 10, &value, 4, BLS_BAD_ARGUMENT},
        {"k", BLINI_DOUBLE, &huge, 8, BLS_BAD_VALUE},
        {"k", BLINI_DOUBLE, &large, 8, BLS_OK},
        {"k", BLINI_UINT32, &value, 8, BLS_OK},
        {"k", BLINI_UINT32, nullptr, 0, BLS_OK}, // deletes
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.status,
                  BLIniSet("s", row.key, row.type, row.data, row.size, path_.c_str(), 1))
            << row.type << " " << row.size;
    }
    // The last row deleted the key that the two rows before it had stored.
    EXPECT_EQ("<none>", Stored("k"));
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLIniSetBool("s", "k", &value, 2, nullptr, 1));
}

TEST_F(IniTyped, AllocationFailures) {
    const uint8_t bytes[] = {1, 2, 3};
    // The attempt that succeeds leaves the three bytes in the file for the read below.
    bltest::ForEachAllocationFailure(
        [&] { return BLIniSetBinary("s", "b", bytes, 3, path_.c_str(), 1) == BLS_OK; }, [] {});
    bltest::ForEachAllocationFailure(
        [&] {
            uint8_t out[4];
            uint32_t size = sizeof out;
            return BLIniGetBinary("s", "b", out, &size, nullptr, 0, path_.c_str(), 1) == BLS_OK &&
                   size == 3;
        },
        [] {});
    const uint32_t fallback = 99;
    // Allocations fail from the first one on, until the call with 0 turns this off again before
    // the checks.
    BLMemFailFrom(1);
    uint32_t out = 0;
    uint32_t size = 4;
    const BLStatus status = BLIniGetUInt32("s", "b", &out, &size, &fallback, 4, path_.c_str(), 1);
    BLMemFailFrom(0);
    EXPECT_EQ(BLS_FAILED, status);
    // The default reaches the caller even when no memory can be had.
    EXPECT_EQ(99u, out);
}

} // namespace
