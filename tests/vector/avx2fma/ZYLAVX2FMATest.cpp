// The AVX2+FMA set against the AVX+FMA set: both compile the same kernel source with the same fused
// formulas and block lengths, so every kernel gives the same bits for the same inputs, except the single
// outputs of the double vConv, whose products the AVX+FMA set rounds in pairs.
#include "tests/vector/SetComparison.h"

#include <memory>

using namespace kernel_harness;
using namespace set_comparison;
using quandrel::simd::KernelSetId;

TEST(ZYLAVX2FMA, AgreesWithTheAVXFMASetBitForBit)
{
    using quandrel::simd::kernelSetRunsHere;
    if (!kernelSetRunsHere(KernelSetId::AVXFMA) || !kernelSetRunsHere(KernelSetId::AVX2FMA))
        GTEST_SKIP() << "processor without AVX2 and FMA";
    const std::unique_ptr<ZYLSIMD> fma(quandrel::simd::kernelSetInfo(KernelSetId::AVXFMA).create()),
        fma2(quandrel::simd::kernelSetInfo(KernelSetId::AVX2FMA).create());
    // The double vConv agrees in its blocks of four outputs; its single outputs differ by design.
    const auto doubleConvBlocks = [](const std::string& name, unsigned n, std::size_t all)
    { return name == "vConv" ? std::size_t(n / 4 * 4) : all; };
    // Both test for 32-byte alignment: aligned and one element off take both paths.
    compareSets<float>(*fma, *fma2, {}, testLengths(), {0, sizeof(float)});
    compareSets<double>(*fma, *fma2, {}, testLengths(), {0, sizeof(double)}, doubleConvBlocks);
}
