// The network helpers' portable pieces: the octet rewrite, the all-ones spellings, the domain
// part, the sized copy-out, the IPv6 range tests and the counted arrays.
#include "brenlib/core/services.h"
#include "brenlib/net/blnet.h"
#include "brenlib/net/net_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The rewrite works in place and only shortens the text up to its NUL, while the string keeps its
// old size. Returning through c_str() builds a new string that ends at the new NUL: "0x" becomes
// empty here, although the copy still holds two characters.
std::string Rewritten(const char* text) {
    std::string copy = text;
    blnet::RewriteOctets(copy.data());
    return copy.c_str();
}

TEST(NetRewriteOctets, DropsLeadingZerosAndLowerCaseX) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // A zero at an octet's start goes only when something other than a dot or the end follows, so
    // "00.000.0.0000" keeps the last zero of each octet. In "0x" the zero goes because the x
    // follows it, then the x goes as well, which leaves nothing.
    const Case cases[] = {
        {"192.168.001.010", "192.168.1.10"},
        {"010.000.001.002", "10.0.1.2"},
        {"0.0.0.0", "0.0.0.0"},
        {"00.000.0.0000", "0.0.0.0"},
        {"008.1.1.1", "8.1.1.1"},         // would be a bad octal digit
        {"100.200.10.0", "100.200.10.0"}, // inner and trailing zeros stay
        {"0x10.0.0.1", "10.0.0.1"},       // "x" goes, so hexadecimal is read as decimal
        {"0x1A.0.0.1", "1A.0.0.1"},
        {"1x2.3.4.5", "12.3.4.5"},   // wherever it stands
        {"0X1A.0.0.1", "X1A.0.0.1"}, // upper-case X stays and ends the octet start
        {"0XFF.0XFF", "XFF.XFF"},
        {"x0.1", "0.1"}, // a dropped x keeps the octet start
        {"0x", ""},
        {"0", "0"},
        {"00", "0"},
        {"..0.", "..0."},
        {"", ""},
        {"a0b", "a0b"},
        {"1.02.003.0004", "1.2.3.4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Rewritten(c.text)) << c.text;
    }
}

TEST(NetAllOnesSpelling, AcceptsBothSpellingsInAnyCase) {
    struct Case {
        const char* text;
        bool expected;
    };
    // The whole text must match, so one character too many, one too few or a trailing space is
    // refused. "4294967295" is the same address as a single number, yet it is not one of the
    // accepted spellings.
    const Case cases[] = {
        {"255.255.255.255", true},     {"0xff.0xff.0xff.0xff", true},
        {"0XFF.0XFF.0XFF.0XFF", true}, {"0xFf.0XfF.0xff.0XFF", true},
        {"255.255.255.2550", false},   {"255.255.255.25", false},
        {"0xff.0xff.0xff.0xf", false}, {"255.255.255.255 ", false},
        {"4294967295", false},         {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, blnet::IsAllOnesSpelling(c.text)) << c.text;
    }
}

TEST(NetDomainOf, IsEverythingAfterTheFirstDot) {
    EXPECT_STREQ("example.org", blnet::DomainOf("host.example.org"));
    // EXPECT_STREQ tells an empty string from a null pointer, so this also pins that a name
    // without a dot answers "" and not null.
    EXPECT_STREQ("", blnet::DomainOf("host"));
    EXPECT_STREQ("", blnet::DomainOf("host."));
    EXPECT_STREQ("host", blnet::DomainOf(".host"));
    EXPECT_STREQ("", blnet::DomainOf(nullptr));
}

TEST(NetPutText, RoomyExactOneShortAndMeasuring) {
    struct Case {
        uint32_t capacity;
        BLStatus status;
    };
    // "a.b.c" takes five characters and a NUL, so 6 is the exact fit and 5 is one short.
    const Case cases[] = {
        {64, BLS_OK}, {6, BLS_OK}, {5, BLS_BUFFER_TOO_SMALL}, {0, BLS_BUFFER_TOO_SMALL}};
    for (const Case& c : cases) {
        char buffer[64];
        // The filler shows which bytes were touched: after a fit the NUL stands at index 5 and
        // index 6 must still be '#'.
        memset(buffer, '#', sizeof buffer);
        uint32_t size = c.capacity;
        EXPECT_EQ(c.status, blnet::PutText("a.b.c", buffer, &size)) << c.capacity;
        // The size goes in as the capacity and comes out as the bytes needed, on failure too, so a
        // caller can allocate and call again.
        EXPECT_EQ(6u, size);
        if (c.status == BLS_OK) {
            EXPECT_STREQ("a.b.c", buffer);
            EXPECT_EQ('#', buffer[6]);
        } else {
            EXPECT_EQ('#', buffer[0]) << "nothing is written when it does not fit";
        }
    }
    uint32_t size = 0;
    EXPECT_EQ(BLS_OK, blnet::PutText("", nullptr, &size));
    EXPECT_EQ(1u, size);
}

TEST(NetIPv6Ranges, TestTheTopTenBits) {
    struct Case {
        uint8_t first;
        uint8_t second;
        uint16_t linkLocal;
        uint16_t siteLocal;
        blnet::IPv6Group group;
    };
    using G = blnet::IPv6Group;
    // With a first byte of 0xFE, the top two bits of the second decide: binary 10 (0x80 to 0xBF)
    // is link-local and 11 (0xC0 to 0xFF) is site-local. 0x7F is the last value below both ranges,
    // and the 0xFF and 0xFD rows show that the first byte must match whole.
    const Case cases[] = {
        {0xFE, 0x80, 1, 0, G::LinkLocal}, {0xFE, 0xBF, 1, 0, G::LinkLocal},
        {0xFE, 0xC0, 0, 1, G::SiteLocal}, {0xFE, 0xFF, 0, 1, G::SiteLocal},
        {0xFE, 0x7F, 0, 0, G::Global},    {0xFE, 0x00, 0, 0, G::Global},
        {0xFF, 0x80, 0, 0, G::Global},    {0xFD, 0x00, 0, 0, G::Global},
        {0x20, 0x01, 0, 0, G::Global},    {0x00, 0x00, 0, 0, G::Global},
    };
    for (const Case& c : cases) {
        uint8_t address[16] = {c.first, c.second};
        address[15] = 1;
        EXPECT_EQ(c.linkLocal, BLNetIsIPv6LinkLocal(address))
            << int(c.first) << " " << int(c.second);
        EXPECT_EQ(c.siteLocal, BLNetIsIPv6SiteLocal(address))
            << int(c.first) << " " << int(c.second);
        // Global is the answer when neither range holds, so even ::1, the last row, falls there.
        EXPECT_EQ(c.group, blnet::GroupOf(address));
    }
    EXPECT_EQ(0, BLNetIsIPv6LinkLocal(nullptr));
    EXPECT_EQ(0, BLNetIsIPv6SiteLocal(nullptr));
}

TEST(NetIPv6Ranges, NeedNoStart) {
    BLNetStop();
    const uint8_t linkLocal[16] = {0xFE, 0x80};
    EXPECT_EQ(1, BLNetIsIPv6LinkLocal(linkLocal));
}

// Appends n elements; answers the indexes written, -1 for one only counted.
std::vector<int> AppendMany(blnet::CountedArray* array, int n) {
    std::vector<int> written;
    for (int i = 0; i < n; ++i) {
        uint32_t index = 0;
        // The index counts only when the claim succeeds; a refused claim is recorded as -1
        // whatever the index holds.
        written.push_back(blnet::ClaimSlot(array, &index) ? static_cast<int>(index) : -1);
    }
    return written;
}

TEST(NetCountedArray, CountsEveryAppendAndWritesOnlyWhatFits) {
    struct Case {
        uint32_t capacity;
        bool hasArray;
        std::vector<int> written;
        BLStatus status;
    };
    // With room for 2, the third append is refused but still counted, and 3 over 2 gives the
    // error. Without an array the caller is only measuring, so the status is OK whatever the
    // capacity.
    const Case cases[] = {
        {5, true, {0, 1, 2}, BLS_OK},
        {3, true, {0, 1, 2}, BLS_OK},
        {2, true, {0, 1, -1}, BLS_BUFFER_TOO_SMALL},
        {0, true, {-1, -1, -1}, BLS_BUFFER_TOO_SMALL},
        {0, false, {-1, -1, -1}, BLS_OK},
        {9, false, {-1, -1, -1}, BLS_OK},
    };
    for (const Case& c : cases) {
        blnet::CountedArray array = {c.capacity, 0, c.hasArray, false};
        EXPECT_EQ(c.written, AppendMany(&array, 3)) << c.capacity;
        EXPECT_EQ(3u, array.number);
        EXPECT_EQ(c.status, blnet::ArrayStatus(array)) << c.capacity;
    }
}

TEST(NetCountedArray, CountedElementsTakeTheirRoom) {
    blnet::CountedArray exact = {3, 0, true, false};
    // Three counted elements use up the capacity of 3 and still pass; the append after them makes
    // the count 4, which no longer fits.
    blnet::CountWithoutWriting(&exact, 3);
    EXPECT_EQ(BLS_OK, blnet::ArrayStatus(exact));
    EXPECT_EQ((std::vector<int>{-1}), AppendMany(&exact, 1)) << "later appends find no room";
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, blnet::ArrayStatus(exact));

    blnet::CountedArray over = {3, 0, true, false};
    blnet::CountWithoutWriting(&over, 4);
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, blnet::ArrayStatus(over));

    // With no array, a count of 4 over a capacity of 0 is a measurement and no error.
    blnet::CountedArray counting = {0, 0, false, false};
    blnet::CountWithoutWriting(&counting, 4);
    EXPECT_EQ(4u, counting.number);
    EXPECT_EQ(BLS_OK, blnet::ArrayStatus(counting));
}

TEST(NetService, RepeatedStartKeepsTheFirstResultAndStopClearsTheMark) {
    // Needs the service to be stopped on entry, so a test that starts it has to stop it again.
    EXPECT_FALSE(blnet::Started());
    EXPECT_EQ(1, BLNetStart());
    EXPECT_EQ(1, BLNetStart());
    EXPECT_TRUE(blnet::Started());
    // Starts are not counted: one stop undoes both.
    BLNetStop();
    EXPECT_FALSE(blnet::Started());
}

} // namespace
