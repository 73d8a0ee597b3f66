// ZYL0717KivSketch: building the product's sketches and their per-frame values.
#include "ui/sketches/ZYL0717KivSketch.h"

#include "core/tables/KiSketches.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "ui/sketches/ZYL0717ColorBars.h"
#include "ui/sketches/ZYLLevelMeter.h"
#include "ui/sketches/ZYLVUMeter.h"
#include "ui/sketches/ZYL0717TapeWowSketch.h"
#include "ui/sketches/ZYL0717TubeRippleSketch.h"
#include "ui/sketches/ZYL0717VariableFontSketch.h"

#include <cmath>

namespace
{
constexpr std::size_t vuMeterModeId = 22;
constexpr std::size_t rippleAmountId = 54;
constexpr std::size_t rippleFilterId = 56;
constexpr std::int32_t spectrumSketchId = 6;
// The lettering's parameters in the order updateWGHT takes them: tube, tape, drive, tube on, tape on,
// wow, opto, opto on, power.
constexpr std::size_t letteringIds[] = {2, 7, 1, 16, 17, 45, 13, 18, 0};
} // namespace

ZYL0717KivSketch::ZYL0717KivSketch(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                                   std::shared_ptr<MeterMessaging> channel)
    : KivSketchAbstract(visual, audio, channel)
{
    using Preset = ZYLLevelMeter::ColorPreset;
    vuMeter = std::make_shared<ZYLVUMeter>(audio);
    inputMeter = std::make_shared<ZYLLevelMeter>(0, Preset::Standard);
    outputMeter = std::make_shared<ZYLLevelMeter>(1, Preset::Standard);
    lettering = std::make_shared<ZYL0717VariableFontSketch>(3);
    // The spectrum, for the filter display's row (its width sets the bars and the frequency range).
    frequencyRange = sectionFrequencyRange(Ki_Sketches.at(spectrumSketchId).bounds.width);
    spectrum = std::make_shared<ZYL0717ColorBars>(spectrumSketchId, audio, frequencyRange);
    spectrumCurve.assign(spectrum->mBarCount, Ki_Sketches.at(spectrumSketchId).bounds.height / 2.0f);
    gainReductionMeter = std::make_shared<ZYLLevelMeter>(2, Preset::Standard);
    tubeRipple = std::make_shared<ZYL0717TubeRippleSketch>();
    tapeWow = std::make_shared<ZYL0717TapeWowSketch>();

    inputMeter->mMapping = &ZYL0717KivSketch::inputMapping;
    auto& gr = *gainReductionMeter;
    gr.mRangeMin = -20.0f;
    gr.mRangeMax = 0.0f;
    gr.mMapping = &ZYL0717KivSketch::gainReductionMapping;
    gr.mOrientation = 1;
    gr.mInverted = 1;
    gr.mRounded = 1;
    gr.mThickness = 9.0f;
    gr.mShowOver = false;
    const auto& purple = gr.row->color;
    for (std::size_t i = ZYLLevelMeter::LightLow; i <= ZYLLevelMeter::LightOver; ++i)
        gr.mColors[i] = {purple.red, purple.green, purple.blue, 0.35f};
    vuMeter->mScaleLow = -35.0f;
    vuMeter->mScaleHigh = -12.0f;

    if (channel != nullptr)
    {
        using Block = SharedMeterTypes::ZYLAudioBufferMeter<float>;
        const unsigned frames = audio.engineBlockSize;
        const unsigned inputs = audio.numInputs;
        const unsigned outputs = audio.numOutputs;
        channel->AddMeterSink<Block>(ZYL0717DSP::InputMeter, 0, &ZYLLevelMeter::processMeterData, inputMeter,
                                     inputs, frames);
        channel->AddMeterSink<Block>(ZYL0717DSP::OutputMeter, 0, &ZYLLevelMeter::processMeterData, outputMeter,
                                     outputs, frames);
        channel->AddMeterSink<Block>(ZYL0717DSP::VUMeter, 0, &ZYLVUMeter::processMeterData, vuMeter, outputs,
                                     frames);
        channel->AddMeterSink<Block>(ZYL0717DSP::SpectrumMeter, 0, &ZYL0717ColorBars::processMeterData, spectrum,
                                     outputs, frames);
        channel->AddMeterSink<Block>(ZYL0717DSP::OptoReductionMeter, 0, &ZYLLevelMeter::processMeterData,
                                     gainReductionMeter, outputs, frames);
        // The engine writes each block's wow display values, at most 60 a record.
        channel->AddMeterSink<SharedMeterTypes::DataArray<float>>(
            ZYL0717DSP::WowDisplayMeter, 0, &ZYL0717TapeWowSketch::updatePhasor, tapeWow, 60u);
    }

    addSketch(vuMeter);
    addSketch(inputMeter);
    addSketch(outputMeter);
    addSketch(lettering);
    addSketch(gainReductionMeter);
    addSketch(tubeRipple);
    addSketch(tapeWow);
}

ZYL0717KivSketch::~ZYL0717KivSketch() = default;

void ZYL0717KivSketch::prepareForDrawing(float seconds)
{
    bool letteringChanged = lettering->dirty;
    for (auto id : letteringIds)
        letteringChanged = letteringChanged || displayedChanged[id];
    if (letteringChanged)
    {
        const auto& v = displayedRaw;
        lettering->updateWGHT(v[2], v[7], v[1], v[16], v[17], v[45], v[13], v[18], v[0]);
        ++letteringUpdates;
    }
    if (targetChanged[vuMeterModeId])
    {
        const int mode = int(targetRaw[vuMeterModeId]);
        auto& vu = *vuMeter;
        vu.mGainReduction = mode == 1;
        if (mode == 0)
        {
            vu.mScaleLow = -60.0f;
            vu.mScaleHigh = -20.0f;
            vu.mLampThreshold = 0.1f;
        }
        else
        {
            vu.mScaleLow = -35.0f;
            vu.mScaleHigh = -12.0f;
            vu.mLampThreshold = 1.0f;
        }
    }
    // The spectrum is analysed while the advanced pane is open, with metering on or off; opening the
    // pane drops the audio collected before.
    if (advancedPaneOpen.load())
    {
        if (paneJustOpened)
            spectrum->reset();
        spectrum->prepareForDrawing(spectrumCurve.data(), seconds);
    }
    if (displayedChanged[rippleAmountId] || targetChanged[rippleFilterId])
        tubeRipple->setRipple(displayedRaw[rippleAmountId], targetRaw[rippleFilterId]);
    paneJustOpened = false;
}

ZYLRange<float> ZYL0717KivSketch::sectionFrequencyRange(float width) noexcept
{
    constexpr float ln20 = 2.9957323f;
    constexpr float ln1000 = 6.9077549f;
    const float inner = width - 78.0f;
    return {std::exp(ln20 + ln1000 * (-39.0f / inner)), std::exp(ln20 + ln1000 * ((width - 39.0f) / inner))};
}

void ZYL0717KivSketch::onSetAdvancedPaneOpen()
{
    paneJustOpened = true;
}
