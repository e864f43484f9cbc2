#include <gtest/gtest.h>

#include "platform/platform.h"

// Callers scale random15 by 32767: the whole range must be reachable and
// nothing outside it; a seed repeats its sequence.
TEST(Platform, Random15RangeAndRepeatability) {
    seed_random15(12345);
    int lo = Random15Max, hi = 0;
    int first[8];
    for (int i = 0; i < 200000; i++) {
        int v = random15();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, Random15Max);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        if (i < 8) first[i] = v;
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, Random15Max);
    seed_random15(12345);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(random15(), first[i]);
}

TEST(Platform, ClockAdvancesAcrossSleep) {
    int32_t before = tick_count_cs();
    uint32_t ms = tick_count_ms();
    sleep_ms(30);
    EXPECT_GE(tick_count_ms() - ms, 25u);
    EXPECT_GE(tick_count_cs() - before, 2);
}
