// ZYL0717SharedFilterWrapper: building a section display's parts and passing on its drawing.
#include "ui/sketches/ZYL0717SharedFilterWrapper.h"

#include "ui/sketches/ZYL0717FilterBackground.h"
#include "ui/sketches/ZYL0717FilterTrimLine.h"
#include "ui/sketches/ZYLFreqResp.h"
#include "ui/sketches/ZYLLevelIndicator.h"

// Builds the sketches of one section display and shares them through public pointers, which the
// set uses to feed them. draw passes on to the spectrum alone, and setDarkMode to the curves
// alone. mSpectrum starts empty and is filled from outside, since both displays hold the same
// spectrum.
ZYL0717SharedFilterWrapper::ZYL0717SharedFilterWrapper(std::int32_t displayId, std::int32_t readoutId,
                                                       std::int32_t trimLineId, const ZYLSketch::AudioParams& audio,
                                                       unsigned curveCount, ZYLRange<float> freqRange,
                                                       bool isEmphasis)
    : ZYLSketch(displayId)
{
    usesSkiaLayer = false;
    mTrimLine = std::make_shared<ZYL0717FilterTrimLine>(trimLineId, isEmphasis ? 42u : 32u);
    mBackground = std::make_shared<ZYL0717FilterBackground>(displayId, freqRange);
    mTrimReadout = std::make_shared<ZYLLevelIndicator>(readoutId, audio);
    // prepareSections takes the first curve of the filter display and the first two of the
    // emphasis display, so they need at least one and two.
    for (unsigned i = 0; i < curveCount; ++i)
        mCurves.push_back(std::make_shared<ZYLFreqResp>(displayId, freqRange));
    mTrimReadout->mMarkerSide = 0;
    mTrimReadout->mVertical = true;
    mTrimReadout->mWindowMode = ZYLLevelIndicator::Average;
    mTrimReadout->mGlideMs = 250.0f;
}

ZYL0717SharedFilterWrapper::~ZYL0717SharedFilterWrapper()
{
    mCurves.clear();
    mTrimReadout.reset();
    mBackground.reset();
    mTrimLine.reset();
    // Drops only this display's share; the spectrum lives on while the set or the other display
    // holds it.
    mSpectrum.reset();
}

void ZYL0717SharedFilterWrapper::draw(juce::KivOpenGLContext* context)
{
    if (mSpectrum != nullptr)
        mSpectrum->draw(context);
}

void ZYL0717SharedFilterWrapper::setDarkMode(bool dark)
{
    for (const auto& curve : mCurves)
        curve->setDarkMode(dark);
}
