// ZYLVUMeter: intake, the square-law average, and the needle's drawing.
#include "ui/sketches/ZYLVUMeter.h"

#include "core/tables/KiSketches.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/vector/vZYL.h"
#include "dsp/vector/vZYLShaping.h"
#include "platform/canvas/Drawing2D.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace
{
constexpr float dbPerNeper = 8.685889f;
constexpr std::int32_t vuSketchId = 4;
} // namespace

std::uint32_t ZYLVUMeter::ringCapacity(std::uint32_t blockSize, double sampleRate) noexcept
{
    const std::uint32_t block = std::max<std::uint32_t>(blockSize, 1);
    const double blocks = std::ceil(std::max(sampleRate, 0.0) / 30.0 / double(block));
    return std::max<std::uint32_t>(std::uint32_t(blocks), 1) * block;
}

// The read buffer is as large as the ring, so one frame can drain a full ring into it; the scratch
// holds one engine block.
ZYLVUMeter::ZYLVUMeter(const ZYLSketch::AudioParams& audio)
    : ZYLSketch(vuSketchId), mAudioParams(audio),
      mReadBuffer(1, ringCapacity(audio.engineBlockSize, audio.engineSampleRate)),
      mRing(std::make_unique<ZYLAudioCircBuffer<float>>(1, ringCapacity(audio.engineBlockSize, audio.engineSampleRate),
                                                         false)),
      mPositions(1, 0.0f), mMeanSquares(1, 0.0f), mScratch(std::max<std::uint32_t>(audio.engineBlockSize, 1))
{
    mRing->init();
}

ZYLVUMeter::~ZYLVUMeter() = default;

void ZYLVUMeter::processMeterData(const MeterData& data)
{
    const auto& record = dynamic_cast<const SharedMeterTypes::ZYLAudioBufferMeter<float>&>(data);
    const unsigned channels = record.getNumChannels();
    // Frames beyond the scratch's one block are ignored. As the ring holds at least one block, the
    // room made below is always enough.
    const unsigned frames = std::min<unsigned>(record.getNumFrames(), mScratch.size);
    if (frames == 0 || channels == 0)
        return;
    auto& ring = *mRing;
    const unsigned space = ring.mCapacity - ring.mNumFilled;
    // With 2048 capacity, 1800 filled and 512 arriving, space is 248 and the oldest 264 samples
    // go.
    if (space < frames)
        ring.consume(std::min(frames - space, ring.mNumFilled));

    float* scratch = mScratch.data;
    if (!mGainReduction)
    {
        vZYL_vAbs(record.getChannel(0), scratch, frames);
        for (unsigned c = 1; c < channels; ++c)
            vZYL_vMaxMag(scratch, record.getChannel(c), scratch, frames);
    }
    else
    {
        vZYL_vCopy(record.getChannel(0), scratch, frames);
        for (unsigned c = 1; c < channels; ++c)
            vZYL_vMin(scratch, record.getChannel(c), scratch, frames);
    }
    // A NaN or infinite sample would stay in the average for good: it counts as silence.
    for (unsigned i = 0; i < frames; ++i)
        if (!std::isfinite(scratch[i]))
            scratch[i] = 0.0f;
    const float* const sources[1] = {scratch};
    [[maybe_unused]] const bool written = ring.fillOffset(sources, 0, frames);
}

void ZYLVUMeter::prepareForDrawing(float dt)
{
    auto& ring = *mRing;
    const double rate = mAudioParams.engineSampleRate;
    const unsigned wanted = unsigned(std::max(0.0, std::floor(double(dt) * rate)));
    const unsigned n = std::min(wanted, ring.mNumFilled);
    // An empty frame leaves needle, lamp and mMoved as the last samples set them.
    if (n == 0)
        return;
    // Kept before both are overwritten, for the comparison that decides on a redraw.
    const float shownPosition = mPositions[0];
    const float shownLamp = mLamp;
    float* samples = mReadBuffer.mChannels[0];
    vZYL_vCopy(ring.mBuffers[0].data + ring.mReadPos, samples, n);
    ring.consume(n);
    // From here on the buffer holds squares, so the lamp's threshold below is also compared with a
    // squared sample.
    vZYL_vSq(samples, n);

    // ln(0.01) spread over 0.3 s of samples: at 48000 Hz, 14400 steps leave 1 % of the old
    // average.
    const float a = std::exp(-4.605171f / (0.3f * float(rate)));
    float m = mMeanSquares[0];
    for (unsigned i = 0; i < n; ++i)
        m = samples[i] + (m - samples[i]) * a;
    mMeanSquares[0] = m;

    const float level = std::log(std::sqrt(m)) * dbPerNeper;
    // On the default scale a mean square of 0.01 is -20 dB, and (-20 + 41) / 23 puts the needle at
    // 0.913. In gain reduction, -20 dB is 0 and +1.5 dB is 1.
    float position = mGainReduction ? (level + 20.0f) / 21.5f : (level - mScaleLow) / (mScaleHigh - mScaleLow);
    // An average of 0 makes the level minus infinity, which ends here as 0; a NaN fails the
    // comparison and also becomes 0.
    position = position > 0.0f ? std::min(position, 1.0f) : 0.0f;
    mPositions[0] = position;

    if (mGainReduction)
        mLamp = 0.0f;
    else
    {
        float loudest = 0.0f;
        vZYL_max(samples, &loudest, n);
        const bool driven = position == 1.0f || loudest >= mLampThreshold;
        // Each call with samples keeps 0.215 of the distance to full, so a dark lamp reaches 99 %
        // in three; fading to 1 % takes about 60. The steps ignore dt.
        mLamp = driven ? 1.0f + (mLamp - 1.0f) * mLampRise : mLamp * mLampFall;
        // The lamp ends its fade where what is left cannot be seen, instead of fading on for seconds.
        if (mLamp < settledLamp)
            mLamp = 0.0f;
        else if (1.0f - mLamp < settledLamp)
            mLamp = 1.0f;
    }
    // The needle and the lamp are drawn from these two alone.
    mMoved = !(mPositions[0] == shownPosition) || !(mLamp == shownLamp);
    if (mMoved)
        markDirty();
}

// For the default low end of -41 this is exp(-41.01 / 8.685889), about 0.0089.
float ZYLVUMeter::silence() const noexcept
{
    // A hundredth of a decibel under the low end, so that rounding cannot lift the average there above
    // it. In the gain-reduction mode the needle rests from -20 dB down, above any scale's low end.
    return mScaleLow < 0.0f ? std::max(std::exp((mScaleLow - 0.01f) / dbPerNeper), SharedMeterTypes::meterSilence)
                            : SharedMeterTypes::meterSilence;
}

bool ZYLVUMeter::isAnimating() const
{
    // Samples that left the needle and the lamp where they were (silence under a resting needle)
    // need no frames of their own: a changed block that arrives wakes the frames again.
    return mRing->mNumFilled > 0 && mMoved;
}

void ZYLVUMeter::reset()
{
    // Tested before the lamp is cleared, since only a lit lamp changes the picture; the needle
    // keeps its position until the next samples.
    if (mLamp != 0.0f)
    {
        markDirty();
        mMoved = true;
    }
    mLamp = 0.0f;
    std::fill(mMeanSquares.begin(), mMeanSquares.end(), 0.0f);
}

// 0.67559016 is sin(42.5°), the sideways reach of a fully swung needle per unit of length. A row
// 100 wide and 100 high gives 0.9 x 74 = 66.6, which swings 45 of the 50 units to the edge.
float ZYLVUMeter::needleLength() const noexcept
{
    const float H = row->bounds.height;
    const float cx = row->bounds.width / 2.0f;
    return 0.9f * std::min(H, cx / 0.67559016f);
}

float ZYLVUMeter::hubRadius() const noexcept
{
    return 0.16f * needleLength();
}

float ZYLVUMeter::pivotX() const noexcept
{
    return row->bounds.width / 2.0f;
}

// The pivot lies below the row's bottom edge, so only the upper part of the hub falls inside the
// row.
float ZYLVUMeter::pivotY() const noexcept
{
    return row->bounds.height + 0.4f * hubRadius();
}

void ZYLVUMeter::needleTip(float position, float& x, float& y) const noexcept
{
    constexpr float degrees = 3.14159265f / 180.0f;
    // Position 0 gives 47.5°, 0.5 gives 90° (upright) and 1 gives 132.5°; subtracting the cosine
    // puts 0 on the left. Position isn't clamped here.
    const float angle = (position * 85.0f - 42.5f + 90.0f) * degrees;
    const float R = needleLength();
    x = pivotX() - R * std::cos(angle);
    y = pivotY() - R * std::sin(angle);
}

void ZYLVUMeter::updateSkiaBackground(gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    gfx::Paint paint(gfx::colorARGB(255, 255, 255, 255));
    paint.antiAlias = true;
    paint.style = gfx::Paint::Style::stroke;
    paint.strokeWidth = 1.0f;
    float tipX = 0.0f;
    float tipY = 0.0f;
    needleTip(mPositions[0], tipX, tipY);
    canvas->drawLine(pivotX(), pivotY(), tipX, tipY, paint);

    paint.style = gfx::Paint::Style::fill;
    const float h = hubRadius();
    canvas->drawOval(gfx::Rect::makeLTRB(pivotX() - h, pivotY() - h, pivotX() + h, pivotY() + h), paint);

    const float lampX = row->bounds.width - 7.0f;
    const float lampY = 7.0f;
    const auto lampRect = gfx::Rect::makeLTRB(lampX - 2.5f, lampY - 2.5f, lampX + 2.5f, lampY + 2.5f);
    // A fully lit lamp is filled at half opacity. The outline sets its own alpha, so it shows even
    // when the lamp is dark.
    paint.setAlphaf(mLamp / 2.0f);
    canvas->drawOval(lampRect, paint);
    paint.style = gfx::Paint::Style::stroke;
    paint.strokeWidth = 0.5f;
    paint.setAlphaf(0.35f);
    canvas->drawOval(lampRect, paint);
}
