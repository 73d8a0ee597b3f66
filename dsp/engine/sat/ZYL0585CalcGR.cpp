// Gain reduction as the ratio of two signals' magnitudes, multiplied into the record.
#include "dsp/engine/sat/ZYL0585CalcGR.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayArithmetic.h"
#include "platform/accelerate/ArrayConvert.h"

namespace ZYL0585DSP
{
namespace
{
// Two single-precision steps above the float nearest 1e-6: the quietest magnitude compared.
constexpr float magnitudeFloor = 1.0000002e-6f;
} // namespace

CalcGR::CalcGR(unsigned int maxBlock, unsigned int numChannels)
    : mScratchA(maxBlock, true), mScratchB(maxBlock, true), mReduction(numChannels, maxBlock)
{
    for (unsigned int c = 0; c < numChannels; ++c)
        wrapper->vFill(mReduction.mChannels[c], 1.0f, maxBlock);
}

void CalcGR::calculate(const double* a, const double* b, unsigned int n, unsigned int channel) noexcept
{
    float* ratio = mScratchA.data;
    float* divisor = mScratchB.data;
    accel::doubleToFloat(a, 1, ratio, 1, n);
    accel::doubleToFloat(b, 1, divisor, 1, n);
    const ZYLSIMD& k = *wrapper;
    k.vAbs(ratio, ratio, n);
    k.vAbs(divisor, divisor, n);
    k.vThreshold(ratio, magnitudeFloor, ratio, n);
    k.vThreshold(divisor, magnitudeFloor, divisor, n);
    accel::divide(divisor, ratio, ratio, n);
    for (unsigned int i = 0; i < n; ++i)
        ratio[i] = ratio[i] < 1.0f ? ratio[i] : 1.0f;
    k.vMul(ratio, mReduction.mChannels[channel], n);
}
} // namespace ZYL0585DSP
