// Times as text: the layout through a stand-in local-time source, and the runtime's own local
// time with the zone set through TZ, which both runtimes read.
#include "brenlib/convert/blconvert.h"
#include "brenlib/convert/convert_os.h"
#include "tests/support/seams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Checks how a count of seconds since 1970 becomes text such as Wed Jan 02 02:03:55 1980. One
// group of tests replaces the local-time call with a function that returns preset fields, so
// layout, cutting and rejected fields can be tried without a real zone. The other group sets a
// zone and converts real moments through the runtime. TZ belongs to the whole process, so each of
// those tests sets the zone it needs before converting.
void SetZone(const char* zone) {
#ifdef _WIN32
    const std::string setting = std::string("TZ=") + zone;
    ASSERT_EQ(0, _putenv(setting.c_str()));
    _tzset();
#else
    ASSERT_EQ(0, setenv("TZ", zone, 1));
    tzset();
#endif
}

std::string TimeText(int64_t seconds, uint32_t capacity = 64, BLStatus expected = BLS_OK) {
    // One byte beyond the stated capacity keeps its # and reveals an overrun, also when the
    // capacity is 0.
    std::vector<char> out(capacity + 1, '#');
    EXPECT_EQ(expected, BLTimeToText(&seconds, out.data(), capacity)) << seconds;
    EXPECT_EQ('#', out[capacity]) << "nothing past the capacity";
    return expected == BLS_OK ? std::string(out.data()) : std::string("(failed)");
}

// Answers fixed fields, whatever the moment.
BLCivilTime g_fields;
int32_t g_answer = 1;

int32_t FixedLocalTime(int64_t, BLCivilTime* local) {
    *local = g_fields;
    return g_answer;
}

class StandInZone : public ::testing::Test {
protected:
    void SetUp() override {
        seams_.Override(BLConvertOs(), &BLConvertOsCalls::localTime, FixedLocalTime);
        // Year, month from 0, day, hour, minute, second, weekday with Sunday as 0. Both globals
        // are set again before each test because the tests change them.
        g_fields = {1980, 0, 2, 2, 3, 55, 3};
        g_answer = 1;
    }
    bltest::Seams seams_;
};

TEST_F(StandInZone, LaysOutTheCtimeFieldsWithLeadingZeros) {
    EXPECT_EQ("Wed Jan 02 02:03:55 1980", TimeText(1));
    // Second 60 is accepted as a leap second, and the weekday is printed as given, without a check
    // against the date.
    g_fields = {3000, 11, 31, 23, 59, 60, 6};
    EXPECT_EQ("Sat Dec 31 23:59:60 3000", TimeText(1));
    g_fields = {1970, 8, 9, 0, 0, 0, 0};
    EXPECT_EQ("Sun Sep 09 00:00:00 1970", TimeText(1));
}

// The full text is 24 characters and a terminator. A smaller capacity still succeeds, cutting the
// text so that the terminator fits: 24 keeps 23 characters. Only 0 fails.
TEST_F(StandInZone, CutsTheTextToTheCapacity) {
    EXPECT_EQ("Wed Jan 02 02:03:55 1980", TimeText(1, 25)); // exact
    EXPECT_EQ("Wed Jan 02 02:03:55 198", TimeText(1, 24));  // one short
    EXPECT_EQ("W", TimeText(1, 2));
    EXPECT_EQ("", TimeText(1, 1));
    TimeText(1, 0, BLS_FAILED);
}

TEST_F(StandInZone, FailsWhenTheRuntimeCannotConvert) {
    g_answer = 0;
    TimeText(1, 64, BLS_FAILED);
    g_answer = 1;
    // Fields the layout cannot show: dates outside 1970 to 3000 and nonsense from the source.
    const BLCivilTime bad[] = {
        {1969, 11, 31, 23, 0, 0, 3}, {3001, 0, 1, 0, 0, 0, 1},  {1980, 12, 1, 0, 0, 0, 0},
        {1980, 0, 1, 0, 0, 0, 7},    {1980, 0, 0, 0, 0, 0, 0},  {1980, 0, 1, 24, 0, 0, 0},
        {1980, 0, 1, 0, -1, 0, 0},   {1980, 0, 1, 0, 0, 61, 0},
    };
    for (const BLCivilTime& fields : bad) {
        g_fields = fields;
        TimeText(1, 64, BLS_FAILED);
    }
    int64_t time = 1;
    char out[8];
    EXPECT_EQ(BLS_FAILED, BLTimeToText(nullptr, out, sizeof out));
    EXPECT_EQ(BLS_FAILED, BLTimeToText(&time, nullptr, sizeof out));
}

// The range starts at 0 and ends with the last second of 3000; one second beyond either end fails.
TEST(RuntimeZone, UniversalTimeOverTheWholeRange) {
    SetZone("UTC0");
    EXPECT_EQ("Thu Jan 01 00:00:00 1970", TimeText(0));
    EXPECT_EQ("Wed Jan 02 02:03:55 1980", TimeText(315626635));
    EXPECT_EQ("Tue Feb 29 00:00:00 2000", TimeText(951782400));
    EXPECT_EQ("Wed Dec 31 23:59:59 3000", TimeText(32535215999));
    // Outside the range the Windows runtime converts, both targets fail alike.
    TimeText(-1, 64, BLS_FAILED);
    TimeText(32535216000, 64, BLS_FAILED);
    TimeText(INT64_MIN, 64, BLS_FAILED);
    TimeText(INT64_MAX, 64, BLS_FAILED);
}

// The first two moments are noon in universal time, shown as 8 in summer and 7 in winter. The year
// check applies to local time, so 18000, five hours after the epoch, is the first moment that
// converts.
TEST(RuntimeZone, WesternZoneWithSummerTime) {
    SetZone("EST5EDT");
    EXPECT_EQ("Thu Jul 01 08:00:00 2021", TimeText(1625140800));
    EXPECT_EQ("Fri Jan 15 07:00:00 2021", TimeText(1610712000));
    EXPECT_EQ("Thu Jan 01 00:00:00 1970", TimeText(18000));
    TimeText(0, 64, BLS_FAILED); // 1969 in this zone
}

TEST(RuntimeZone, EasternZoneAtTheEndOfTheRange) {
    // A negative offset in TZ means east of Greenwich, here nine hours ahead.
    SetZone("JST-9");
    EXPECT_EQ("Thu Jan 01 09:00:00 1970", TimeText(0));
    EXPECT_EQ("Wed Dec 31 23:59:59 3000", TimeText(32535215999 - 9 * 3600));
    TimeText(32535215999, 64, BLS_FAILED); // 3001 in this zone
}

TEST(RuntimeZone, TimeValuesAsTextAndUtf16) {
    SetZone("UTC0");
    const int64_t time = 315626635;
    char out[65];
    memset(out, '#', sizeof out);
    uint32_t size = 64;
    ASSERT_EQ(BLS_OK, BLValueToText(&time, 0, out, &size, BLT_TIME | BLF_HEX));
    EXPECT_STREQ("Wed Jan 02 02:03:55 1980", out);
    EXPECT_EQ(25u, size);
    // A time value asks for 64 bytes although the text then uses only 25.
    size = 63;
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLValueToText(&time, 0, out, &size, BLT_TIME));
    EXPECT_EQ(64u, size);
    const int64_t late = 32535216000;
    size = 64;
    EXPECT_EQ(BLS_FAILED, BLValueToText(&late, 0, out, &size, BLT_TIME));

    const std::string expected = "Wed Jan 02 02:03:55 1980";
    const std::vector<BLWChar> wideExpected(expected.c_str(), expected.c_str() + 25);
    size = 0;
    EXPECT_EQ(BLS_OK, BLTimeToWide(&time, nullptr, &size));
    EXPECT_EQ(50u, size);
    // The 25 units take 50 bytes; 48 holds one unit too few and yields BLS_FAILED, not the status
    // for a short buffer, though size still answers 50.
    for (uint32_t capacity : {60u, 50u, 48u}) {
        std::vector<BLWChar> wide(30, 0x2323);
        size = capacity;
        EXPECT_EQ(capacity >= 50 ? BLS_OK : BLS_FAILED, BLTimeToWide(&time, wide.data(), &size));
        EXPECT_EQ(50u, size);
        if (capacity >= 50) {
            EXPECT_EQ(wideExpected, std::vector<BLWChar>(wide.begin(), wide.begin() + 25));
            EXPECT_EQ(0x2323, wide[25]);
        }
    }
    size = 60;
    BLWChar wide[30];
    EXPECT_EQ(BLS_FAILED, BLTimeToWide(&late, wide, &size));
    EXPECT_EQ(BLS_FAILED, BLTimeToWide(&time, wide, nullptr));
    EXPECT_EQ(BLS_FAILED, BLTimeToWide(nullptr, wide, &size));
}

} // namespace
