// ZYL0717KivSketch: building the product's sketches and their per-frame values.
#include "ui/sketches/ZYL0717KivSketch.h"

#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/ParameterLaws.h"
#include "core/tables/KiSketches.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "ui/sketches/ZYL0717ColorBars.h"
#include "ui/sketches/ZYL0717FilterBackground.h"
#include "ui/sketches/ZYL0717FilterControls.h"
#include "ui/sketches/ZYL0717FilterTrimLine.h"
#include "ui/sketches/ZYL0717SectionResponse.h"
#include "ui/sketches/ZYL0717SharedFilterWrapper.h"
#include "ui/sketches/ZYL0717TapeWowSketch.h"
#include "ui/sketches/ZYL0717TubeRippleSketch.h"
#include "ui/sketches/ZYL0717VariableFontSketch.h"
#include "ui/sketches/ZYLFreqResp.h"
#include "ui/sketches/ZYLLevelIndicator.h"
#include "ui/sketches/ZYLLevelMeter.h"
#include "ui/sketches/ZYLVUMeter.h"

#include <algorithm>
#include <cmath>

namespace
{
// Creates the meters, displays and handles, connects them to the engine's meter records, and then
// keeps them up to date frame by frame. The constructor sets up everything except the handles'
// controls, which arrive later through addSketchComponents. Before a frame, prepareForDrawing
// passes on just the parameter values that changed. Whenever the draw list has been made,
// drawListMade tells the meter channel which records are worth waking the reader for, so that
// hidden or silent sketches cost no frames.
constexpr std::size_t vuMeterModeId = 22;
constexpr std::size_t rippleAmountId = 54;
constexpr std::size_t rippleFilterId = 56;

// The lettering's parameters in the order updateWGHT takes them: tube, tape, drive, tube on, tape on,
// wow, opto, opto on, power.
constexpr std::size_t letteringIds[] = {2, 7, 1, 16, 17, 45, 13, 18, 0};
} // namespace

// The frequency range comes from the filter display's width and is shared by both displays and
// both sets of handles. A null channel is allowed: the sketches are then built without any meter
// sinks.
ZYL0717KivSketch::ZYL0717KivSketch(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                                   std::shared_ptr<MeterMessaging> channel)
    : KivSketchAbstract(visual, audio, channel),
      frequencyRange(displayRange(Ki_Sketches.at(FilterDisplayId).bounds.width))
{
    using Preset = ZYLLevelMeter::ColorPreset;
    vuMeter = std::make_shared<ZYLVUMeter>(audio);
    inputMeter = std::make_shared<ZYLLevelMeter>(InputMeterId, Preset::Standard);
    outputMeter = std::make_shared<ZYLLevelMeter>(OutputMeterId, Preset::Standard);
    calibrationMarker = std::make_shared<ZYLLevelIndicator>(CalibrationMarkerId, audio);
    lettering = std::make_shared<ZYL0717VariableFontSketch>(LetteringId);
    filterHandles = std::make_shared<ZYL0717FilterControls>(
        FilterDisplayId, std::vector<std::shared_ptr<juce::KivSketchControl>>{}, frequencyRange, false);
    emphasisHandles = std::make_shared<ZYL0717FilterControls>(
        EmphasisDisplayId, std::vector<std::shared_ptr<juce::KivSketchControl>>{}, frequencyRange, true);
    gainReductionMeter = std::make_shared<ZYLLevelMeter>(GainReductionId, Preset::Standard);
    filterDisplay = std::make_shared<ZYL0717SharedFilterWrapper>(
        FilterDisplayId, FilterReadoutId, FilterTrimLineId, audio, 1u, frequencyRange, false);
    emphasisDisplay = std::make_shared<ZYL0717SharedFilterWrapper>(
        EmphasisDisplayId, EmphasisReadoutId, EmphasisTrimLineId, audio, 2u, frequencyRange, true);
    tubeRipple = std::make_shared<ZYL0717TubeRippleSketch>();
    tapeWow = std::make_shared<ZYL0717TapeWowSketch>();

    // The first filter curve decides the number of points and the frequencies for the section
    // response and the work buffer, so filterDisplay must exist by now and hold at least one
    // curve.
    const auto& firstCurve = *filterDisplay->mCurves.front();
    pointCount = firstCurve.mNumPoints;
    section = std::make_unique<ZYL0717SectionResponse>(firstCurve.mFrequencies.data, pointCount,
                                                       frequencyRange.second);
    work = ZYLArray<float>(pointCount);
    sectionGroups = &ZYL0717Sketch::filterPids;

    inputMeter->mMapping = &ZYL0717KivSketch::inputMapping;
    calibrationMarker->mMarkerSide = 2;
    calibrationMarker->mVertical = false;
    calibrationMarker->mWindowMode = ZYLLevelIndicator::Minimum;
    calibrationMarker->mGlideMs = 3000.0f;
    auto& gr = *gainReductionMeter;
    gr.mRangeMin = -20.0f;
    gr.mRangeMax = 0.0f;
    gr.mMapping = &ZYL0717KivSketch::gainReductionMapping;
    gr.mOrientation = 1;
    gr.mInverted = 1;
    gr.mRounded = 1;
    gr.mThickness = 9.0f;
    gr.mShowOver = false;
    // Every light slot gets the row's own colour at 0.35 opacity, so the bar does not change
    // colour with its level. The loop includes LightOver.
    const auto& purple = gr.row->color;
    for (std::size_t i = ZYLLevelMeter::LightLow; i <= ZYLLevelMeter::LightOver; ++i)
        gr.mColors[i] = {purple.red, purple.green, purple.blue, 0.35f};
    // The same scale that prepareForDrawing sets for any meter mode other than 0.
    vuMeter->mScaleLow = -35.0f;
    vuMeter->mScaleHigh = -12.0f;
    // Common settings for all curves of both displays. The exception for one emphasis curve has to
    // follow this loop, which would otherwise overwrite its width and layer.
    for (auto* display : {filterDisplay.get(), emphasisDisplay.get()})
        for (const auto& curve : display->mCurves)
        {
            curve->layer = 9;
            curve->mLineWidth = 2.5f;
            curve->mShowGrid = false;
            curve->mShowReference = false;
        }
    // The second emphasis curve becomes a thin, faint line one layer below the others. A display
    // with fewer than two curves would throw here.
    auto& deemphasis = *emphasisDisplay->mCurves.at(1);
    deemphasis.mColour = {0.0f, 0.0f, 0.0f, 0.25f};
    deemphasis.mDarkColour = {1.0f, 1.0f, 1.0f, 0.25f};
    deemphasis.mLineWidth = 0.5f;
    deemphasis.layer = 8;

    if (channel != nullptr)
    {
        using Block = SharedMeterTypes::ZYLAudioBufferMeter<float>;
        // The input meter is sized by the input channels, the other block meters by the output
        // channels.
        const unsigned frames = audio.engineBlockSize;
        const unsigned inputs = audio.numInputs;
        const unsigned outputs = audio.numOutputs;
        channel->AddMeterSink<Block>(ZYL0717DSP::InputMeter, 0, &ZYLLevelMeter::processMeterData, inputMeter,
                                     inputs, frames);
        channel->AddMeterSink<Block>(ZYL0717DSP::OutputMeter, 0, &ZYLLevelMeter::processMeterData,
                                     outputMeter, outputs, frames);
        // The engine's calibration value: (value, frames) a record.
        channel->AddMeterSink<SharedMeterTypes::DataArray<float>>(
            ZYL0717DSP::InputLevelMeter, 0, &ZYLLevelIndicator::processMeterData, calibrationMarker, 2u);
        channel->AddMeterSink<Block>(ZYL0717DSP::VUMeter, 0, &ZYLVUMeter::processMeterData, vuMeter, outputs,
                                     frames);
        channel->AddMeterSink<Block>(ZYL0717DSP::OptoReductionMeter, 0, &ZYLLevelMeter::processMeterData,
                                     gainReductionMeter, outputs, frames);
        // The engine writes each block's wow display values, at most 60 a record.
        channel->AddMeterSink<SharedMeterTypes::DataArray<float>>(
            ZYL0717DSP::WowDisplayMeter, 0, &ZYL0717TapeWowSketch::updatePhasor, tapeWow, 60u);
    }

    // Runs with or without a channel, so the pointer passed may be null.
    installSpectrum(audio, channel.get());

    addSketch(vuMeter);
    addSketch(inputMeter);
    addSketch(outputMeter);
    addSketch(calibrationMarker);
    addSketch(filterHandles);
    addSketch(emphasisHandles);
    addSketch(lettering);
    addSketch(gainReductionMeter);
    // A display's trim line, background, readout and curves are sketches of their own, so each is
    // added besides the wrapper.
    for (const auto& display : {filterDisplay, emphasisDisplay})
    {
        addSketch(display);
        addSketch(display->mTrimLine);
        addSketch(display->mBackground);
        addSketch(display->mTrimReadout);
        for (const auto& curve : display->mCurves)
            addSketch(curve);
    }
    addSketch(tubeRipple);
    addSketch(tapeWow);
}

ZYL0717KivSketch::~ZYL0717KivSketch() = default;

ZYLRange<float> ZYL0717KivSketch::displayRange(float w) noexcept
{
    const float inner = w - 78.0f;
    const float ln20 = 2.9957323f;
    const float ln1000 = 6.9077549f;
    return {std::exp(ln20 + ln1000 * (-39.0f / inner)), std::exp(ln20 + ln1000 * ((w - 39.0f) / inner))};
}

// Each step halves the range, from 33 to 16.5 to 8.25. The fraction is dropped, so 1.9 counts as
// 1, and any choice other than 1 or 2 gives 33.
float ZYL0717KivSketch::gainRangeFor(float scaleChoice) noexcept
{
    switch (int(std::trunc(scaleChoice)))
    {
    case 1:
        return 16.5f;
    case 2:
        return 8.25f;
    default:
        return 33.0f;
    }
}

// Both sets of handles get the full list, after the base class has had it.
void ZYL0717KivSketch::addSketchComponents(const std::vector<std::shared_ptr<juce::KivComponent>>& components)
{
    KivSketchAbstract::addSketchComponents(components);
    filterHandles->addSketchComponents(components);
    emphasisHandles->addSketchComponents(components);
}

// The emphasis handles are asked only if the filter handles decline. Each set declines a control
// outside its own low and high bands.
bool ZYL0717KivSketch::controlKeyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    return filterHandles->keyPressed(key, origin) || emphasisHandles->keyPressed(key, origin);
}

void ZYL0717KivSketch::prepareForDrawing(float seconds)
{
    prepareSections(seconds);
    // Starts from the sketch's own dirty flag, so the lettering is also refreshed when no
    // parameter moved.
    bool letteringChanged = lettering->dirty;
    for (auto id : letteringIds)
        letteringChanged = letteringChanged || displayedChanged[id];
    if (letteringChanged)
    {
        const auto& v = displayedRaw;
        // The ids here must match letteringIds. One that is read here but absent there could
        // change without the lettering following.
        lettering->updateWGHT(v[2], v[7], v[1], v[16], v[17], v[45], v[13], v[18], v[0]);
        ++letteringUpdates;
    }
    // Touched only when the mode changes. Mode 0 takes a lower, wider scale from -60 to -20 and a
    // lamp threshold of 0.1; mode 1 alone shows gain reduction, on the same scale as any higher
    // mode.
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
    // A change in either value passes both on, since setRipple takes them as a pair.
    if (displayedChanged[rippleAmountId] || targetChanged[rippleFilterId])
        tubeRipple->setRipple(displayedRaw[rippleAmountId], targetRaw[rippleFilterId]);
    // Cleared last, so the flag set by onSetAdvancedPaneOpen holds for the whole of one pass and
    // no longer.
    paneJustOpened = false;
}

void ZYL0717KivSketch::onSetAdvancedPaneOpen()
{
    paneJustOpened = true;
}

// Which sketches are visible is read from the draw list, so this has to run again whenever the
// list is rebuilt; otherwise hidden sketches could go on waking the reader.
void ZYL0717KivSketch::drawListMade()
{
    const auto listed = [this](const auto& sketch)
    { return std::find(drawList.begin(), drawList.end(), sketch) != drawList.end(); };
    // The bars stand in whichever section display is shown; their records count as news only while
    // one is (not with the pane closed, nor on the ripple and wow page).
    spectrumShown.store(listed(filterDisplay) || listed(emphasisDisplay));
    // spectrumShown is stored before this return so that it is right without a channel too.
    if (meterChannel == nullptr)
        return;
    // Records that differ only where a meter or the bars show what silence shows wake nothing: the
    // plug-in's own noise far below what they show (tube or tape noise turned low, the residue of
    // the oversampling filters) draws no frames.
    meterChannel->setSilence(ZYL0717DSP::InputMeter, 0, inputMeter->silence());
    meterChannel->setSilence(ZYL0717DSP::OutputMeter, 0, outputMeter->silence());
    meterChannel->setSilence(ZYL0717DSP::VUMeter, 0, vuMeter->silence());
    meterChannel->setSilence(ZYL0717DSP::SpectrumMeter, 0, spectrum->mSilence);
    meterChannel->setWakesReader(ZYL0717DSP::SpectrumMeter, 0, spectrumShown.load());
    const bool wowShown = listed(tapeWow);
    meterChannel->setWakesReader(ZYL0717DSP::WowDisplayMeter, 0, wowShown);
    // While the wow sketch is shown and still gathering values, even a record that repeats the
    // last one has to wake the reader. Hidden, it asks for neither kind of waking.
    meterChannel->setWakesReaderForEveryRecord(ZYL0717DSP::WowDisplayMeter, 0,
                                               wowShown && tapeWow->gathersValues());
    // The calibration marker reads whole windows of the engine's values, shown or not (hidden, it
    // takes each reading at once, so that the pane opens on it): while the same value repeated could
    // still change its reading, every record wakes a frame that drains it. Once the reading holds,
    // a steady input wakes nothing.
    meterChannel->setWakesReaderForEveryRecord(ZYL0717DSP::InputLevelMeter, 0,
                                               calibrationMarker->gathersValues());
}
