// ZYL0717KivSketch: the colour-bar spectrum of the output, one object shared by the filter and
// emphasis displays. It is as wide as the filter display (the width sets the number of bars), takes
// the output blocks of the engine's spectrum meter, starts afresh when the advanced pane opens and is
// analysed once a frame under the response curve of the display on show.
#include "ui/sketches/ZYL0717KivSketch.h"

#include "dsp/blocks/meters/MeterMessaging.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "ui/sketches/ZYL0717ColorBars.h"
#include "ui/sketches/ZYL0717SharedFilterWrapper.h"

void ZYL0717KivSketch::installSpectrum(const ZYLSketch::AudioParams& audio, MeterMessaging* channel)
{
    spectrum = std::make_shared<ZYL0717ColorBars>(FilterDisplayEntry, audio, frequencyRange);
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
