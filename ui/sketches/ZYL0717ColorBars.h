// ZYL0717ColorBars: the spectrum of the plug-in's output under the section displays' curve, a band of
// thin bars on a logarithmic frequency axis whose colour and opacity follow the level in their range.
// Fed with the output blocks and analysed ahead of the frame (on the editor's tick), so that an
// analysis that changes no bar's colour wakes no frame; drawn with OpenGL by the display groups.
#pragma once

#include "dsp/blocks/ZYLAudioCircBuffer.h"
#include "dsp/blocks/meters/MeterData.h"
#include "dsp/blocks/stft/ZYLBinHolders.h"
#include "dsp/blocks/stft/ZYLMultirateSTFT.h"
#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/ZYLTypes.h"
#include "ui/editor/ZYLTripleBuffer.h"
#include "ui/sketches/ZYLSketch.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZYL0717ColorBars : public ZYLSketch
{
  public:
    /** The key of the primitive program in the GL context's associated objects. */
    static constexpr const char* programKey = "KivPrimitiveShaderRGBA";
    static constexpr std::uint32_t kernelLength = 11;

    /** For sketch id 6 (whose row width sets the bar count), at the audio settings' engine rate and
        block size, over freqRange (Hz at the display's left and right edge). */
    ZYL0717ColorBars(std::int32_t sketchId, const ZYLSketch::AudioParams& audio, ZYLRange<float> freqRange);
    ~ZYL0717ColorBars() override;

    // Two threads share the bars. The analysis side (the editor's tick on the message thread) takes
    // in the output blocks and analyses them into colours; the drawing side (the render thread) takes
    // each new analysis into the vertices under the current curve and draws them. Only the colours'
    // hand-over, the reset asked for and the curve owed pass between them.

    /** Analysis side: sink of the output blocks; appends their mono mix, dropping the oldest samples
        when the ring is full. Throws std::bad_cast for a record that is not an audio block of float. */
    void processMeterData(const MeterData& data);
    /** Analysis side: drops every waiting sample when the drawing side asked for it (askReset). */
    void applyAskedReset();
    /** Analysis side: analyses one frame once N samples are waiting, unless the bars rest and no
        frame comes for anything else (frameComing: one does; it takes what the analysis hands over,
        as a frame that analysed did), and hands its colours to the drawing side. True while an
        analysis that changed a bar's colour, or owed the bars a moved curve, waits for a frame to
        take it; until one does, the next analysis waits too unless a frame comes anyway (the newest
        is then taken). With fewer samples, at rest, or after analyses that changed nothing, false.
        Allocates nothing. */
    bool analyse(bool frameComing);
    /** Drawing side, once a frame: takes the newest analysis into the vertices under curve (B heights
        above the display's bottom edge, in editor units); with none new the vertices stay, and a
        curve that moved is owed to the next analysis. Allocates nothing. */
    void takeAnalysis(const float* curve);
    /** Both sides' steps on one thread, as one frame: analyse (a frame comes), then takeAnalysis. */
    void prepareForDrawing(const float* curve, float dt);
    using ZYLSketch::prepareForDrawing;

    /** Render thread, context current: the bars as one triangle strip, clipped to the sketch
        rectangle the context holds. Leaves the scissor state as it found it. */
    void draw(juce::KivOpenGLContext* context) override;
    /** Drawing side, any thread: the analysis side drops every waiting sample before its next intake
        (applyAskedReset); the analysis then pauses until N new ones have arrived. */
    void askReset() noexcept;
    /** Analysis side: drops every waiting sample at once. */
    void reset() override;
    /** Analysis side: while N samples wait and the bars are not at rest (the next analysis moves
        them). */
    bool isAnimating() const override;
    /** Analysis side: the bars rest: the last window analysed and every sample since show one value
        (silence, a steady level), that analysis left the colours as they were, and no moved curve
        is owed. */
    bool atRest() const noexcept;

    /** Colour (red, green, blue, alpha; each 0..1) of a bar at level 0..1. */
    static void colourOf(float level, float* rgba) noexcept;

    ZYLRange<float> mFreqRange;
    ZYLSketch::AudioParams mAudioParams;
    std::uint32_t mBarCount;
    ZYLArray<float> mMonoMix;
    std::unique_ptr<ZYLMultirateSTFT<float>> mAnalyzer;
    std::unique_ptr<ZYLAudioCircBuffer<float>> mRing;
    std::unique_ptr<ZYLSpectrum::Polar<float>> mSpectrum;
    std::int32_t mFirstBin = 0;
    ZYLArray<std::uint32_t> mBarBins;
    ZYLArray<float> mBarMagnitude;
    ZYLArray<float> mBarHeld;
    ZYLArray<float> mTiltDb;
    ZYLArray<float> mBarLevel;
    ZYLArray<float> mVertices;
    std::uint32_t mKernelLength = kernelLength;
    ZYLArray<float> mKernel;
    ZYLArray<float> mPadded;
    float mRiseCoefficient = 0.0067860452f;
    float mFallCoefficient = 0.8189637f;

    /** Frame length N of the transform and the samples one frame moves on (floor(rate / 60)). */
    std::uint32_t mFrameLength = 0;
    std::uint32_t mHopPerFrame = 0;
    /** Bins held in mSpectrum (K). */
    std::uint32_t mNumBins = 0;
    /** Per-bar fall above the analysed range: 40 dB over a tenth of the bars. */
    float mAboveRangeFall = 0.0f;

    /** The magnitude at and below which samples light no bar, whatever the bars held before: the
        samples' silence (set by the constructor from the kernel and the tilt). */
    float mSilence = SharedMeterTypes::meterSilence;
    /** The run of the newest samples that show one value (values at or below mSilence count as
        equal): that value, its length (at most the ring's capacity) and how many runs began so
        far. */
    float mSteadyValue = 0.0f;
    std::uint32_t mSteadyCount = 0;
    std::uint32_t mSteadyRuns = 0;
    /** Of the last analysis: whether its window and every sample after it lay in one run, which run
        that was, and whether it changed the bars (their colours, or a curve owed; true until the
        first analysis and after a reset). */
    bool mWindowSteady = false;
    std::uint32_t mRunAtAnalysis = 0;
    bool mMoved = true;
    /** The colours of the last analysis (red, green, blue, alpha a bar) and whether it waits for a
        frame because it moved the bars (analysis side). */
    std::vector<float> mColours;
    bool mOwesFrame = false;
    /** The analyses handed to the drawing side, their colours as in mColours. */
    ZYLTripleBuffer<std::vector<float>> mAnalyses;
    /** Set by the drawing side: drop the waiting samples; the curve moved while no analysis came. */
    std::atomic<bool> mResetAsked{false};
    std::atomic<bool> mCurveOwed{false};

  private:
    /** One window of the oldest waiting samples into the bars' levels and colours, then on by a frame
        of audio; true when a colour changed. */
    bool analyseWindow();
};
