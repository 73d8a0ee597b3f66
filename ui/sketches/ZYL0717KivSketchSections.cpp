// ZYL0717KivSketch: the per-frame work of the two section displays: display scale, response and level
// compensation, trim marker, handle values, curves, trim line and the scale strip's hover.
#include "ui/sketches/ZYL0717KivSketch.h"

#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/ParameterLaws.h"
#include "ui/sketches/ZYL0717FilterBackground.h"
#include "ui/sketches/ZYL0717FilterControls.h"
#include "ui/sketches/ZYL0717FilterTrimLine.h"
#include "ui/sketches/ZYL0717SectionResponse.h"
#include "ui/sketches/ZYL0717SharedFilterWrapper.h"
#include "ui/sketches/ZYLFreqResp.h"
#include "ui/sketches/ZYLLevelIndicator.h"

#include <cmath>

namespace
{
// Turns the set's parameter values into the state of the two section displays. Target values
// choose the page and feed the display scales and handles, while displayed values feed the
// response and the trim line. The computed response stays in the section object, so a frame
// without changes reuses it for the marker. With the pane open the curve comes first, then its
// heights, then the handles and the spectrum that read those heights.
constexpr std::size_t advPageId = 43;

/** Heights above the bottom edge of the curve's drawn points, into its scratch array. */
void curveHeights(ZYLFreqResp& curve)
{
    for (std::uint32_t i = 0; i < curve.mNumPoints; ++i)
        curve.mScratch.data[i] = curve.height - curve.mY.data[i];
}

// Every curve is marked dirty on each call, whereas the trim line, background and handles are
// touched only if their range differs from g. A g of 12 makes the curves run from -12 to 12 dB.
void applyGainRange(ZYL0717SharedFilterWrapper& display, ZYL0717FilterControls& handles, float g)
{
    for (const auto& curve : display.mCurves)
    {
        curve->mRange = {-g, g};
        curve->markDirty();
    }
    if (display.mTrimLine->mGainRange != g)
    {
        display.mTrimLine->mGainRange = g;
        display.mTrimLine->markDirty();
    }
    if (display.mBackground->mGainRange.load() != g)
    {
        display.mBackground->mGainRange.store(g);
        display.mBackground->markDirty();
    }
    if (handles.mGainRange.load() != g)
    {
        handles.mGainRange.store(g);
        handles.markDirty();
    }
}
} // namespace

void ZYL0717KivSketch::prepareSections(float seconds)
{
    const bool emphasisPage = int(targetRaw[advPageId]) == 1;
    sectionGroups = emphasisPage ? &ZYL0717Sketch::emphasisPids : &ZYL0717Sketch::filterPids;
    const auto& groups = *sectionGroups;
    using namespace ZYL0717Sketch;

    // Display scale of each section.
    for (const auto& [scaleId, display, handles] :
         {std::tuple{std::size_t(31), filterDisplay.get(), filterHandles.get()},
          std::tuple{std::size_t(41), emphasisDisplay.get(), emphasisHandles.get()}})
        if (targetChanged[scaleId])
            applyGainRange(*display, *handles, gainRangeFor(targetRaw[scaleId]));

    // The shown section's response, only when one of its values or the page moved.
    const bool displayedEmphasis = int(displayedRaw[advPageId]) == 1;
    bool recompute = displayedChanged[advPageId];
    // The lists include the display scales, ids 31 and 41, so a scale change also has the curves
    // handed the response again, though no response value moved.
    for (const auto id : displayedEmphasis ? emphasisSectionIds : filterSectionIds)
        recompute = recompute || displayedChanged[id];
    const auto& low = groups.at(LowBand);
    const auto& high = groups.at(HighBand);
    const std::uint32_t trimId = groups.at(Trim).at(0);
    const float trim = displayedRaw[trimId];
    if (recompute)
    {
        ZYL0717SectionResponse::Values values;
        values.lowFrequencyHz = displayedRaw[low[Freq]];
        values.lowResonanceDb = displayedRaw[low[Reso]];
        values.lowSlopePercent = displayedRaw[low[Slope]];
        values.highFrequencyHz = displayedRaw[high[Freq]];
        values.highResonanceDb = displayedRaw[high[Reso]];
        values.highSlopePercent = displayedRaw[high[Slope]];
        values.tiltDb = displayedRaw[groups.at(Tilt).at(0)];
        values.trimDb = trim;
        section->compute(values, emphasisPage);
        ++responseComputations;
    }
    // The curves are filled only with the pane open, so a response computed while it was closed
    // has not reached them. Opening the pane therefore counts as a change, or they would keep the
    // older one.
    const bool curvesChanged = recompute || paneJustOpened;

    // The trim marker shows the level compensation plus the trim, cut toward zero to the trim's step.
    {
        const auto step = KivDSPStepAt(ZYL0717KivDSP_Parameters.at(trimId), 0.0f, ZYLParameterGranularity::Standard);
        const float unit = float(step.numerator) / float(step.denominator);
        // With a step of 1/10, a sum of 1.37 dB gives trunc(13.7) = 13 and shows 1.3, and -1.37
        // shows -1.3. Only the current page's marker is advanced.
        const float r = std::trunc((section->mCompensation + trim) / unit) * unit;
        (emphasisPage ? emphasisDisplay : filterDisplay)->mTrimReadout->setValueForTimeElapsed(r, seconds);
    }

    // Handle values, in parameter units.
    bool filterValuesChanged = false;
    // Both sections' handles take new values, even off their page or with the pane closed, so
    // neither goes stale. The flags are separate because each section's handles are prepared only
    // on their own page.
    bool emphasisValuesChanged = false;
    for (const auto& [handles, changed] :
         {std::pair{filterHandles.get(), &filterValuesChanged}, std::pair{emphasisHandles.get(), &emphasisValuesChanged}})
        for (const auto id : handles->mPids.allPids)
            if (id < numValues && targetChanged[id])
            {
                handles->setValue(id, targetRaw[id]);
                *changed = true;
            }

    if (advancedPaneOpen.load())
    {
        if (paneJustOpened)
            resetSpectrum();
        if (!emphasisPage)
        {
            auto& curve = *filterDisplay->mCurves.front();
            if (curvesChanged)
                curve.setResp(section->mResponse.data);
            // Fills the scratch array that the handles and the spectrum read next, so it has to
            // run before both.
            curveHeights(curve);
            filterHandles->prepareForDrawing(curve.mScratch.data, seconds, filterValuesChanged, curvesChanged);
            prepareSpectrum(curve.mScratch.data, seconds);
        }
        else
        {
            auto& first = *emphasisDisplay->mCurves.at(0);
            auto& second = *emphasisDisplay->mCurves.at(1);
            if (curvesChanged)
            {
                // The de-emphasis curve mirrors the response about the trim.
                for (std::uint32_t i = 0; i < pointCount; ++i)
                    work.data[i] = 2.0f * trim - section->mResponse.data[i];
                // For a trim of 2 dB, a response of 5 dB is mirrored to -1 dB, each 3 dB away from
                // the trim.
                first.setResp(section->mResponse.data);
                second.setResp(work.data);
            }
            curveHeights(first);
            curveHeights(second);
            emphasisHandles->prepareForDrawing(first.mScratch.data, seconds, emphasisValuesChanged, curvesChanged);
            // The spectrum takes the heights of the de-emphasis curve here, while the handles take
            // those of the first curve.
            prepareSpectrum(second.mScratch.data, seconds);
        }
    }

    // The trim line follows the trim, and shows at 0 dB while the trim control has the focus.
    const bool focused = focusValue == std::int32_t(trimId);
    // A page change counts too: trimId now names the other section's trim, and that display's line
    // received no levels while its page was hidden.
    const bool focusChanged = focused != trimFocused || targetChanged[advPageId];
    trimFocused = focused;
    if (focusChanged || displayedChanged[trimId])
    {
        auto& line = *(emphasisPage ? emphasisDisplay : filterDisplay)->mTrimLine;
        if (focusChanged || line.mLevel != trim)
        {
            line.mLevel = trim;
            line.markDirty();
        }
    }

    // The scale strip's hover brightens the scale's labels.
    for (const auto& [handles, display] :
         {std::pair{filterHandles.get(), filterDisplay.get()}, std::pair{emphasisHandles.get(), emphasisDisplay.get()}})
    {
        auto& background = *display->mBackground;
        const bool hover = handles->mHoverScaleStrip.load();
        // Only a flip of the hover starts the animation; without the comparison it would be
        // started again on each frame.
        if (hover != background.mHoverStrip)
        {
            background.mHoverStrip = hover;
            background.mHoverAnimation.start();
            background.markDirty();
        }
    }
}
