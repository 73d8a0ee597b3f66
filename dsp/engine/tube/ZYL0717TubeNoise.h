// Tube noise: triangular white noise whose level keeps the same density at every sample rate,
// coloured by a +9 dB low shelf below 500 Hz and faded by its own gain ramp, which is divided by the
// chain's level compensation so that the noise reaches the chain's output at the level set.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLNoise.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/biquad/ZYLBiquad.h"

#include <cstdint>
#include <memory>

/** The tube stage's noise source.

    Per block: restartIfRequested(), setLevel() when the level, amount or mix changed, then process(),
    which adds the noise to the caller's buffer whether or not the stage is active, so the noise fades
    with its own ramp. The compensation ramp must be advanced before process().
*/
class ZYL0717TubeNoise
{
public:
    /** maxBlock: longest block; sampleRate in Hz; channels: the stage's channel count; seed: the
        generator's restart seed; compensation: the chain's level-compensation ramp (shared). */
    ZYL0717TubeNoise (unsigned int maxBlock, double sampleRate, unsigned int channels, ZYLResetter& resetter,
                      std::uint32_t seed, std::shared_ptr<ZYLEasingFloat<double>> compensation);

    /** Restarts the generator from the seed before the next block (the chain asks at every start
        of playback). */
    void requestRestart() noexcept { mRestartPending = true; }

    /** Restarts the generator from the seed and clears the colour filter when a restart is
        pending, so the same block sizes give the same noise again. */
    void restartIfRequested() noexcept;

    /** Moves the gain to min(amount, 1) x mix x 10^(levelDb / 20), formed in single precision;
        amount 0..2, mix 0..1, levelDb in dB (minus infinity: no noise). */
    void setLevel (float amount, float mix, float levelDb) noexcept;

    /** Generates n frames (n <= maxBlock), colours and scales them and adds noise channel c to
        channel c for the channels the buffer and the stage both have. While the gain rests at 0
        nothing is generated or added. */
    void process (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;

    std::uint32_t mSeed;
    ZYLNoise<double> mGenerator;
    ZYLAudioBuffer<double> mBuffer;
    std::shared_ptr<ZYLEasingFloat<double>> mCompensation;
    ZYLEasingFloat<double> mGain;
    ZYLBiquadM<double> mColour;
    bool mRestartPending = true;
    /** Noise was added in the last block (the colour filter holds its state). */
    bool mActive = false;

  private:
    /** process() past its silent rest: out of line, so that a silent block fetches little code. */
    [[gnu::noinline]] void render(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
};
