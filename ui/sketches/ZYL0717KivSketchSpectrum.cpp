// ZYL0717KivSketch::installSpectrum makes one ZYL0717ColorBars, registers its processMeterData for the
// engine's SpectrumMeter blocks and gives the same object to filterDisplay and emphasisDisplay;
// resetSpectrum and prepareSpectrum pass reset() and prepareForDrawing() on to it.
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
        channel->AddMeterSink<SharedMeterTypes::ZYLAudioBufferMeter<float>>(
            ZYL0717DSP::SpectrumMeter, 0, &ZYL0717ColorBars::processMeterData, spectrum, audio.numOutputs,
            audio.engineBlockSize);
    filterDisplay->mSpectrum = spectrum;
    emphasisDisplay->mSpectrum = spectrum;
}

void ZYL0717KivSketch::resetSpectrum()
{
    spectrum->reset();
}

void ZYL0717KivSketch::prepareSpectrum(const float* curveHeights, float seconds)
{
    spectrum->prepareForDrawing(curveHeights, seconds);
}
