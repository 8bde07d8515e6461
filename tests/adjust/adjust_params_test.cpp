/*
 * Checks that a new CAdjustParams is all zero and that Load fills in four fixed targets and the
 * time-out.
 */
#include "adjust/adjust_params.h"

#include <gtest/gtest.h>

namespace {

TEST(AdjustParams, ConstructedWithZeros) {
    CAdjustParams params;
    EXPECT_EQ(params.GetTarget1(), 0);
    EXPECT_EQ(params.GetTarget2(), 0);
    EXPECT_EQ(params.GetTarget3(), 0);
    EXPECT_EQ(params.GetTarget4(), 0);
    EXPECT_EQ(params.m_nReadyTimeout, 0);
}

TEST(AdjustParams, LoadSetsTheCompiledInValuesAndIsIdempotent) {
    CAdjustParams params;
    // The second round calls Load on an object already filled, so values that added up would show.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(params.Load(), TRUE);
        EXPECT_EQ(params.GetTarget1(), 1230);
        EXPECT_EQ(params.GetTarget2(), 922);
        EXPECT_EQ(params.GetTarget3(), 1254);
        EXPECT_EQ(params.GetTarget4(), 1338);
        EXPECT_EQ(params.m_nReadyTimeout, 20);
    }
}

}  // namespace
