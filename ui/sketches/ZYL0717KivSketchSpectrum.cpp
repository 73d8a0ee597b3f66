// ZYL0717KivSketch's spectrum members. installSpectrum makes the ZYL0717ColorBars that filterDisplay
// and emphasisDisplay both draw and registers it for the engine's output blocks, which the channel
// holds for the editor's tick. prepareAheadOfFrame, on the tick, drains and analyses those blocks and
// returns whether a frame is due for them; prepareSpectrum, in the frame, takes the newest analysis
// with the heights of the displayed curve.
#include "ui/sketches/ZYL0717KivSketch.h"

#include "dsp/blocks/meters/MeterMessaging.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "ui/sketches/ZYL0717ColorBars.h"
#include "ui/sketches/ZYL0717SharedFilterWrapper.h"

void ZYL0717KivSketch::installSpectrum(const ZYLSketch::AudioParams& audio, MeterMessaging* channel)
{
    spectrum = std::make_shared<ZYL0717ColorBars>(FilterDisplayId, audio, frequencyRange);
    if (channel != nullptr)
    {
        channel->AddMeterSink<SharedMeterTypes::ZYLAudioBufferMeter<float>>(
            ZYL0717DSP::SpectrumMeter, 0, &ZYL0717ColorBars::processMeterData, spectrum, audio.numOutputs,
            audio.engineBlockSize);
        // Whether the blocks show anything is known only once they are analysed: the tick does that
        // before it decides on a frame, so they never wake the render thread themselves.
        channel->setDrainedApart(ZYL0717DSP::SpectrumMeter, 0, true);
    }
    filterDisplay->mSpectrum = spectrum;
    emphasisDisplay->mSpectrum = spectrum;
}

void ZYL0717KivSketch::resetSpectrum()
{
    spectrum->askReset();
}

void ZYL0717KivSketch::prepareSpectrum(const float* curveHeights, float)
{
    spectrum->takeAnalysis(curveHeights);
}

bool ZYL0717KivSketch::prepareAheadOfFrame(bool frameCanFollow, bool frameComing, bool withSketches)
{
    if (!frameCanFollow)
        return false;
    spectrum->applyAskedReset();
    // The blocks are taken in for every frame that comes anyway, as the meters' records are, and
    // otherwise only while the bars show and either new blocks wait or the bars have not come to rest.
    const bool shown = spectrumShown.load();
    const bool news = meterChannel != nullptr && meterChannel->hasNews(ZYL0717DSP::SpectrumMeter, 0);
    if (!frameComing && !(shown && (news || !spectrum->atRest())))
        return false;
    if (meterChannel != nullptr)
        meterChannel->DrainKeyToSinks(ZYL0717DSP::SpectrumMeter, 0);
    // Analysed with the pane open, but under a dialog; a frame is due for them only where they show.
    if (!withSketches || !advancedPaneOpen.load())
        return false;
    return spectrum->analyse(frameComing) && shown;
}
