// Sample-rate conversion of multichannel float blocks with a Kaiser-windowed sinc low-pass: integer
// ratios as polyphase interpolation upward and a decimating filter downward, other ratios as a
// polyphase filter over the reduced fraction of the two rates, equal rates as a copy.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLAudioCircBuffer.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <memory>
#include <vector>

/** Rows of the filter design table, 0 .. 6; larger values select the default row. */
using ZYLSRCQuality = unsigned int;
/** 1 selects a minimum-phase kernel; any other value the linear-phase kernel. */
using ZYLSRCFilterType = int;

/** A stream converter from one rate to another.

    S is the sample type of the caller's buffers, T the precision of the kernel and internal buffers;
    SilenceShortcut lets the integer up-converter skip its filter once its whole history is silence.
    Each converter keeps its own source history, so blocks of any length up to the set-up maximum can
    be fed one after another; the output length of a block follows from what the history allows.

    Calling order: construct, setup() once, then processSrc() per block on one thread. setup()
    allocates; processSrc() does not. */
template <typename S, typename T, bool SilenceShortcut> class ZYLSRC
{
  public:
    ZYLSRC() = default;
    ZYLSRC(const ZYLSRC&) = delete;
    ZYLSRC& operator=(const ZYLSRC&) = delete;

    /** Rates in Hz (8000 .. 1536000, rounded down to whole Hz). Exactly one of sourceLength and
        destLength names the largest block on its side (non-zero); the other side's maximum is derived.
        Returns 0 on success, 1 (nothing allocated, not set up) when both or neither length is given.
        Throws std::runtime_error on a second setup or a rate out of bounds. */
    int setup(double sourceRate, const unsigned int* sourceLength, double destRate,
              const unsigned int* destLength, unsigned int numChannels, ZYLSRCQuality quality,
              ZYLSRCFilterType filterType, bool unused = false);

    /** Converts sourceLength frames of every channel of source into dest and sets destLength (0 while
        the history does not yet allow an output). dest must hold mDestBufferLength frames per channel.
        Throws std::runtime_error before setup or when sourceLength exceeds the set-up maximum. */
    void processSrc(const ZYLAudioBuffer<S>* source, unsigned int sourceLength, ZYLAudioBuffer<S>* dest,
                    unsigned int& destLength, bool unused = false);

    /** Delay in samples of the output rate: 0 when not set up, for minimum phase or equal rates. An
        up-converter and a down-converter by the same factor add up to the true round trip. */
    double getLatency() const noexcept;

    /** Back to the state right after setup, the history filled with value instead of zeros. */
    void clearHistory(T value) noexcept;

    /** Largest output block for the set-up maximum input (what a destination must hold). */
    unsigned int getDestBufferLength() const noexcept { return mDestBufferLength; }

    uint32_t mSilentCount = 0;
    uint32_t mNumChannels = 0;
    bool mSetupSuccess = false;
    std::unique_ptr<ZYLAudioCircBuffer<T>> mSourceCirc;
    uint32_t mMaxSourceLength = 0;
    uint32_t mMaxDestLength = 0;
    uint32_t mDestBufferLength = 0;
    ZYLAudioBuffer<T> mSourceBuffer;
    ZYLAudioBuffer<T> mDestBuffer;
    ZYLArray<T> mWork;
    double mSourceRate = 0.0, mDestRate = 0.0;
    int32_t mMode = 0; // 0 equal rates, 1 up, 2 down
    double mRatio = 1.0;
    bool mFractional = false;
    uint32_t mUpFactor = 0, mDownFactor = 0;
    double mAttenuation = 0.0;
    double mCutoff = 0.0;
    double mBeta = 0.0;
    uint32_t mKernelLength = 0;
    int32_t mFilterType = 0;
    ZYLArray<T> mKernel;
    uint32_t mHistoryLength = 0;
    uint32_t mSourceIndex = 0, mDestIndex = 0;
    /** Integer up-conversion: the kernel split into its c phases, each contiguous, for the outputs
        whose zero-stuffed input meets that phase. */
    std::vector<ZYLArray<T>> mPhaseTaps;
    /** Integer up-conversion: each phase's run of outputs, mRunStride apart, before they are
        interleaved into the destination. */
    ZYLArray<T> mRuns;
    uint32_t mRunStride = 0;

    /** Filter design for the given quality (sets mAttenuation, mCutoff, mKernelLength, mBeta). */
    void designFilter(ZYLSRCQuality quality);
    /** Renders the windowed sinc (minimum phase for filter type 1) into mKernel, time-reversed. */
    void renderKernel();

  private:
    /** Reads the block from inChannels and writes the outputs to outChannels (mNumChannels channels
        each). */
    void processUp(const T* const* inChannels, unsigned int sourceLength, unsigned int& destLength,
                   T* const* outChannels);
    /** Reads the block from inChannels (mNumChannels channels). */
    void processDown(const T* const* inChannels, unsigned int sourceLength, unsigned int& destLength);
    void processFractional(unsigned int sourceLength, unsigned int& destLength);
    bool sourceIsSilent(const T* const* inChannels, unsigned int n) const noexcept;
    bool mUnusedFlag = false;
    /** Nothing converted since clearHistory(mClearedValue): the state is as that call left it. */
    bool mClearedUntouched = false;
    T mClearedValue = T(0);
};

/** Modified Bessel function of the first kind, order 0, from 33 terms of its power series. */
double zylBesselI0(double z) noexcept;

extern template class ZYLSRC<float, double, false>;
extern template class ZYLSRC<float, float, false>;
extern template class ZYLSRC<float, float, true>;
