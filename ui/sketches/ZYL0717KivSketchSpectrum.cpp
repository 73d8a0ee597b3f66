// ZYL0717KivSketch: the colour-bar spectrum's hooks. Until a spectrum is made here, both section
// displays show none and these do nothing.
#include "ui/sketches/ZYL0717KivSketch.h"

#include "ui/sketches/ZYL0717SharedFilterWrapper.h"

void ZYL0717KivSketch::installSpectrum(const ZYLSketch::AudioParams&, MeterMessaging*)
{
    filterDisplay->mSpectrum = spectrum;
    emphasisDisplay->mSpectrum = spectrum;
}

void ZYL0717KivSketch::resetSpectrum()
{
    if (spectrum != nullptr)
        spectrum->reset();
}

void ZYL0717KivSketch::prepareSpectrum(const float*, float seconds)
{
    if (spectrum != nullptr)
        spectrum->prepareForDrawing(seconds);
}
