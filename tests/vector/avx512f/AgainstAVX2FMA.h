// A fixture for tests that hold the AVX-512F kernel set against the AVX2+FMA set: both made, or the
// test skipped on a processor that does not run them.
#pragma once

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMD.h"

#include <gtest/gtest.h>

#include <memory>

class AgainstAVX2FMA : public testing::Test
{
  protected:
    void SetUp() override
    {
        using quandrel::simd::KernelSetId;
        using quandrel::simd::kernelSetRunsHere;
        if (!kernelSetRunsHere(KernelSetId::AVX512F) || !kernelSetRunsHere(KernelSetId::AVX2FMA))
            GTEST_SKIP() << "this processor does not run AVX-512F";
        set.reset(quandrel::simd::kernelSetInfo(KernelSetId::AVX512F).create());
        fma.reset(quandrel::simd::kernelSetInfo(KernelSetId::AVX2FMA).create());
        ASSERT_NE(set, nullptr);
        ASSERT_NE(fma, nullptr);
    }
    std::unique_ptr<ZYLSIMD> set, fma;
};
