// The holder and the control entry points: the load-time choice, switching sets, alignment and lane
// queries and the denormal switch.
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/vZYLControl.h"
#include "platform/cpu/ZYLCPUDetect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using namespace quandrel::simd;

namespace
{
/** Restores the load-time choice after a test that switches sets. */
struct RestoreKernelSet
{
    // The wrapper is one global shared by the tests in this process, so a set left installed would
    // carry over into the next test. As a destructor this also runs when an ASSERT or a skip
    // returns early, which a reset call at the end of the test body would not.
    ~RestoreKernelSet() { vZYL_wrapperReset(); }
};
} // namespace

TEST(ZYLSIMDWrapperTest, LoadTimeChoiceIsTheBestBuiltSet)
{
    ASSERT_NE(wrapper.get(), nullptr);
    EXPECT_NO_THROW(vZYL_vInit());
    // The expected set is worked out from the processor's own level and FMA flag, so the test
    // holds on machines that end up with different sets.
    const auto id = chooseBuiltKernelSet(ZYLCPUDetect::instrset_detect(), ZYLCPUDetect::hasFMA());
    ASSERT_TRUE(id.has_value());
    EXPECT_STREQ(vZYL_kernelSetName(), kernelSetInfo(*id).name);
}

TEST(ZYLSIMDWrapperTest, SSE41QueriesAndClampedLaneCounts)
{
    RestoreKernelSet restore;
    ASSERT_TRUE(vZYL_vSSETestInit(5, false));
    EXPECT_STREQ(vZYL_kernelSetName(), "ZYLSSE41");
    EXPECT_EQ(vZYL_alignment(), 16u);
    EXPECT_EQ(wrapper->getNumParallel(static_cast<const float*>(nullptr)), 4u);
    EXPECT_EQ(wrapper->getNumParallel(static_cast<const double*>(nullptr)), 2u);
    // The free function answers 16 floats and 8 doubles where the installed set answers 4 and 2,
    // so the two queries are not interchangeable. A null pointer will do because its type alone
    // picks the overload.
    EXPECT_EQ(vZYL_getNumParallel(static_cast<const float*>(nullptr)), 16u);
    EXPECT_EQ(vZYL_getNumParallel(static_cast<const double*>(nullptr)), 8u);

    alignas(64) static float buffer[32];
    // The buffer starts on a multiple of 64, so 16 bytes in is a multiple of 16 but not of 32. The
    // refused addresses below lie 4 and 8 bytes in.
    const auto* at16 = reinterpret_cast<const float*>(reinterpret_cast<std::uintptr_t>(buffer) + 16);
    EXPECT_TRUE(vZYL_isAligned(at16));
    EXPECT_TRUE(wrapper->getIsAligned(at16));
    EXPECT_FALSE(vZYL_isAligned(buffer + 1));
    EXPECT_FALSE(wrapper->getIsAligned(buffer + 2));
}

TEST(ZYLSIMDWrapperTest, SixteenByteAddressIsAlignedOnlyForSSE41)
{
    RestoreKernelSet restore;
    if (ZYLCPUDetect::instrset_detect() < 7)
        GTEST_SKIP() << "processor without AVX";
    alignas(64) static double buffer[16];
    const void* at16 = reinterpret_cast<const char*>(buffer) + 16;
    ASSERT_TRUE(vZYL_vSSETestInit(5, false));
    EXPECT_TRUE(vZYL_isAligned(at16));
    // Level 7 without FMA is expected to give plain AVX, as in ChoiceTable, where the same level
    // with FMA gives AVXFMA. The address accepted a moment ago now fails, since 16 % 32 is 16.
    ASSERT_TRUE(vZYL_vSSETestInit(7, false));
    EXPECT_STREQ(vZYL_kernelSetName(), "ZYLAVX");
    EXPECT_EQ(vZYL_alignment(), 32u);
    EXPECT_FALSE(vZYL_isAligned(at16));
    EXPECT_TRUE(vZYL_isAligned(buffer));
    EXPECT_EQ(vZYL_getNumParallel(static_cast<const float*>(nullptr)), 16u);
    EXPECT_EQ(wrapper->getNumParallel(static_cast<const float*>(nullptr)), 8u);
}

TEST(ZYLSIMDWrapperTest, TestInitRefusesLevelsAboveTheProcessor)
{
    RestoreKernelSet restore;
    const int level = ZYLCPUDetect::instrset_detect();
    const ZYLSIMD* before = wrapper.get();
    // A level 9 processor may accept this request, so refusal is checked only below that. Level 10
    // is expected to be refused everywhere and needs no guard. Either way the installed set must
    // stay the same object.
    if (level < 9)
    {
        EXPECT_FALSE(vZYL_vSSETestInit(9, true));
        EXPECT_EQ(wrapper.get(), before);
    }
    EXPECT_FALSE(vZYL_vSSETestInit(10, false));
    EXPECT_EQ(wrapper.get(), before);
}

TEST(ZYLSIMDWrapperTest, LevelBelowFiveLeavesNoSetAndInitReportsIt)
{
    RestoreKernelSet restore;
    // True here means the request was carried out, not that a set exists: the holder is now empty,
    // so nothing may be called through it until a set is installed again.
    ASSERT_TRUE(vZYL_vSSETestInit(4, false));
    EXPECT_EQ(wrapper.get(), nullptr);
    EXPECT_STREQ(vZYL_kernelSetName(), "none");
    // vZYL_vInit installs the set again on a processor that has one.
    EXPECT_NO_THROW(vZYL_vInit());
    EXPECT_NE(wrapper.get(), nullptr);
}

TEST(ZYLSIMDWrapperTest, ProcessorBelowSSE41IsReportedNotFatal)
{
    for (int level = 0; level <= 4; ++level)
    {
        try
        {
            // The level is passed in rather than detected, so the failure path can be tested on a
            // processor that has a kernel set.
            requireKernelSetFor(level);
            ADD_FAILURE() << "level " << level << " accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "vZYL: CPU does not support SSE3");
        }
    }
    EXPECT_NO_THROW(requireKernelSetFor(5));
}

// Every set this machine runs reports its alignment and lanes; an address is aligned when it is a
// multiple of the alignment, null included.
TEST(ZYLSIMDWrapperTest, EveryRunnableSetAnswersItsQueries)
{
    struct Row
    {
        KernelSetId id;
        unsigned alignment, floats, doubles;
    };
    // The columns agree with each other: alignment is floats times 4 and doubles times 8, as in 32
    // = 8 * 4 = 4 * 8.
    const Row rows[] = {{KernelSetId::SSE41, 16, 4, 2},
                        {KernelSetId::AVX, 32, 8, 4},
                        {KernelSetId::AVXFMA, 32, 8, 4},
                        {KernelSetId::AVX2FMA, 32, 8, 4}};
    alignas(64) static float buffer[64];
    // Offsets are in bytes, not elements, hence the trip through an integer.
    const auto at = [](std::uintptr_t bytes)
    { return reinterpret_cast<const float*>(reinterpret_cast<std::uintptr_t>(buffer) + bytes); };
    for (const auto id : runnableKernelSets())
        for (const Row& r : rows)
            if (r.id == id)
            {
                const std::unique_ptr<ZYLSIMD> set(kernelSetInfo(id).create());
                const char* name = kernelSetInfo(id).name;
                EXPECT_EQ(set->getAlignment(), r.alignment) << name;
                EXPECT_EQ(set->getNumParallel(static_cast<const float*>(nullptr)), r.floats) << name;
                EXPECT_EQ(set->getNumParallel(buffer), r.floats) << name;
                EXPECT_EQ(set->getNumParallel(static_cast<const double*>(nullptr)), r.doubles) << name;
                EXPECT_TRUE(set->getIsAligned(static_cast<const float*>(nullptr))) << name;
                EXPECT_TRUE(set->getIsAligned(static_cast<const double*>(nullptr))) << name;
                EXPECT_TRUE(set->getIsAligned(at(r.alignment))) << name;
                // Half the alignment is 8 bytes for SSE41 and 16 for the AVX sets, the nearest
                // miss that a too lenient mask would let through.
                EXPECT_FALSE(set->getIsAligned(at(r.alignment / 2))) << name;
                EXPECT_FALSE(set->getIsAligned(at(4))) << name;
            }
}

TEST(ZYLSIMDWrapperTest, ChoiceTable)
{
    struct Row
    {
        int level;
        bool fma;
        std::optional<KernelSetId> expected;
    };
    // Without FMA, levels 8 and 9 drop to plain AVX rather than to a lower FMA set. Levels 5 and 6
    // share SSE41, and below 5 there is no choice.
    const Row rows[] = {
        {9, true, KernelSetId::AVX512F}, {9, false, KernelSetId::AVX},   {8, true, KernelSetId::AVX2FMA},
        {8, false, KernelSetId::AVX},    {7, true, KernelSetId::AVXFMA}, {7, false, KernelSetId::AVX},
        {6, false, KernelSetId::SSE41},  {5, false, KernelSetId::SSE41}, {4, false, std::nullopt},
        {0, false, std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(chooseKernelSet(r.level, r.fma), r.expected) << "level " << r.level << " fma " << r.fma;
}
