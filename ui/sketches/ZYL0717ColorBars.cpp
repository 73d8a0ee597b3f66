// ZYL0717ColorBars: intake of the output and its analysis into bar levels and colours (the analysis
// side), the hand-over of the colours, and the bars' triangle strip (the drawing side).
#include "ui/sketches/ZYL0717ColorBars.h"

#include "core/tables/KiSketches.h"
#include "dsp/blocks/meters/MeterData.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayArithmetic.h"
#include "platform/accelerate/VectorMath.h"
#include "ui/graphics/KivOpenGLContext.h"
#include "ui/graphics/KivShaderBuilder.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

using namespace juce::gl;

namespace
{
constexpr float dbPerNeper = 8.685889f;

// The colour map from quiet (yellow) through red and magenta to blue and, loudest, cyan: hue in
// degrees (beyond 360 wraps), saturation, lightness.
constexpr float mapHue[16] = {420.0f,  420.0f, 407.449f, 394.592f, 381.122f, 360.3529f, 333.46f,  300.0f,
                              266.54f, 240.31f, 225.0f,    210.0f,   194.69f,  185.08f,   178.94f, 180.0f};
constexpr float mapSaturation[16] = {0.80124f, 0.79032f, 0.79032f, 0.79032f, 0.79032f, 0.79439f,
                                     0.74286f, 0.71975f, 0.74286f, 0.79032f, 0.79032f, 0.79032f,
                                     0.79032f, 0.76518f, 0.904f,   1.0f};
constexpr float mapLightness[16] = {0.68431f, 0.51373f, 0.51373f, 0.51373f, 0.51373f, 0.58039f,
                                    0.41176f, 0.30784f, 0.41176f, 0.51373f, 0.51373f, 0.51373f,
                                    0.51373f, 0.51569f, 0.5098f,  0.5f};

const char* const vertexShader = "attribute vec2 position;\n"
                                 "attribute vec4 colorVec;\n"
                                 "uniform vec4 drawRegion;\n"
                                 "uniform vec2 viewportSize;\n"
                                 "varying vec4 colorFrag;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    gl_Position = vec4(((position + drawRegion.xy) / viewportSize) * 2.0 - 1.0, "
                                 "1.0, 1.0);\n"
                                 "    colorFrag = colorVec;\n"
                                 "}\n";
const char* const fragmentShader = "varying " JUCE_MEDIUMP " vec4 colorFrag;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    gl_FragColor = colorFrag;\n"
                                   "}\n";

// The context's primitive program, built once per context and kept as its associated object; null
// when it cannot be linked.
juce::KivPrimitiveShaderProgram* primitiveProgram(juce::OpenGLContext& context)
{
    using Program = juce::KivPrimitiveShaderProgram;
    if (auto* existing = dynamic_cast<Program*>(context.getAssociatedObject(ZYL0717ColorBars::programKey)))
        return existing;
    juce::ReferenceCountedObjectPtr<Program> program(new Program(context));
    auto& builder = program->builder;
    builder.addShader(program->program, vertexShader, Program::ShaderBuilder::vertexShader);
    builder.addShader(program->program, fragmentShader, Program::ShaderBuilder::fragmentShader);
    builder.addAttribute("position", 2);
    builder.addAttribute("colorVec", 4);
    using Id = Program::UniformId;
    if (!builder.link(program->program, {{"drawRegion", Id::drawRegion}, {"viewportSize", Id::viewportSize}}))
        return nullptr;
    context.setAssociatedObject(ZYL0717ColorBars::programKey, program.get());
    return program.get();
}

// Restores the scissor test and box it found when it goes out of scope.
class ScissorKeeper
{
  public:
    ScissorKeeper()
    {
        enabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
        glGetIntegerv(GL_SCISSOR_BOX, box);
    }
    ~ScissorKeeper()
    {
        glScissor(box[0], box[1], box[2], box[3]);
        if (enabled)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
    }
    ScissorKeeper(const ScissorKeeper&) = delete;
    ScissorKeeper& operator=(const ScissorKeeper&) = delete;

  private:
    bool enabled = false;
    GLint box[4] = {};
};
} // namespace

ZYL0717ColorBars::ZYL0717ColorBars(std::int32_t id, const ZYLSketch::AudioParams& audio, ZYLRange<float> freqRange)
    : ZYLSketch(id), mFreqRange(freqRange), mAudioParams(audio),
      mBarCount(std::uint32_t(std::lround(row->bounds.width)) + 1), mMonoMix(std::max(audio.engineBlockSize, 1u))
{
    usesSkiaLayer = false;
    dirty = false;
    const double rate = audio.engineSampleRate;
    const std::uint32_t frames = mMonoMix.size;
    mAnalyzer = ZYLSingleSTFT<float>::forDisplay(rate, frames);
    mFrameLength = mAnalyzer->mFrameLength;
    mHopPerFrame = rate > 0.0 ? std::uint32_t(std::floor(rate / 60.0)) : 0u;
    mRing = std::make_unique<ZYLAudioCircBuffer<float>>(1, 2 * std::max(frames, mFrameLength), false);
    mRing->init();

    const std::uint32_t B = mBarCount;
    const double h = double(mFrameLength / 2);
    const double nyquist = rate / 2.0;
    const auto binOf = [&](double hz) { return nyquist > 0.0 ? hz / nyquist * h : 0.0; };
    const double fmin = freqRange.first;
    const double fmax = freqRange.second;
    mFirstBin = std::int32_t(std::clamp(std::floor(binOf(fmin)), 0.0, h));
    const auto lastBin = std::int32_t(std::clamp(std::ceil(binOf(fmax)), double(mFirstBin), h));
    mNumBins = std::uint32_t(lastBin - mFirstBin + 1);
    mSpectrum = std::make_unique<ZYLSpectrum::Polar<float>>(1, mNumBins);

    mBarBins = ZYLArray<std::uint32_t>(B);
    mBarMagnitude = ZYLArray<float>(B);
    mBarHeld = ZYLArray<float>(B);
    mTiltDb = ZYLArray<float>(B);
    mBarLevel = ZYLArray<float>(B);
    mVertices = ZYLArray<float>(12 * B);
    for (std::uint32_t i = 0; i < B; ++i)
    {
        const double f = fmin * std::pow(fmax / fmin, double(i) / double(B - 1));
        // Bars below the first analysed bin (a range starting below 0 Hz cannot happen) read bin 0.
        mBarBins.data[i] = std::uint32_t(std::max(std::floor(binOf(f)) - double(mFirstBin), 0.0));
        mTiltDb.data[i] = float(std::max(4.5 * std::log2(f / 20.0) - 12.0, 0.0));
    }
    mAboveRangeFall = std::exp(-4.6051702f / (0.1f * float(B)));

    // A sharpening low-pass across neighbouring bars, normalised to a sum of 1.
    mKernel = ZYLArray<float>(mKernelLength);
    double sum = 0.0;
    for (std::uint32_t k = 0; k < mKernelLength; ++k)
    {
        const double x = double(k + 1) / double(mKernelLength + 1);
        const double d = 2.0 * std::fabs(std::round(x) - x);
        const double g = std::pow(d, 1.5);
        const double value = (1.0 - std::cos(M_PI * g)) * (std::sin(-1.5 * M_PI * g) + 0.25);
        mKernel.data[k] = float(value);
        sum += value;
    }
    wrapper->vsDiv(mKernel.data, float(sum), mKernel.data, mKernelLength);
    mPadded = ZYLArray<float>(B + mKernelLength - 1);

    // A bin's magnitude is at most twice the window's largest sample (the window averages 1 and the
    // analysis divides by half its length), and so is a bar's and a held bar's; the sharpening
    // multiplies it by at most the sum of its weights' magnitudes, the tilt adds at most its largest
    // value. A window of samples no larger than this leaves every bar below the level that draws
    // anything (0.2, that is -96 dB).
    float weights = 0.0f;
    for (std::uint32_t k = 0; k < mKernelLength; ++k)
        weights += std::fabs(mKernel.data[k]);
    const float tilt = *std::max_element(mTiltDb.data, mTiltDb.data + B);
    mSilence = std::max(std::exp((-96.0f - tilt) / dbPerNeper) / (2.0f * weights), SharedMeterTypes::meterSilence);

    // The colours start as the vertices do, all 0. The hand-over's three slots are sized here, so that
    // no analysis allocates: each is written once and taken, which leaves none waiting.
    mColours.assign(4 * std::size_t(B), 0.0f);
    for (int slot = 0; slot < 3; ++slot)
    {
        mAnalyses.writeSlot() = mColours;
        mAnalyses.publish();
        (void)mAnalyses.take();
    }
}

ZYL0717ColorBars::~ZYL0717ColorBars() = default;

void ZYL0717ColorBars::processMeterData(const MeterData& data)
{
    const auto& record = dynamic_cast<const SharedMeterTypes::ZYLAudioBufferMeter<float>&>(data);
    const unsigned channels = record.getNumChannels();
    const unsigned n = std::min(record.getNumFrames(), mMonoMix.size);
    if (channels == 0 || n == 0)
        return;
    float* mono = mMonoMix.data;
    std::copy(record.getChannel(0), record.getChannel(0) + n, mono);
    for (unsigned c = 1; c < channels; ++c)
        wrapper->vAdd(record.getChannel(c), mono, n);
    if (channels > 1)
        wrapper->vsDiv(mono, float(channels), mono, n);

    // The run of the newest samples that show one value (silence, a held level, samples too quiet to
    // light a bar): a window inside it is analysed the same every time, or shows nothing.
    for (unsigned i = 0; i < n; ++i)
    {
        if (mSteadyCount > 0 && SharedMeterTypes::showSame(mono[i], mSteadyValue, mSilence))
        {
            mSteadyCount = std::min(mSteadyCount + 1, mRing->mCapacity);
            continue;
        }
        mSteadyValue = mono[i];
        mSteadyCount = 1;
        ++mSteadyRuns;
    }

    auto& ring = *mRing;
    const unsigned space = ring.mCapacity - ring.mNumFilled;
    if (space < n)
        ring.consume(std::min(n - space, ring.mNumFilled));
    const float* const sources[] = {mono};
    (void)ring.fillOffset(sources, 0, n);
}

bool ZYL0717ColorBars::analyse(bool frameComing)
{
    // An analysis that moved the bars waits for the frame that shows it; the next one after it,
    // unless a frame comes anyway (frames that outrun the ticks take the newest).
    const bool owed = mOwesFrame && mAnalyses.hasUntaken();
    if (owed && !frameComing)
        return true;
    mOwesFrame = owed;
    // At rest every window still to come is the last one again: analysing it would change no colour,
    // so it waits for a frame that comes for something else (which moves the analysis on by its
    // frame of audio, as every frame does).
    if (mRing->mNumFilled < mFrameLength || (atRest() && !frameComing))
        return false;
    bool moved = analyseWindow();
    // A curve that moved while no analysis came is paid now: the frame that takes this one places
    // the bars under it.
    moved = mCurveOwed.exchange(false, std::memory_order_relaxed) || moved;
    std::copy(mColours.begin(), mColours.end(), mAnalyses.writeSlot().begin());
    mAnalyses.publish();
    mMoved = moved;
    mOwesFrame = moved || owed;
    return mOwesFrame;
}

bool ZYL0717ColorBars::analyseWindow()
{
    auto& ring = *mRing;
    const std::uint32_t B = mBarCount;
    const std::uint32_t K = mNumBins;
    mWindowSteady = mSteadyCount >= ring.mNumFilled;
    mRunAtAnalysis = mSteadyRuns;

    // One frame of the oldest waiting samples, then move on by one frame of audio.
    mAnalyzer->analyse(ring.mBuffers[0].data + ring.mReadPos, 0);
    ring.consume(std::min(mHopPerFrame, ring.mNumFilled));
    // Magnitudes and phases of the displayed bins, over whole arrays (a zero bin has phase 0).
    const auto& cartesian = *mAnalyzer->mSpectra[0];
    const float* re = cartesian.mFirst.mChannels[0] + mFirstBin;
    const float* im = cartesian.mSecond.mChannels[0] + mFirstBin;
    float* phase = mSpectrum->mSecond.mChannels[0];
    accel::distance(re, im, mSpectrum->mFirst.mChannels[0], K);
    accel::vvatan2(im, re, phase, K);
    for (std::uint32_t k = 0; k < K; ++k)
        if (re[k] == 0.0f && im[k] == 0.0f)
            phase[k] = 0.0f;

    // Each bar takes the largest magnitude of all the bins it owns, from its first bin up to the bin
    // before the next bar's first (its first bin alone when the next bar starts in the same bin).
    const float* magnitude = mSpectrum->mFirst.mChannels[0];
    float* bars = mBarMagnitude.data;
    for (std::uint32_t i = 0; i < B; ++i)
    {
        const std::uint32_t j = mBarBins.data[i];
        if (j > K - 1)
        {
            bars[i] = i > 0 ? bars[i - 1] * mAboveRangeFall : 0.0f;
            continue;
        }
        const std::uint32_t next = mBarBins.data[std::min(i + 1, B - 1)];
        const std::uint32_t last = next > j ? std::min(next - 1, K - 1) : j;
        float m = magnitude[j];
        for (std::uint32_t b = j + 1; b <= last; ++b)
            m = std::max(m, magnitude[b]);
        bars[i] = m;
    }

    // Hold over five bars: a fast rise, a slower fall. A magnitude that is not a number (a NaN or an
    // infinity in the audio) counts as silence, so that it cannot stay in the held values for good.
    float* held = mBarHeld.data;
    for (std::uint32_t i = 0; i < B; ++i)
    {
        const std::uint32_t from = std::max(i, 2u) - 2;
        const std::uint32_t to = std::min(i + 2, B - 1);
        float m = 0.0f;
        for (std::uint32_t k = from; k <= to; ++k)
            if (std::isfinite(bars[k]))
                m = std::max(m, bars[k]);
        const float c = m >= held[i] ? mRiseCoefficient : mFallCoefficient;
        held[i] = m + (held[i] - m) * c;
    }

    // Sharpening across neighbours, the ends extended by their own values.
    const std::uint32_t side = (mKernelLength - 1) / 2;
    float* padded = mPadded.data;
    std::copy(held, held + B, padded + side);
    wrapper->vFill(padded, held[0], side);
    wrapper->vFill(padded + side + B, held[B - 1], side);
    float* level = mBarLevel.data;
    wrapper->vConv(padded, 1, mKernel.data, 1, level, 1, B, mKernelLength);

    // Level law: decibels plus the tilt, 120 dB onto 0..1.
    wrapper->vClip(level, 0.0f, 1.0f, level, B);
    accel::vvlog(level, level, B);
    wrapper->vsMul(level, dbPerNeper, level, B);
    wrapper->vAdd(mTiltDb.data, level, B);
    wrapper->vsAdd(level, 120.0f, level, B);
    wrapper->vsMul(level, 0.008333334f, level, B);
    wrapper->vClip(level, 0.0f, 1.0f, level, B);

    // Each bar's colour; the window moved the bars when one of them changed.
    float* colours = mColours.data();
    bool moved = false;
    for (std::uint32_t i = 0; i < B; ++i, colours += 4)
    {
        float rgba[4];
        colourOf(level[i], rgba);
        moved = moved || !std::equal(rgba, rgba + 4, colours);
        std::copy(rgba, rgba + 4, colours);
    }
    return moved;
}

void ZYL0717ColorBars::takeAnalysis(const float* curve)
{
    const std::uint32_t B = mBarCount;
    if (!mAnalyses.hasUntaken())
    {
        // The bars wait for an analysis; a curve that moved meanwhile is owed to them.
        bool owed = mCurveOwed.load(std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < B && !owed; ++i)
            owed = !(mVertices.data[12 * i + 7] == (curve != nullptr ? curve[i] : 0.0f));
        if (owed)
            mCurveOwed.store(true, std::memory_order_relaxed);
        return;
    }
    // Two vertices a bar, at the bottom edge and at the curve, in the bar's colour.
    const float* colours = mAnalyses.take()->data();
    const float width = row->bounds.width;
    float* v = mVertices.data;
    for (std::uint32_t i = 0; i < B; ++i, v += 12, colours += 4)
    {
        const float x = float(i) / float(B - 1) * width;
        v[0] = x;
        v[1] = 0.0f;
        v[6] = x;
        v[7] = curve != nullptr ? curve[i] : 0.0f;
        std::copy(colours, colours + 4, v + 2);
        std::copy(colours, colours + 4, v + 8);
    }
}

void ZYL0717ColorBars::prepareForDrawing(const float* curve, float)
{
    (void)analyse(true);
    takeAnalysis(curve);
}

bool ZYL0717ColorBars::atRest() const noexcept
{
    // The last window and every sample after it show one value, and analysing it moved nothing:
    // every window still to come is that one again.
    return !mMoved && !mCurveOwed.load(std::memory_order_relaxed) && mWindowSteady &&
           mRunAtAnalysis == mSteadyRuns;
}

void ZYL0717ColorBars::colourOf(float l, float* rgba) noexcept
{
    if (!(l >= 0.2f))
    {
        rgba[0] = rgba[1] = rgba[2] = 1.0f;
        rgba[3] = 0.0f;
        return;
    }
    const float t = std::min(std::max(15.0f * l * l * l, 0.0f), 15.0f);
    const int k = int(std::floor(t));
    const int k1 = std::min(k, 14) + 1;
    const float u = t - float(k);
    // The map's hues lie between 178.94 and 420 degrees: one turn off at most.
    float hue = mapHue[k] + (mapHue[k1] - mapHue[k]) * u;
    if (hue >= 360.0f)
        hue -= 360.0f;
    const float L = (mapLightness[k] + (mapLightness[k1] - mapLightness[k]) * u) * 0.85f;
    const float S = (mapSaturation[k] + (mapSaturation[k1] - mapSaturation[k]) * u) / 0.85f;
    const float chroma = (1.0f - std::fabs(2.0f * L - 1.0f)) * S;
    const float sextant = hue / 60.0f;
    const int whole = int(sextant);
    const float x = chroma * (1.0f - std::fabs(sextant - float(whole & ~1) - 1.0f));
    float r = 0.0f, g = 0.0f, b = 0.0f;
    switch (whole)
    {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
    }
    // A saturation raised above 1 can take a channel past 0..1; the colour keeps the nearest valid one.
    const float m = L - chroma / 2.0f;
    rgba[0] = std::clamp(r + m, 0.0f, 1.0f);
    rgba[1] = std::clamp(g + m, 0.0f, 1.0f);
    rgba[2] = std::clamp(b + m, 0.0f, 1.0f);
    const float l2 = l * l;
    rgba[3] = std::min(l2 * l2 / 0.7f, 1.0f);
}

bool ZYL0717ColorBars::isAnimating() const
{
    return mRing->mNumFilled >= mFrameLength && !atRest();
}

void ZYL0717ColorBars::reset()
{
    auto& ring = *mRing;
    ring.mReadPos = 0;
    ring.mWritePos = 0;
    ring.mLastWritePos = 0;
    ring.mNumFilled = 0;
    ring.mLastWriteLength = 0;
    // The bars show what they showed before until a new window is analysed.
    mMoved = true;
}

void ZYL0717ColorBars::askReset() noexcept
{
    mResetAsked.store(true, std::memory_order_release);
}

void ZYL0717ColorBars::applyAskedReset()
{
    if (mResetAsked.exchange(false, std::memory_order_acq_rel))
        reset();
}

void ZYL0717ColorBars::draw(juce::KivOpenGLContext* context)
{
    if (context == nullptr)
        return;
    ScissorKeeper keeper;
    const float s = float(context->renderingScale.load()) * context->scaleFactor.load();
    auto box = context->sketchRect;
    if (context->clip)
    {
        const auto& clip = context->clipRect;
        box = {box.getX() + clip.getX(), box.getY() + clip.getY(), std::min(box.getWidth(), clip.getWidth()),
               std::min(box.getHeight(), clip.getHeight())};
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(box.getX() * s), GLint(box.getY() * s), GLsizei(std::ceil(box.getWidth() * s)),
              GLsizei(std::ceil(box.getHeight() * s)));

    // A context that is not current and running on this thread has no image to draw into.
    if (juce::OpenGLContext::getCurrentContext() != context || !context->isActive())
        return;
    auto* program = primitiveProgram(*context);
    if (program == nullptr || !(s > 0.0f))
        return;

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    juce::KivPrimitiveShaderProgram::Params params;
    params.viewportSize = {float(viewport[2]) / s, float(viewport[3]) / s};
    const auto& rect = context->sketchRect;
    params.drawRegion = rect.getWidth() > 0.0f && rect.getHeight() > 0.0f
                            ? rect
                            : juce::Rectangle<float>(0.0f, 0.0f, params.viewportSize.x, params.viewportSize.y);
    program->program.use();
    program->builder.setUniforms(params);

    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(std::size_t(mVertices.size) * sizeof(float)), mVertices.data,
                 GL_DYNAMIC_DRAW);
    const auto& attributes = program->builder.attributeLocations;
    const auto stride = GLsizei(program->builder.floatsPerVertex * sizeof(float));
    std::size_t offset = 0;
    for (const auto& [location, floats] : attributes)
    {
        if (location >= 0)
        {
            glVertexAttribPointer(GLuint(location), GLint(floats), GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offset * sizeof(float)));
            glEnableVertexAttribArray(GLuint(location));
        }
        offset += floats;
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(2 * mBarCount));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glUseProgram(0);
    for (const auto& attribute : attributes)
        if (attribute.first >= 0)
            glDisableVertexAttribArray(GLuint(attribute.first));
}
