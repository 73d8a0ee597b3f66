// The section displays' per-change work, each beside a reference doing the same: the section response
// (two ladder queries, tilt, product and compensation over 319 points) beside a plain double loop
// around the same two ladder queries; the response curve's stroke at scale 1 beside scale 2 (the
// width-2.5 stroke that Cairo draws slowly at exactly 2.5 device pixels); and one drag event through
// the sketch host beside the same gestures and values set directly on the parameters.
#include "core/KivAudioProcessor.h"
#include "core/parameters/ParameterLaws.h"
#include "dsp/blocks/ladder/ZYLLadderFilter.h"
#include "platform/canvas/Drawing2D.h"
#include "ui/sketches/KivSketchPublic.h"
#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYL0717SectionResponse.h"
#include "ui/sketches/ZYLFreqResp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
const ZYLRange<float> range = ZYL0717KivSketch::displayRange(318.0f);

ZYL0717SectionResponse::Values someValues(int i)
{
    ZYL0717SectionResponse::Values v;
    v.highFrequencyHz = 2000.0f + float(i % 7);
    v.highResonanceDb = 12.0f;
    v.highSlopePercent = -50.0f;
    v.lowFrequencyHz = 60.0f;
    v.lowResonanceDb = -6.0f;
    v.lowSlopePercent = 100.0f;
    v.tiltDb = 6.0f;
    v.trimDb = 4.5f;
    return v;
}

void SectionResponse(benchmark::State& state)
{
    ZYLFreqResp curve(6, range);
    ZYL0717SectionResponse section(curve.mFrequencies.data, curve.mNumPoints, range.second);
    int i = 0;
    for (auto _ : state)
    {
        section.compute(someValues(i++), false);
        benchmark::DoNotOptimize(section.mCompensation);
    }
}
BENCHMARK(SectionResponse);

/** The reference: the same two ladder queries, then tilt, product and compensation in plain double
    arithmetic, point by point. */
void SectionResponsePlainDoubleLoop(benchmark::State& state)
{
    ZYLFreqResp curve(6, range);
    const unsigned n = curve.mNumPoints;
    const float* f = curve.mFrequencies.data;
    ZYLLadderFilter::FreqRespStruct high(f, n, 123000.0);
    ZYLLadderFilter::FreqRespStruct low(f, n, 123000.0);
    low.mHighPass = true;
    std::vector<double> weighting(n), response(n);
    for (unsigned k = 0; k < n; ++k)
        weighting[k] = ZYL0717SectionResponse::filterWeighting(f[k]);
    int i = 0;
    for (auto _ : state)
    {
        const auto v = someValues(i++);
        high.mFrequency = v.highFrequencyHz;
        high.mResonance = v.highResonanceDb;
        high.mSlope = v.highSlopePercent * 0.01f;
        low.mFrequency = v.lowFrequencyHz;
        low.mResonance = v.lowResonanceDb;
        low.mSlope = v.lowSlopePercent * 0.01f;
        ZYLLadderFilter::getFreqResp(high);
        ZYLLadderFilter::getFreqResp(low);
        const double u = v.tiltDb;
        const double a = std::max(std::abs(2.0 * u), 12.0);
        const double d = std::pow(10.0, -a / 10.0);
        const double p = std::log10(std::pow(10.0, a / 10.0) - 1.0) / 3.0;
        double plain = 0.0, weighted = 0.0;
        for (unsigned k = 0; k < n; ++k)
        {
            const double fk = std::max(double(f[k]), 1.0);
            const double t = 1.0 / (1.0 + std::pow(fk / 20.0, p)) + d * std::sqrt(1.0 / (1.0 + std::pow(20000.0 / fk, p)));
            const double ladder = std::max(double(high.mOutput.data[k]) * double(low.mOutput.data[k]), 1.5848942e-5);
            response[k] = 20.0 * std::log10(std::pow(t, -u / a)) + v.trimDb - u + 20.0 * std::log10(ladder);
            plain += weighting[k] * weighting[k];
            weighted += weighting[k] * weighting[k] * std::pow(10.0, response[k] / 10.0);
        }
        benchmark::DoNotOptimize(10.0 * std::log10(plain / weighted));
    }
}
BENCHMARK(SectionResponsePlainDoubleLoop);

/** The response curve's layer redrawn at a scale (argument: scale x 1). */
void CurveLayer(benchmark::State& state)
{
    const float scale = float(state.range(0));
    ZYLFreqResp curve(6, range);
    curve.mRange = {-33.0f, 33.0f};
    curve.mLineWidth = 2.5f;
    curve.mShowReference = false;
    ZYLFreqResp source(6, range);
    ZYL0717SectionResponse section(source.mFrequencies.data, source.mNumPoints, range.second);
    section.compute(someValues(0), false);
    curve.setResp(section.mResponse.data);
    auto surface = gfx::Surface::makeRaster(int(318 * scale), int(272 * scale));
    auto* canvas = surface->getCanvas();
    for (auto _ : state)
    {
        canvas->clear(0);
        canvas->save();
        canvas->scale(scale, scale);
        curve.updateSkiaBackground(canvas);
        canvas->restore();
        benchmark::DoNotOptimize(surface->pixelAt(100, 100));
    }
}
BENCHMARK(CurveLayer)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

struct HostRig
{
    HostRig()
    {
        host.setBounds(0, 0, 826, 428);
        host.setParameters(processor.getParameters());
        set = new ZYL0717KivSketch({826, 428, false}, ZYLSketch::defaultAudioParams(), nullptr);
        host.set.reset(set);
        set->filterHandles->mGainRange.store(33.0f);
    }
    juce::MouseEvent event(juce::Point<float> at, juce::Point<float> down)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &host, &host, now, down, now, 1, false);
    }
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    KivSketchPublic host{false};
    ZYL0717KivSketch* set;
};

/** One drag event of the low band handle through the host (the handle sketch's laws, the host's
    snapping and the values sent), inside an open gesture. */
void DragEventThroughHost(benchmark::State& state)
{
    HostRig rig;
    const juce::Point<float> centre{466.0f + 102.67f, 198.0f};
    rig.host.mouseEvent(ZYLSketch::Down, rig.event(centre, centre));
    int i = 0;
    for (auto _ : state)
    {
        const auto at = centre + juce::Point<float>(float(i % 40), -float(i % 20) * 0.5f);
        ++i;
        benchmark::DoNotOptimize(rig.host.mouseEvent(ZYLSketch::Drag, rig.event(at, centre)));
    }
    rig.host.mouseEvent(ZYLSketch::Up, rig.event(centre, centre));
}
BENCHMARK(DragEventThroughHost);

/** The same two values set directly on the parameters, inside an open gesture. */
void DragValuesDirect(benchmark::State& state)
{
    HostRig rig;
    auto& frequency = rig.processor.getKivParameter(25);
    auto& resonance = rig.processor.getKivParameter(26);
    frequency.beginChangeGesture();
    resonance.beginChangeGesture();
    int i = 0;
    for (auto _ : state)
    {
        const float hz = 125.0f * std::exp(float(i % 40) / 318.0f * 9.15f);
        const float db = float(i % 20) * 0.5f * 66.0f / 272.0f;
        ++i;
        frequency.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(25, ZYL0717CoerceValue(25, hz)));
        resonance.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(26, ZYL0717CoerceValue(26, db)));
    }
    frequency.endChangeGesture();
    resonance.endChangeGesture();
}
BENCHMARK(DragValuesDirect);
} // namespace
