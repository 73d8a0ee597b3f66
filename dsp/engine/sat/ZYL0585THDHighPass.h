// The harmonic side signal's high-pass: one second-order section over float samples, per channel,
// computed four samples at a time from the section's state (a block state-space form), so that a
// lone channel is not held to the latency of the sample-by-sample recurrence. The states are kept in
// double: near DC a 20 Hz section magnifies any error in its state update ten-thousandfold.
#pragma once

#include <cstdint>
#include <vector>

namespace ZYL0585DSP
{
/** One biquad section (y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2) run on every channel, each with its
    own transposed direct form II states (double). Four samples at a time the outputs and the states
    four samples on are sums of the four inputs and the two states, with weights taken once from the
    section: the outputs' in float, the states' in double. The remainder runs sample by sample on
    the same states. The outputs are the section's (on its single-precision coefficients) within
    single-precision rounding, DC is removed as exactly as the section removes it, and silence
    stays exactly zero. */
class THDHighPass
{
  public:
    /** A channel's view, as a cascade of one section. */
    class Channel
    {
      public:
        unsigned int getNumStages() const noexcept { return mOwner->mHasSection ? 1u : 0u; }
        /** b0, b1, b2, a1, a2 (a0 divided out). */
        const double* getSectionCoefs() const noexcept { return mOwner->mCoefs; }

      private:
        friend class THDHighPass;
        const THDHighPass* mOwner = nullptr;
        double mS1 = 0.0, mS2 = 0.0;
    };

    /** numChannels channels, pass-through until setSection(). Allocates. */
    explicit THDHighPass(unsigned int numChannels);

    /** The section, b0, b1, b2, a1, a2 with a0 divided out; clears every channel. */
    void setSection(const double* coefs) noexcept;
    /** Filters n samples of one channel in place. */
    void process(float* x, unsigned int channel, unsigned int n) noexcept;
    /** process() on x[c] as channel c for every c < channels (channels beyond the filter's own are
        left as they are), the weights loaded once for all of them. */
    void processChannels(float* const* x, unsigned int channels, unsigned int n) noexcept;
    /** Zeroes every channel's states. */
    void clear() noexcept;

    Channel& operator[](unsigned int channel) noexcept { return mChannels[channel]; }
    const Channel& operator[](unsigned int channel) const noexcept { return mChannels[channel]; }
    unsigned int getNumChannels() const noexcept { return unsigned(mChannels.size()); }

  private:
    /** The filter on x[c] with the states of channels[c], c < count. */
    void run(float* const* x, Channel* channels, unsigned int count, unsigned int n) noexcept;

    std::vector<Channel> mChannels;
    bool mHasSection = false;
    double mCoefs[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    float mB0 = 1.0f, mB1 = 0.0f, mB2 = 0.0f, mA1 = 0.0f, mA2 = 0.0f;
    // Four-sample weights: output k (lane k) from input j (zero for j > k) and from the two states;
    // the two states four samples on (lanes 0 and 1) from input j and from the two states.
    alignas(16) float mOutFromIn[4][4] = {};
    alignas(16) float mOutFromState[2][4] = {};
    alignas(16) double mStateFromIn[4][2] = {};
    alignas(16) double mStateFromState[2][2] = {};
};
} // namespace ZYL0585DSP
