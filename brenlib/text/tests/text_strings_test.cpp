// Narrow string utilities and the wide-string family.
#include "brenlib/text/tests/text_test_support.h"

#include <cstring>
#include <functional>
#include <string>

using texttest::Units;
using texttest::UnitsOf;
using texttest::W;

namespace {

// Runs the narrow-string helpers and the BLWcs functions against fixed expectations, chiefly in
// tables where a row gives the input and the exact result. Functions that change their text get a
// writable copy, and bounded wide calls get a WideDest, whose guard units reveal a write past the
// stated capacity. Wide literals are char16_t and pass through W, while UnitsOf turns a terminated
// result back into a vector that can be compared. The tests share no state, so they can run in any
// order.
TEST(TextStrDup, CopiesAndReportsTheSize) {
    struct Case {
        const char* text;
        uint32_t size;
    };
    for (const Case& c : {Case{"abc", 4}, Case{"", 1}}) {
        // 99 matches neither expected size, so a call that leaves size unwritten fails below. The
        // size counts the terminator: "abc" gives 4 and "" gives 1.
        uint32_t size = 99;
        char* copy = BLStrDupLen(c.text, &size);
        ASSERT_NE(nullptr, copy);
        // The address must differ even for the empty string: the result is a separate block, which
        // the caller releases with BLMemFree.
        EXPECT_NE(c.text, copy);
        EXPECT_STREQ(c.text, copy);
        EXPECT_EQ(c.size, size);
        BLMemFree(copy);
        copy = BLStrDup(c.text);
        EXPECT_STREQ(c.text, copy);
        BLMemFree(copy);
    }
    // A null text yields null and also sets the size to 0, so no stale length is left behind.
    uint32_t size = 99;
    EXPECT_EQ(nullptr, BLStrDupLen(nullptr, &size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(nullptr, BLStrDup(nullptr));
}

TEST(TextStrFind, FindsTheFirstOccurrence) {
    struct Case {
        const char* haystack;
        const char* needle;
        int offset; // -1: not found
    };
    // An empty needle matches at offset 0, even in an empty haystack. For "aaab" and "aab" the
    // attempt at 0 fails on the third letter, and the search must resume at 1, not after the
    // letters already matched.
    const Case cases[] = {
        {"hello", "ll", 2}, {"hello", "lo", 3}, {"hello", "hello", 0},   {"hello", "", 0},
        {"", "", 0},        {"aaab", "aab", 1}, {"hello", "hello!", -1}, {"hello", "L", -1},
        {"", "a", -1},      {"abab", "ab", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.haystack << " / " << c.needle);
        const char* found = BLStrFind(c.haystack, c.needle);
        // Compares addresses, not text: the result must point into the caller's haystack, for
        // "hello" and "lo" at haystack + 3.
        EXPECT_EQ(c.offset < 0 ? nullptr : c.haystack + c.offset, found);
    }
    EXPECT_EQ(nullptr, BLStrFind(nullptr, "a"));
    EXPECT_EQ(nullptr, BLStrFind("a", nullptr));
}

TEST(TextTrim, CutsTabsLineEndsAndSpaces) {
    struct Case {
        const char* text;
        // Number of leading blanks, which is how far the returned pointer lies behind the start of
        // the text.
        size_t leftOffset;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {" \t\r\nabc \n", 4, "abc \n", " \t\r\nabc"},
        {"abc", 0, "abc", "abc"},
        {"a b", 0, "a b", "a b"},
        {"   ", 3, "", ""},
        {"", 0, "", ""},
        {"\vx\f", 0, "\vx\f", "\vx\f"}, // only TAB, LF, CR and space are blanks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        std::string left = c.text;
        const char* start = BLTrimLeft(left.data());
        EXPECT_EQ(left.data() + c.leftOffset, start);
        EXPECT_STREQ(c.left, start);
        // The skipped blanks must have been overwritten with NULs: for " \t\r\nabc \n" the first
        // four bytes are zero afterwards. Hence the separate copy for the right trim.
        EXPECT_EQ(std::string(c.leftOffset, '\0'), left.substr(0, c.leftOffset));
        std::string right = c.text;
        // The right trim shortens the text in place and returns the pointer it was given; a text
        // of blanks alone becomes empty.
        EXPECT_EQ(right.data(), BLTrimRight(right.data()));
        EXPECT_STREQ(c.right, right.c_str());
    }
    EXPECT_EQ(nullptr, BLTrimLeft(nullptr));
    EXPECT_EQ(nullptr, BLTrimRight(nullptr));
}

TEST(TextStrNICmp, FoldsOnlyAsciiLettersAndStopsAtTheFirstDifference) {
    struct Case {
        const char* a;
        const char* b;
        uint32_t n;
        // The difference between the first two folded bytes that differ, not just its sign. "abc"
        // against "ab" compares 'c' with the terminator and gives 99.
        int32_t result;
    };
    // '[' and '{' differ only in bit 0x20, as do 0xC4 and 0xE4. Folding by that bit without a
    // check for letters would make both rows compare equal instead of giving -32.
    const Case cases[] = {
        {"ABC", "abc", 3, 0},
        {"abc", "abd", 3, 'c' - 'd'},
        {"abc", "abd", 2, 0},
        {"abc", "ab", 3, 'c'},
        {"ab", "abc", 3, -'c'},
        {"ab", "ab", 10, 0}, // stops at the end of the first string
        {"a", "b", 0, 0},
        {"Z", "z", 1, 0},
        {"[", "{", 1, '[' - '{'},         // "[" is no letter: not folded
        {"\xC4", "\xE4", 1, 0xC4 - 0xE4}, // nor are bytes above 0x7F
        {"xA", "Xb", 2, 'a' - 'b'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b << " / " << c.n);
        EXPECT_EQ(c.result, BLStrNICmp(c.a, c.b, c.n));
    }
}

// ---- Wide strings ----

// A destination whose units from `count` on must stay untouched.
struct WideDest {
    // Non-zero, so a guard unit can't pass for a terminator, and different from the units these
    // tests write.
    static constexpr BLWChar kGuard = 0x5A5A;
    // The `count` units under test, followed by four guard units.
    Units units;
    size_t count;
    WideDest(const char16_t* initial, size_t capacity)
        : units(capacity + 4, kGuard), count(capacity) {
        // The initial text fills the area, terminator included, up to the capacity.
        for (size_t i = 0; i < capacity; ++i) {
            // The unit is stored before the test for zero, so the terminator is copied too. A text
            // as long as the capacity gets none: u"abcd" with capacity 3 leaves a, b, c, which is
            // how the "unterminated" rows arise.
            units[i] = initial[i];
            if (initial[i] == 0) {
                break;
            }
        }
    }
    BLWChar* data() { return units.data(); }
    // Looks only at the units behind the capacity; what happened inside it is for the test to
    // compare.
    bool GuardIntact() const {
        for (size_t i = count; i < units.size(); ++i) {
            if (units[i] != kGuard) {
                return false;
            }
        }
        return true;
    }
};

TEST(TextWcs, UnboundedCopiesAndAppends) {
    EXPECT_EQ(0u, BLWcsLen(W(u"")));
    // The length counts UTF-16 units, not characters: U+1F600 takes a surrogate pair, so the text
    // has 1 + 2 units.
    EXPECT_EQ(3u, BLWcsLen(W(u"a\U0001F600")));
    // One buffer serves the whole test and each call builds on the text the last one left, so the
    // order matters. The longest text, "abcdefg", takes 8 of the 12 units.
    WideDest dest(u"ab", 12);
    EXPECT_EQ(dest.data(), BLWcsCat(dest.data(), W(u"cd")));
    EXPECT_EQ(UnitsOf(W(u"abcd")), UnitsOf(dest.data()));
    // The count limits what is taken from the source, and a terminator follows it: 2 takes "ef"
    // from "efgh". A count of 5 with "g" stops at the end of the source.
    EXPECT_EQ(dest.data(), BLWcsNCat(dest.data(), W(u"efgh"), 2));
    EXPECT_EQ(UnitsOf(W(u"abcdef")), UnitsOf(dest.data()));
    EXPECT_EQ(dest.data(), BLWcsNCat(dest.data(), W(u"g"), 5));
    EXPECT_EQ(UnitsOf(W(u"abcdefg")), UnitsOf(dest.data()));
    EXPECT_EQ(dest.data(), BLWcsCpy(dest.data(), W(u"xy")));
    // The copy writes the text and one terminator and no more, so the 'd' of the earlier "abcdefg"
    // is still at index 3.
    EXPECT_EQ((Units{'x', 'y', 0, 'd'}), Units(dest.units.begin(), dest.units.begin() + 4));
    EXPECT_TRUE(dest.GuardIntact());
}

TEST(TextWcs, NCpyPadsWithZerosAndLeavesLongSourcesUnterminated) {
    // Only the first unit starts as zero and the other four hold the guard value, so the zeros
    // expected at indexes 2 to 4 must come from the padding.
    WideDest padded(u"", 5);
    BLWcsNCpy(padded.data(), W(u"ab"), 5);
    EXPECT_EQ((Units{'a', 'b', 0, 0, 0}), Units(padded.units.begin(), padded.units.begin() + 5));
    EXPECT_TRUE(padded.GuardIntact());
    WideDest cut(u"", 2);
    BLWcsNCpy(cut.data(), W(u"abcd"), 2);
    // Compared by position, because UnitsOf would read on past the two copied units in search of a
    // terminator.
    EXPECT_EQ((Units{'a', 'b'}), Units(cut.units.begin(), cut.units.begin() + 2));
    EXPECT_TRUE(cut.GuardIntact());
}

// The bounded members, each row a destination with a capacity: the text it holds afterwards
// (empty where the runtime function reports an error), and nothing written past the capacity.
TEST(TextWcs, BoundedMembersStayWithinTheirCapacity) {
    using Call = std::function<BLWChar*(BLWChar*, size_t)>;
    // Each of these helpers binds the source or count of a row and leaves a call taking only
    // destination and capacity, so that one loop can run the different functions.
    auto cpyS = [](const char16_t* src) {
        return Call([src](BLWChar* d, size_t n) { return BLWcsCpyS(d, n, W(src)); });
    };
    auto catS = [](const char16_t* src) {
        return Call([src](BLWChar* d, size_t n) { return BLWcsCatS(d, n, W(src)); });
    };
    auto nCatS = [](const char16_t* src, size_t count) {
        return Call([src, count](BLWChar* d, size_t n) { return BLWcsNCatS(d, n, W(src), count); });
    };
    auto nCpyS = [](const char16_t* src, size_t count) {
        return Call([src, count](BLWChar* d, size_t n) { return BLWcsNCpyS(d, n, W(src), count); });
    };
    // The count stops at the terminator of the existing text: on "abc", 2 gives "xxc" and 9 gives
    // "xxx".
    auto nSetS = [](size_t count) {
        return Call([count](BLWChar* d, size_t n) { return BLWcsNSetS(d, n, 'x', count); });
    };
    auto setS = Call([](BLWChar* d, size_t n) { return BLWcsSetS(d, n, 'x'); });
    struct Case {
        const char* name;
        const char16_t* initial;
        size_t capacity;
        Call call;
        const char16_t* result;
    };
    // The capacity includes the terminator: "abc" fits in 4 but not in 3. Text that doesn't fit
    // leaves the destination empty, not cut, unless the count is BL_TRUNCATE: "ab" plus "cdef" in
    // 5 then gives "abcd". A destination with no terminator within its capacity also ends up
    // empty, even when nothing is appended.
    const Case cases[] = {
        {"cpy roomy", u"zz", 8, cpyS(u"abc"), u"abc"},
        {"cpy exact", u"zz", 4, cpyS(u"abc"), u"abc"},
        {"cpy one short", u"zz", 3, cpyS(u"abc"), u""},
        {"cpy null source", u"zz", 3,
         Call([](BLWChar* d, size_t n) { return BLWcsCpyS(d, n, nullptr); }), u""},
        {"cat exact", u"ab", 5, catS(u"cd"), u"abcd"},
        {"cat one short", u"ab", 4, catS(u"cd"), u""},
        {"cat unterminated", u"abcd", 3, catS(u""), u""},
        {"ncat part", u"ab", 5, nCatS(u"cdef", 2), u"abcd"},
        {"ncat one short", u"ab", 5, nCatS(u"cdef", 3), u""},
        {"ncat short source", u"ab", 5, nCatS(u"c", 9), u"abc"},
        {"ncat truncate", u"ab", 5, nCatS(u"cdef", BL_TRUNCATE), u"abcd"},
        {"ncat nothing", u"ab", 3, nCatS(u"cdef", 0), u"ab"},
        {"ncpy part", u"zz", 5, nCpyS(u"abcdef", 4), u"abcd"},
        {"ncpy one short", u"zz", 5, nCpyS(u"abcdef", 5), u""},
        {"ncpy truncate", u"zz", 5, nCpyS(u"abcdef", BL_TRUNCATE), u"abcd"},
        {"ncpy nothing", u"zz", 5, nCpyS(u"abcdef", 0), u""},
        {"ncpy null source", u"zz", 5,
         Call([](BLWChar* d, size_t n) { return BLWcsNCpyS(d, n, nullptr, 0); }), u""},
        {"nset part", u"abc", 4, nSetS(2), u"xxc"},
        {"nset beyond", u"abc", 4, nSetS(9), u"xxx"},
        {"nset unterminated", u"abc", 3, nSetS(1), u""},
        {"set", u"abc", 4, setS, u"xxx"},
        {"set unterminated", u"abc", 3, setS, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WideDest dest(c.initial, c.capacity);
        // The destination comes back in the error rows too, so the return value doesn't tell
        // failure from success; only the content does.
        EXPECT_EQ(dest.data(), c.call(dest.data(), c.capacity));
        EXPECT_EQ(UnitsOf(W(c.result)), UnitsOf(dest.data()));
        EXPECT_TRUE(dest.GuardIntact());
    }
    // No capacity at all: nothing is written, and a null destination is survived.
    WideDest none(u"", 0);
    // With a capacity of 0 the guard begins at the first unit, so even a lone terminator written
    // here would show.
    EXPECT_EQ(none.data(), BLWcsCpyS(none.data(), 0, W(u"a")));
    EXPECT_EQ(none.data(), BLWcsNCatS(none.data(), 0, W(u"a"), BL_TRUNCATE));
    EXPECT_TRUE(none.GuardIntact());
    EXPECT_EQ(nullptr, BLWcsCatS(nullptr, 4, W(u"a")));
    EXPECT_EQ(nullptr, BLWcsSetS(nullptr, 4, 'x'));
}

TEST(TextWcs, SearchesAndSpans) {
    const BLWChar* text = W(u"hello, world");
    EXPECT_EQ(text + 2, BLWcsStr(text, W(u"llo")));
    EXPECT_EQ(text, BLWcsStr(text, W(u"")));
    EXPECT_EQ(nullptr, BLWcsStr(text, W(u"worlds")));
    EXPECT_EQ(text + 4, BLWcsChr(text, 'o'));
    EXPECT_EQ(text + 12, BLWcsChr(text, 0)); // the terminator is part of the string
    EXPECT_EQ(nullptr, BLWcsChr(text, 'z'));
    // Length of the leading run without a unit from the set: the comma ends it at 5. An empty set
    // stops nothing, so the run covers the 12 units.
    EXPECT_EQ(5u, BLWcsCSpn(text, W(u",;")));
    EXPECT_EQ(12u, BLWcsCSpn(text, W(u"")));
    // The opposite run, made only of units from the set: "hell" counts 4 and 'o' ends it. An empty
    // set admits nothing.
    EXPECT_EQ(4u, BLWcsSpn(text, W(u"leh")));
    EXPECT_EQ(0u, BLWcsSpn(text, W(u"")));
}

TEST(TextWcs, TokSSplitsAtAnyDelimiterAndSkipsEmptyTokens) {
    std::u16string text = u",a,,bc;d;";
    BLWChar* context = nullptr;
    std::vector<Units> tokens;
    // The first call passes the text; later ones pass null and resume from the context. The
    // leading, doubled and trailing delimiters of ",a,,bc;d;" yield no tokens, which leaves a, bc
    // and d.
    for (BLWChar* token = BLWcsTokS(W(text.data()), W(u",;"), &context); token != nullptr;
         token = BLWcsTokS(nullptr, W(u",;"), &context)) {
        tokens.push_back(UnitsOf(token));
    }
    EXPECT_EQ((std::vector<Units>{{'a'}, {'b', 'c'}, {'d'}}), tokens);
    EXPECT_EQ(nullptr, BLWcsTokS(nullptr, W(u","), &context)); // stays at the end
    // With neither a text nor a saved position there is nothing to resume, so the result is null.
    context = nullptr;
    EXPECT_EQ(nullptr, BLWcsTokS(nullptr, W(u","), &context));
    EXPECT_EQ(nullptr, BLWcsTokS(W(text.data()), nullptr, &context));
    EXPECT_EQ(nullptr, BLWcsTokS(W(text.data()), W(u","), nullptr));
}

TEST(TextWcs, SetReverseAndCompare) {
    std::u16string text = u"abcd";
    // These calls work on the same text in turn. The count of 2 changes "abcd" to "xxcd", and the
    // later count of 10 stops at the terminator.
    EXPECT_EQ(W(text.data()), BLWcsNSet(W(text.data()), 'x', 2));
    EXPECT_EQ(u"xxcd", text);
    BLWcsNSet(W(text.data()), 'y', 10);
    EXPECT_EQ(u"yyyy", text);
    BLWcsSet(W(text.data()), 'z');
    EXPECT_EQ(u"zzzz", text);
    // Covers even, odd, single and empty lengths; in "abc" the middle unit keeps its place.
    for (const auto& [before, after] : {std::pair<std::u16string, std::u16string>{u"abcd", u"dcba"},
                                        {u"abc", u"cba"},
                                        {u"a", u"a"},
                                        {u"", u""}}) {
        std::u16string reversed = before;
        EXPECT_EQ(W(reversed.data()), BLWcsRev(W(reversed.data())));
        EXPECT_EQ(after, reversed);
    }
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int32_t result;
    };
    // Unlike BLStrNICmp, only -1, 0 or 1 is returned, and a prefix sorts before the longer text.
    // Read as a signed 16-bit value, 0xFFFF would be -1 and sort before 'a'.
    const Case cases[] = {
        {u"a", u"b", -1},   {u"b", u"a", 1}, {u"abc", u"abc", 0},  {u"ab", u"abc", -1},
        {u"abc", u"ab", 1}, {u"", u"", 0},   {u"\xFFFF", u"a", 1}, // units compare unsigned
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, BLWcsCmp(W(c.a), W(c.b)));
    }
}

} // namespace
