// Gaussian blur of 8-bit coverage masks, for blurred drawing and drop shadows, and the conversion of
// a blur radius into a standard deviation.
#pragma once

#include <cstdint>

namespace gfx
{

/** The standard deviation that stands for a blur radius: 0.57735 radius + 0.5, or 0 for a radius of
    0 or less (radius 1 gives 1.0774, radius 2 gives 1.6547). */
inline float blurRadiusToSigma(float radius)
{
    return radius > 0.0f ? 0.57735f * radius + 0.5f : 0.0f;
}

/** Largest standard deviation, in device pixels, that drawing blurs with; larger values are cut to
    it, so that a damaged document cannot make one blur arbitrarily slow. */
constexpr float maxBlurSigma = 32.0f;

/** How far a blur of this deviation reaches, in whole pixels: ceil(3 sigma); 0 for sigma <= 0. */
int blurReach(float sigma);

/** Blurs a mask in place with a separable Gaussian kernel of the given deviations (device pixels,
    each cut to maxBlurSigma; 0 leaves that axis alone), sampled at whole pixel offsets up to the
    reach and normalised. Pixels outside the mask count as 0, so callers leave a border of the reach
    around the content. Rows or runs whose neighbourhood is constant are copied, not convolved. */
void blurMask(std::uint8_t* mask, int width, int height, int rowBytes, float sigmaX, float sigmaY);

} // namespace gfx
