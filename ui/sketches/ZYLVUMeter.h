// ZYLVUMeter: the needle meter in the sidebar. It keeps the samples of the engine's VU meter in a short ring,
// runs a VU-style square-law average on them sample by sample (a step reaches 99 % in 300 ms), and
// draws the needle, its hub and a small peak lamp. The dial itself belongs to the sidebar's drawing.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLAudioCircBuffer.h"
#include "dsp/vector/ZYLArray.h"
#include "ui/sketches/ZYLSketch.h"

#include <cstdint>
#include <memory>
#include <vector>

class MeterData;

class ZYLVUMeter : public ZYLSketch
{
  public:
    /** The id-4 sketch for audio of these settings: a ring of one thirtieth of a second in whole blocks. */
    explicit ZYLVUMeter(const ZYLSketch::AudioParams& audio);
    ~ZYLVUMeter() override;

    /** Ring capacity for a block size and rate: ceil(rate / 30 / block) x block samples. */
    static std::uint32_t ringCapacity(std::uint32_t blockSize, double sampleRate) noexcept;

    /** The sink of the engine's VU meter: folds the record's channels into one (largest magnitude, or with
        mGainReduction the smallest value) and appends it, dropping the oldest samples for room.
        Throws std::bad_cast for a record that is not an audio block of float. */
    void processMeterData(const MeterData& data);

    /** Consumes one frame's samples (floor(dt x rate)) and moves the needle and the lamp; the layer
        is redrawn only when one of them moved, so without samples nothing is. */
    void prepareForDrawing(float seconds) override;
    void updateSkiaBackground(gfx::Canvas* canvas) override;
    /** Lamp dark and the average back to 0; the ring and the needle stay. */
    void reset() override;
    /** While samples wait in the ring and the last frame's samples moved the needle or the lamp. */
    bool isAnimating() const override;
    /** The magnitude at and below which samples show what silence shows: just under the scale's low end
        (in either mode the needle then comes to rest at the left end and the lamp stays dark). */
    float silence() const noexcept;

    /** Where the lamp's fades end: what is left of them cannot be seen. */
    static constexpr float settledLamp = 1.0e-4f;

    /** Needle geometry in the sketch's units for its row: length, hub radius, pivot. */
    float needleLength() const noexcept;
    float hubRadius() const noexcept;
    float pivotX() const noexcept;
    float pivotY() const noexcept;
    /** Where the needle's tip is for a position 0..1. */
    void needleTip(float position, float& x, float& y) const noexcept;

    ZYLSketch::AudioParams mAudioParams;
    ZYLAudioBuffer<float> mReadBuffer;
    std::unique_ptr<ZYLAudioCircBuffer<float>> mRing;
    /** Whether the last frame's samples moved the needle or the lamp. */
    bool mMoved = true;
    std::uint32_t mChannels = 1;
    float mScaleLow = -41.0f;
    float mScaleHigh = -18.0f;
    bool mGainReduction = false;
    float mLampThreshold = 1.0f;
    std::vector<float> mPositions;
    std::vector<float> mMeanSquares;
    ZYLArray<float> mScratch;
    float mLampRise = 0.21544338f;
    float mLampFall = 0.92611873f;
    float mLamp = 0.0f;
};
