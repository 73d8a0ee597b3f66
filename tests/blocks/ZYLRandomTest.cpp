// Tests of the random engine factory: fresh seeds per engine and the standard seeding.
#include "dsp/blocks/ZYLRandom.h"

#include <gtest/gtest.h>

TEST (ZYLRandom, EnginesFromTwoCallsDiffer)
{
    auto a = ZYLRandom::createEngine();
    auto b = ZYLRandom::createEngine();
    int same = 0;
    for (int i = 0; i < 16; ++i)
        same += a() == b() ? 1 : 0;
    EXPECT_LT (same, 16);
    EXPECT_NE (ZYLRandom::generateSeedData(), ZYLRandom::generateSeedData());
}
