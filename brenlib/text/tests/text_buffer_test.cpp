// Text buffers: growth, appends, the converting appends and their allocation failures.
#include "brenlib/core/memory_seam.h"
#include "brenlib/text/tests/text_test_support.h"
#include "tests/support/fault_injection.h"

#include <functional>
#include <random>
#include <string>

using texttest::Units;
using texttest::UnitsOf;
using texttest::W;

namespace {

// The two buffer kinds behind one face, so that each behaviour is shown once for both.
struct Narrow {
    using Buffer = TextBuffer;
    using Unit = char;
    // Capacity is counted in bytes for both kinds, while lengths and append counts are in units,
    // so 8 holds seven chars and a terminator here but three units and a terminator in Wide.
    static Unit* Init(Buffer* b, uint32_t capacity) { return BLTextBufferInit(b, capacity); }
    static Unit* Append(Buffer* b, const Unit* text, uint32_t count) {
        return BLTextBufferAppend(b, text, count);
    }
    static void Free(Buffer* b) { BLTextBufferFree(b); }
};

struct Wide {
    using Buffer = WideTextBuffer;
    using Unit = BLWChar;
    static Unit* Init(Buffer* b, uint32_t capacity) { return BLWideBufferInit(b, capacity); }
    static Unit* Append(Buffer* b, const Unit* text, uint32_t count) {
        return BLWideBufferAppend(b, text, count);
    }
    static void Free(Buffer* b) { BLWideBufferFree(b); }
};

template <class Kind> using Content = std::vector<typename Kind::Unit>;

// Copies exactly length units and so keeps embedded zeros, which a read up to the terminator would
// lose.
template <class Kind> Content<Kind> ContentOf(const typename Kind::Buffer& buffer) {
    return Content<Kind>(buffer.data, buffer.data + buffer.length);
}

// A failed ASSERT leaves only this helper, which is enough to keep the checks after it from
// reading through null; the calling test carries on.
template <class Kind> void ExpectInvariant(const typename Kind::Buffer& buffer) {
    ASSERT_NE(nullptr, buffer.data);
    // The sum is made in 64 bits so that neither length + 1 nor the multiplication can wrap and
    // let a too small capacity pass.
    EXPECT_LE((uint64_t{buffer.length} + 1) * sizeof(typename Kind::Unit), buffer.capacity);
    EXPECT_EQ(0, buffer.data[buffer.length]);
}

// The text before the append must fit the capacity as given, terminator included, so that a row
// describes a single growth: {16, 10, 10, 32} uses 11 bytes, then needs 21, and doubles to 32.
struct Growth {
    uint32_t capacity; // bytes
    uint32_t length;   // units before the append
    uint32_t count;    // units appended
    uint32_t grown;    // capacity afterwards
};

template <class Kind> void ExpectGrowth(const Growth& g) {
    SCOPED_TRACE(testing::Message() << g.capacity << " bytes, " << g.length << " + " << g.count);
    typename Kind::Buffer buffer;
    ASSERT_NE(nullptr, Kind::Init(&buffer, g.capacity));
    const Content<Kind> before(g.length, 'a');
    const Content<Kind> added(g.count, 'b');
    ASSERT_NE(nullptr, Kind::Append(&buffer, before.data(), g.length));
    // Filling the buffer must not have grown it, or the capacity read below would be the result of
    // two growths.
    ASSERT_EQ(g.capacity, buffer.capacity);
    ASSERT_NE(nullptr, Kind::Append(&buffer, added.data(), g.count));
    EXPECT_EQ(g.grown, buffer.capacity);
    Content<Kind> all = before;
    all.insert(all.end(), added.begin(), added.end());
    EXPECT_TRUE(all == ContentOf<Kind>(buffer));
    ExpectInvariant<Kind>(buffer);
    Kind::Free(&buffer);
}

TEST(TextBuffer, GrowsByDoublingBelowOneMiBAndByAQuarterFromThere) {
    // The new capacity is the larger of the bytes needed and the stepped capacity. Twice 10 is 20,
    // but 20 chars and a terminator need 21. From 1 MiB on the step is a quarter, rounded down, so
    // 2000001 grows by 500000.
    const Growth cases[] = {
        {2, 0, 3, 4},
        {4, 0, 3, 4}, // exactly full: no growth
        {10, 0, 20, 21},
        {16, 10, 10, 32},
        {1048575, 1048574, 1, 2097150}, // just below 1 MiB: still doubling
        {1048576, 1048575, 1, 1310720},
        {1048576, 0, 1400000, 1400001}, // the need beats the step
        {2000001, 2000000, 1, 2500001},
    };
    for (const Growth& g : cases) {
        ExpectGrowth<Narrow>(g);
    }
}

TEST(WideTextBuffer, GrowsByTheSameRuleInBytes) {
    // Both the need and the 1 MiB limit are in bytes. 524286 units and a terminator fill 1048574
    // bytes, and one unit more doubles them, while 1048576 full bytes grow by 262144.
    const Growth cases[] = {
        {4, 0, 3, 8},  // need 8 = twice 4
        {8, 0, 3, 8},  // exactly full
        {8, 3, 1, 16}, //
        {10, 0, 20, 42}, {1048574, 524286, 1, 2097148}, {1048576, 524287, 1, 1310720},
    };
    for (const Growth& g : cases) {
        ExpectGrowth<Wide>(g);
    }
}

template <class Kind> class TextBufferKinds : public testing::Test {};
using Kinds = testing::Types<Narrow, Wide>;
// Each TYPED_TEST below runs once per kind, with TypeParam naming the kind.
TYPED_TEST_SUITE(TextBufferKinds, Kinds);

TYPED_TEST(TextBufferKinds, InitAllocatesATerminatedEmptyText) {
    using Kind = TypeParam;
    typename Kind::Buffer buffer;
    ASSERT_NE(nullptr, Kind::Init(&buffer, 8));
    EXPECT_EQ(8u, buffer.capacity);
    EXPECT_EQ(0u, buffer.length);
    ExpectInvariant<Kind>(buffer);
    Kind::Free(&buffer);
    // Free clears all three fields, which turns the struct back into an unallocated buffer.
    EXPECT_EQ(nullptr, buffer.data);
    EXPECT_EQ(0u, buffer.capacity);
    EXPECT_EQ(0u, buffer.length);

    // The fill leaves no field at zero, so the null pointer and the zero capacity below must have
    // been written by Init, although it refuses a capacity of 0.
    memset(&buffer, 0x5A, sizeof(buffer));
    EXPECT_EQ(nullptr, Kind::Init(&buffer, 0));
    EXPECT_EQ(nullptr, buffer.data);
    EXPECT_EQ(0u, buffer.capacity);
    Kind::Free(&buffer); // a free of an unallocated buffer is harmless
}

TYPED_TEST(TextBufferKinds, CountZeroAppendsUpToTheTerminatorAndNullAppendsNothing) {
    using Kind = TypeParam;
    using Unit = typename Kind::Unit;
    typename Kind::Buffer buffer;
    Kind::Init(&buffer, 4);
    const Unit text[] = {'x', 'y', 0, 'z', 0};
    // A null text gives back the unchanged data pointer rather than null, so it does not look like
    // a failure. The content check further down shows that the count of 3 added nothing.
    EXPECT_EQ(buffer.data, Kind::Append(&buffer, nullptr, 3));
    // Up to the first zero this is two units, 'x' and 'y'; the 'z' behind it stays out.
    ASSERT_NE(nullptr, Kind::Append(&buffer, text, 0));
    ASSERT_NE(nullptr, Kind::Append(&buffer, text, 4)); // an explicit count copies every unit
    EXPECT_TRUE((Content<Kind>{'x', 'y', 'x', 'y', 0, 'z'}) == ContentOf<Kind>(buffer));
    ExpectInvariant<Kind>(buffer);
    Kind::Free(&buffer);

    // An append does not allocate on first use: a zeroed buffer, like a null one, is answered with
    // null.
    typename Kind::Buffer unallocated = {};
    EXPECT_EQ(nullptr, Kind::Append(&unallocated, text, 0));
    EXPECT_EQ(0u, unallocated.length);
    EXPECT_EQ(nullptr, Kind::Append(nullptr, text, 0));
}

TYPED_TEST(TextBufferKinds, AppendingItsOwnContentSurvivesTheMove) {
    using Kind = TypeParam;
    typename Kind::Buffer buffer;
    // As chars, "abc" and its terminator just fill these 4 bytes; the wide text grows to 8 bytes
    // and is just as full. The next append therefore has to enlarge either block while its source
    // lies inside it.
    Kind::Init(&buffer, 4);
    const typename Kind::Unit text[] = {'a', 'b', 'c', 0};
    Kind::Append(&buffer, text, 0);
    // The count of 0 makes the source run from 'b' to the buffer's own terminator, which is also
    // where the new text begins, so the length has to be settled before that unit is overwritten.
    ASSERT_NE(nullptr, Kind::Append(&buffer, buffer.data + 1, 0)); // grows while reading itself
    EXPECT_TRUE((Content<Kind>{'a', 'b', 'c', 'b', 'c'}) == ContentOf<Kind>(buffer));
    Kind::Free(&buffer);
}

TYPED_TEST(TextBufferKinds, AFailedGrowthLeavesTheContentIntact) {
    using Kind = TypeParam;
    typename Kind::Buffer buffer;
    Kind::Init(&buffer, 4);
    const typename Kind::Unit text[] = {'a', 0};
    // One unit and a terminator fit in 4 bytes for either kind, so nothing has grown yet.
    Kind::Append(&buffer, text, 1);
    // A plain struct copy that shares the block; it serves for comparison only and must not be
    // freed.
    const typename Kind::Buffer before = buffer;
    const typename Kind::Unit longer[] = {'b', 'c', 'd', 'e', 'f', 0};
    // Makes the next allocation fail, which is the growth: with five more units the text needs 7
    // bytes as chars or 14 as wide units, against the 4 there are.
    BLMemFailOnce(1);
    EXPECT_EQ(nullptr, Kind::Append(&buffer, longer, 0));
    BLMemFailOnce(0);
    EXPECT_EQ(before.data, buffer.data);
    EXPECT_EQ(before.capacity, buffer.capacity);
    EXPECT_EQ(before.length, buffer.length);
    EXPECT_TRUE((Content<Kind>{'a'}) == ContentOf<Kind>(buffer));
    ExpectInvariant<Kind>(buffer);
    // The same append goes through once memory can be had, so a failure leaves the buffer fit for
    // further use.
    ASSERT_NE(nullptr, Kind::Append(&buffer, longer, 0));
    EXPECT_TRUE((Content<Kind>{'a', 'b', 'c', 'd', 'e', 'f'}) == ContentOf<Kind>(buffer));
    Kind::Free(&buffer);
}

TYPED_TEST(TextBufferKinds, RandomAppendsMatchAPlainString) {
    using Kind = TypeParam;
    // The fixed seed gives the same sizes on each run, so a failing step can be reproduced by its
    // number.
    std::mt19937 random(20240611);
    typename Kind::Buffer buffer;
    Kind::Init(&buffer, 1 + random() % 16);
    Content<Kind> expected;
    for (int step = 0; step < 2000; ++step) {
        // Pieces run from 0 to 299 units, and the letter changes from step to step so that a piece
        // copied to the wrong place shows. An empty piece has a count of 0 on odd steps too, and
        // ends at its terminator at once.
        Content<Kind> piece(random() % 300, static_cast<typename Kind::Unit>('a' + step % 26));
        piece.push_back(0);
        const uint32_t count = static_cast<uint32_t>(piece.size() - 1);
        const uint32_t capacityBefore = buffer.capacity;
        // A zero count means "up to the terminator"; both ways must agree.
        ASSERT_NE(nullptr, Kind::Append(&buffer, piece.data(), step % 2 ? count : 0));
        expected.insert(expected.end(), piece.begin(), piece.end() - 1);
        // Stops at the first difference, since the later steps only add to the same content and
        // would repeat it.
        ASSERT_TRUE(expected == ContentOf<Kind>(buffer)) << "step " << step;
        ExpectInvariant<Kind>(buffer);
        if (buffer.capacity != capacityBefore) {
            // Pieces average about 150 units, so 2000 of them come to some 300,000 units or
            // 600,000 wide bytes. The capacities outgrown on the way lie below 1 MiB, where a
            // growth at least doubles.
            EXPECT_GE(buffer.capacity, 2 * capacityBefore);
        }
    }
    Kind::Free(&buffer);
}

TYPED_TEST(TextBufferKinds, EveryAllocationFailureIsReportedAndLeaksNothing) {
    using Kind = TypeParam;
    typename Kind::Buffer buffer;
    const typename Kind::Unit text[] = {'h', 'e', 'l', 'l', 'o', 0};
    // The first function returns true only if every allocation went through, and false for a
    // failure that was reported. The second releases what a successful run leaves allocated.
    bltest::ForEachAllocationFailure(
        [&] {
            // Two bytes cannot hold the text, so there are growths to fail as well as Init. As
            // chars the capacity goes 2, 6, 12, 24, 48; as wide units 2, 12, 24, 48, 96.
            if (Kind::Init(&buffer, 2) == nullptr) {
                EXPECT_EQ(nullptr, buffer.data);
                return false;
            }
            for (int i = 0; i < 6; ++i) {
                const uint32_t length = buffer.length;
                if (Kind::Append(&buffer, text, 0) == nullptr) {
                    EXPECT_EQ(length, buffer.length);
                    ExpectInvariant<Kind>(buffer);
                    // Free also nulls the fields, so another Free in the clean-up function does no
                    // harm.
                    Kind::Free(&buffer);
                    return false;
                }
            }
            // Six appends of five units each.
            return buffer.length == 30;
        },
        [&] { Kind::Free(&buffer); });
}

// ---- Converting appends ----

struct WideFixture : testing::Test {
    // Both buffers start with one '>' so that a test can tell appending from overwriting. The wide
    // one is already full with it and its terminator, while the narrow one has two of its 4 bytes
    // left.
    WideTextBuffer wide = {};
    TextBuffer narrow = {};
    void SetUp() override {
        BLWideBufferInit(&wide, 4);
        BLWideBufferAppend(&wide, W(u">"), 0);
        BLTextBufferInit(&narrow, 4);
        BLTextBufferAppend(&narrow, ">", 0);
    }
    void TearDown() override {
        BLWideBufferFree(&wide);
        BLTextBufferFree(&narrow);
    }
};

TEST_F(WideFixture, AppendUtf8ToWideTakesTheGivenBytesOrTheWholeText) {
    struct Case {
        const char* text;
        uint32_t count;
        Units appended;
    };
    // The count is in bytes: 3 covers 'h' and the two bytes of U+00E9 and gives two units, while 2
    // ends between those bytes, and the whole append is dropped, 'h' included.
    const Case cases[] = {
        {"a\xF0\x9F\x98\x80", 0, {'a', 0xD83D, 0xDE00}},
        {"h\xC3\xA9llo", 3, {'h', 0xE9}},
        {"ab\0cd", 5, {'a', 'b'}}, // the text still ends at its terminator
        {"", 0, {}},
        {"h\xC3\xA9", 2, {}}, // the count cuts a sequence: nothing is appended
        {"\xFF", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        // The buffer is not emptied between cases, so the start of each addition is remembered.
        const uint32_t length = wide.length;
        // The macro takes wide.data by reference and compares after the call, so the expected
        // pointer is the new one when a growth moves the block. Malformed text returns the same
        // pointer and adds nothing.
        EXPECT_EQ(wide.data, BLAppendUtf8ToWide(&wide, c.text, c.count));
        EXPECT_EQ(c.appended, Units(wide.data + length, wide.data + wide.length));
        EXPECT_EQ(0, wide.data[wide.length]);
    }
    EXPECT_EQ(wide.data, BLAppendUtf8ToWide(&wide, nullptr, 0));
    WideTextBuffer unallocated = {};
    EXPECT_EQ(nullptr, BLAppendUtf8ToWide(&unallocated, "abc", 0));
    EXPECT_EQ(nullptr, unallocated.data);
}

TEST_F(WideFixture, AppendBufferToWideConvertsTheWholeBuffer) {
    // The three bytes of the euro sign become the single unit 0x20AC. Of the two '>' below, one
    // was in the target and the other arrives with the source.
    BLTextBufferAppend(&narrow, "\xE2\x82\xAC!", 0);
    EXPECT_EQ(wide.data, BLAppendBufferToWide(&wide, &narrow));
    EXPECT_EQ((Units{'>', '>', 0x20AC, '!'}), UnitsOf(wide.data));
    // An unallocated source counts as empty, whereas an unallocated target gives null.
    TextBuffer unallocated = {};
    EXPECT_EQ(wide.data, BLAppendBufferToWide(&wide, &unallocated));
    EXPECT_EQ(4u, wide.length);
    WideTextBuffer noWide = {};
    EXPECT_EQ(nullptr, BLAppendBufferToWide(&noWide, &narrow));
}

TEST_F(WideFixture, AppendWideToBufferTakesTheGivenUnitsOrTheWholeText) {
    struct Case {
        const char16_t* text;
        uint32_t count;
        const char* appended;
    };
    // Here the count is in UTF-16 units: 2 takes U+00E9 and 'x', which become three bytes. The
    // 0xDC00 has no first half before it, so the 'a' is dropped along with it.
    const Case cases[] = {
        {u"a\U0001F600", 0, "a\xF0\x9F\x98\x80"},
        {u"\u00e9xyz", 2, "\xC3\xA9x"},
        {u"", 0, ""},
        {u"\U0001F600", 1, ""}, // the count cuts a pair: nothing is appended
        {u"a\xDC00", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appended);
        const uint32_t length = narrow.length;
        EXPECT_EQ(narrow.data, BLAppendWideToBuffer(&narrow, W(c.text), c.count));
        // The string is read up to its zero, so the append must also have written a new
        // terminator.
        EXPECT_EQ(std::string(c.appended), std::string(narrow.data + length));
    }
    EXPECT_EQ(narrow.data, BLAppendWideToBuffer(&narrow, nullptr, 0));
    TextBuffer unallocated = {};
    EXPECT_EQ(nullptr, BLAppendWideToBuffer(&unallocated, W(u"abc"), 0));
}

TEST_F(WideFixture, AppendHexDumpToWideAppendsTheDumpAsUnits) {
    const uint8_t bytes[] = {'A', 'B', 0x00, 0xFF};
    ASSERT_EQ(BLS_OK, BLAppendHexDumpToWide(&wide, bytes, sizeof(bytes), 0x10));
    // The narrow dump serves as the model: each of its characters must have become one unit behind
    // the '>'.
    TextBuffer dump;
    BLTextBufferInit(&dump, 1);
    ASSERT_EQ(BLS_OK, BLHexDump(&dump, bytes, sizeof(bytes), 0x10));
    ASSERT_EQ(1u + dump.length, wide.length);
    EXPECT_EQ(Units(dump.data, dump.data + dump.length),
              Units(wide.data + 1, wide.data + wide.length));
    BLTextBufferFree(&dump);

    // Nothing to dump is a success even with a null pointer. Further down, a failed allocation and
    // an unallocated target are told apart by their statuses.
    EXPECT_EQ(BLS_OK, BLAppendHexDumpToWide(&wide, nullptr, 0, 0));
    BLMemFailOnce(1);
    EXPECT_EQ(BLS_NO_RESOURCE, BLAppendHexDumpToWide(&wide, bytes, sizeof(bytes), 0));
    BLMemFailOnce(0);
    WideTextBuffer unallocated = {};
    EXPECT_EQ(BLS_FAILED, BLAppendHexDumpToWide(&unallocated, bytes, sizeof(bytes), 0));
}

// Each converting append under every allocation failure: reported as null (or a failing status),
// the target unchanged, nothing leaked.
TEST_F(WideFixture, ConvertingAppendsReportEveryAllocationFailure) {
    TextBuffer source;
    // The text and its terminator fit in 64 bytes, so the source is allocated once here, outside
    // the runs whose allocations are counted.
    BLTextBufferInit(&source, 64);
    BLTextBufferAppend(&source, "text \xC3\xA9 more text to make the wide buffer grow", 0);
    // Forty bytes make three dump lines, 243 characters, far more than the target holds.
    const uint8_t bytes[40] = {1, 2, 3};
    struct Step {
        const char* name;
        uint32_t allocations; // the scratch block(s) and the growth of the target
        std::function<bool()> run;
    };
    const Step steps[] = {
        {"utf8", 2, [&] { return BLAppendUtf8ToWide(&wide, source.data, 0) != nullptr; }},
        {"buffer", 2, [&] { return BLAppendBufferToWide(&wide, &source) != nullptr; }},
        {"hexdump", 3,
         [&] { return BLAppendHexDumpToWide(&wide, bytes, sizeof(bytes), 0) == BLS_OK; }},
        {"wide", 2,
         [&] {
             return BLAppendWideToBuffer(&narrow, W(u"wide \u00e9 text that grows it"), 0) !=
                    nullptr;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const uint32_t used = bltest::ForEachAllocationFailure(
            [&] {
                // The texts are copied inside the run, so each attempt is compared with the state
                // it started from.
                const Units wideBefore = UnitsOf(wide.data);
                const std::string narrowBefore = narrow.data;
                if (step.run()) {
                    return true;
                }
                // A step writes to one of the two buffers, but both are compared, since the other
                // must not change either.
                EXPECT_EQ(wideBefore, UnitsOf(wide.data));
                EXPECT_EQ(narrowBefore, narrow.data);
                return false;
            },
            [&] {
                // Back to the fixture's small buffers, so that every step has to grow them.
                TearDown();
                SetUp();
            });
        // An allocation more or less in a converting append shows up here, so the row has to
        // change along with the code.
        EXPECT_EQ(step.allocations, used);
    }
    // Freed only now because two of the steps read it by reference.
    BLTextBufferFree(&source);
}

} // namespace
