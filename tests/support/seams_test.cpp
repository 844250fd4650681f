// The call-table helper on a table of its own: what it restores, in which order, what fakes
// see as the real calls, and which call a FailingCall makes fail.
#include "tests/support/seams.h"

#include <gtest/gtest.h>

namespace {

// Runs Seams and FailingCall against g_calls, a two-entry table whose real entries double and
// negate a number. The tests change entries through Override, Replace or Arm, then compare what
// g_calls answers with what the two Original functions report. They share this one table, so each
// test relies on the Seams objects of the one before it having put Twice and Negate back.
struct Calls {
    int (*twice)(int value);
    int (*negate)(int value);
};

int Twice(int value) {
    return 2 * value;
}
int Negate(int value) {
    return -value;
}
int Zero(int) {
    return 0;
}
int Seven(int) {
    return 7;
}

Calls g_calls = {Twice, Negate};
Calls* TestOs() {
    return &g_calls;
}

TEST(Seams, EveryOverriddenTableComesBackWhenTheObjectGoes) {
    {
        bltest::Seams seams;
        seams.Override(TestOs(), &Calls::twice, Zero);
        seams.Override(TestOs(), &Calls::twice, Seven); // the first saved table stays
        seams.Override(TestOs(), &Calls::negate, Zero);
        EXPECT_EQ(7, g_calls.twice(3));
        EXPECT_EQ(0, g_calls.negate(3));
        EXPECT_EQ(6, bltest::Original(TestOs()).twice(3)) << "fakes reach the real calls";
        EXPECT_EQ(6, seams.Original(TestOs()).twice(3));
    }
    EXPECT_EQ(Twice, g_calls.twice);
    EXPECT_EQ(Negate, g_calls.negate);
}

TEST(Seams, NestedObjectsRestoreInTurnAndRestoreCanComeEarly) {
    bltest::Seams outer;
    outer.Replace(TestOs(), Calls{Zero, Zero});
    {
        bltest::Seams inner;
        inner.Override(TestOs(), &Calls::negate, Seven);
        EXPECT_EQ(Zero, inner.Original(TestOs()).negate) << "the table as this object found it";
        EXPECT_EQ(Negate, bltest::Original(TestOs()).negate) << "the real call";
        // Restore pops only what inner saved itself, so outer's Zero comes back here and not the
        // real Negate.
        inner.Restore();
        EXPECT_EQ(Zero, g_calls.negate);
        inner.Override(TestOs(), &Calls::negate, Seven); // usable again after Restore
    }
    EXPECT_EQ(Zero, g_calls.negate);
    outer.Restore();
    EXPECT_EQ(Negate, g_calls.negate);
}

TEST(Seams, FailingCallFailsOnlyTheChosenCallAndCountsThemAll) {
    using FailingTwice = bltest::FailingCall<TestOs, &Calls::twice>;
    bltest::Seams seams;
    // Arm sets the count back to 0 for each round. The counter goes up before it is compared, so
    // nth 0 matches no call, and nth 3 gives 2, 4, -1, 8.
    for (int nth : {0, 1, 3}) {
        FailingTwice::Arm(seams, nth, -1);
        for (int call = 1; call <= 4; ++call) {
            EXPECT_EQ(call == nth ? -1 : 2 * call, g_calls.twice(call)) << nth << " " << call;
        }
        EXPECT_EQ(4, FailingTwice::Calls());
    }
    EXPECT_EQ(Negate, g_calls.negate) << "other entries are left alone";
}

TEST(SeamsDeathTest, AnOuterObjectCannotOverrideUnderAnInnerOne) {
    // The block runs in a child process, so its abort leaves this process's table and count of
    // live objects alone.
    EXPECT_DEATH(
        {
            bltest::Seams outer;
            bltest::Seams inner;
            outer.Override(TestOs(), &Calls::twice, Zero);
        },
        "innermost");
}

} // namespace
