// The denormal guard: writes the control register only when it must, and restores exactly what it
// found.
#include "dsp/vector/vZYL_dazftzSentry.h"

#include <gtest/gtest.h>

namespace
{
/** Puts the thread's control register back whatever a test does. */
struct SavedCsr
{
    unsigned value = wrapper->getCSR();
    ~SavedCsr() { wrapper->setCSR(value); }
};
} // namespace

TEST(vZYL_dazftzSentryTest, SetsBothBitsAndRestores)
{
    SavedCsr saved;
    const unsigned base = saved.value & ~0x8040u;
    wrapper->setCSR(base);
    {
        vZYL_dazftzSentry sentry;
        EXPECT_EQ(wrapper->getCSR(), base | 0x8040u);
    }
    EXPECT_EQ(wrapper->getCSR(), base);
}

TEST(vZYL_dazftzSentryTest, OnlyFtzSetIsRestoredToFtzAlone)
{
    SavedCsr saved;
    const unsigned ftzOnly = (saved.value & ~0x8040u) | 0x8000u;
    wrapper->setCSR(ftzOnly);
    {
        vZYL_dazftzSentry sentry;
        EXPECT_EQ(wrapper->getCSR(), ftzOnly | 0x40u);
    }
    EXPECT_EQ(wrapper->getCSR(), ftzOnly);
}

TEST(vZYL_dazftzSentryTest, BothAlreadySetWritesNothing)
{
    SavedCsr saved;
    const unsigned both = saved.value | 0x8040u;
    wrapper->setCSR(both);
    {
        vZYL_dazftzSentry sentry;
        // Were the guard to write on leaving, it would put back the value it found at construction;
        // change the register inside the scope to see that it does not.
        wrapper->setCSR(both & ~0x40u);
    }
    EXPECT_EQ(wrapper->getCSR(), both & ~0x40u);
}
