// ZYL0717KivSketch: building the product's sketches and their per-frame values.
#include "ui/sketches/ZYL0717KivSketch.h"

#include "core/tables/KiSketches.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "ui/sketches/ZYLLevelMeter.h"
#include "ui/sketches/ZYLVUMeter.h"

namespace
{
constexpr std::size_t vuMeterModeId = 22;
} // namespace

ZYL0717KivSketch::ZYL0717KivSketch(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                                   std::shared_ptr<MeterMessaging> channel)
    : KivSketchAbstract(visual, audio, channel)
{
    using Preset = ZYLLevelMeter::ColorPreset;
    vuMeter = std::make_shared<ZYLVUMeter>(audio);
    inputMeter = std::make_shared<ZYLLevelMeter>(0, Preset::Standard);
    outputMeter = std::make_shared<ZYLLevelMeter>(1, Preset::Standard);
    gainReductionMeter = std::make_shared<ZYLLevelMeter>(2, Preset::Standard);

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
        channel->AddMeterSink<Block>(ZYL0717DSP::OptoReductionMeter, 0, &ZYLLevelMeter::processMeterData,
                                     gainReductionMeter, outputs, frames);
    }

    addSketch(vuMeter);
    addSketch(inputMeter);
    addSketch(outputMeter);
    addSketch(gainReductionMeter);
}

ZYL0717KivSketch::~ZYL0717KivSketch() = default;

void ZYL0717KivSketch::prepareForDrawing(float)
{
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
    paneJustOpened = false;
}

void ZYL0717KivSketch::onSetAdvancedPaneOpen()
{
    paneJustOpened = true;
}
