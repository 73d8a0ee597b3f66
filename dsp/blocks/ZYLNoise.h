// White noise, uniform or triangular, from a pool of values that a congruential recurrence advances
// every block while a Mersenne Twister slowly replaces one pool entry per channel and block.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <memory>
#include <random>

/** Noise types: one pool value per sample (uniform) or the sum of two (triangular). */
enum ZYLNoise_Type : unsigned int
{
    ZYLNoiseUniform = 0,
    ZYLNoiseTriangular = 1
};

/** A noise generator whose output repeats exactly for the same seed and the same block sizes.

    The output of one sample is (pool value - 1073741823) * mLevel * mScale (triangular: the sum of
    two such values, halved), so with the default scale it lies within [-1, 1]. Each channel takes
    its own pool step, so channels differ. Owners set their level through mScale or mLevel and may
    silence the output with mSilent.
*/
template <typename T>
class ZYLNoise
{
public:
    /** maxBlockSize: the longest block process() is given; type: uniform or triangular. Seeds the
        generator with 33333. */
    ZYLNoise (unsigned int maxBlockSize, ZYLNoise_Type type);

    /** Restarts the noise from seed: the same seed and block sizes give the same output again.
        Allocates nothing; from the seed keepRestart() was given, it copies what it kept. */
    void reset (unsigned int seed);

    /** Works out and keeps what reset(seed) starts from (allocates), so that a restart from that
        seed, at every start of playback, copies it instead of seeding and drawing the pool again.
        Leaves the running noise as it is. */
    void keepRestart (unsigned int seed);

    /** Overwrites the first n frames (n <= the maximum block) of every channel with noise; with
        mSilent every channel is zeroed over its whole stride. */
    void process (ZYLAudioBuffer<T>* buffer, unsigned int n) noexcept;

    std::uint32_t mMaxBlockSize;
    ZYLNoise_Type mType;
    std::mt19937 mEngine;
    std::uint32_t mValuesPerSample;
    T mScale = T (9.313225754828403e-10);
    T mLevel = T (1);
    bool mSilent = false;
    std::uint32_t mPoolIndex = 0;
    ZYLArray<T> mScratch;
    ZYLArray<T> mPool;

private:
    T draw() noexcept;
    /** What reset(mKeptSeed) starts from, once keepRestart() has made it. */
    struct Kept
    {
        unsigned int seed = 0;
        std::mt19937 engine;
        ZYLArray<T> pool;
    };
    std::unique_ptr<Kept> mKept;
};
