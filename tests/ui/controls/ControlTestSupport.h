// Fixtures for the control tests: a minimal control kind over any record (the table's row or a
// fixture record), a host parameter whose switch state tests can set, a listener that checks the
// gesture brackets, and the configurations the kinds pass.
#pragma once

#include "core/parameters/KiParameters.h"
#include "core/parameters/KivAudioParameter.h"
#include "core/parameters/ParameterLaws.h"
#include "ui/controls/KivControl.h"
#include "ui/controls/KivControlPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace controltest
{

using juce::KivControl;
using Config = KivControl::KivControlConfig;

/** A slider's configuration (typed numbers, host gestures). */
inline Config sliderConfig(std::uint32_t entryMode = 1)
{
    return {entryMode, false, true, false};
}
/** An indexed control's configuration (choice numbers, wrapping, own gestures per change). */
inline Config indexedConfig()
{
    return {2, true, false, true};
}

/** A host parameter whose availability tests switch. */
struct TestParameter : juce::KivAudioParameter
{
    TestParameter(std::uint32_t id, float raw) : KivAudioParameter(id, raw) {}
    explicit TestParameter(std::uint32_t id) : KivAudioParameter(id, Ki_Parameters[id].defaultValue) {}
    void setHostControl(bool on) { mHostControl.store(on); }
};

/** The smallest kind: presses anchor a drag unless a modifier reset consumed them, drags move the
    value by the distance from the anchor, each tick caches the value text. */
struct TestControl : KivControl
{
    TestControl(juce::KivAudioParameter& parameter, std::uint32_t index, Config config)
        : KivControl(parameter, index, config)
    {
    }
    TestControl(juce::KivAudioParameter& parameter, std::uint32_t index, Config config, const KiParameter& record)
        : KivControl(parameter, index, config, record)
    {
    }

    void mouseDown(const juce::MouseEvent& e) override
    {
        ++presses;
        if (handleMouseDown(e) || handleOptionClickReset(e))
            return;
        const auto p = e.position;
        mDragAnchor = mRecord.horizontal ? juce::Point<int>(int(p.x), 0) : juce::Point<int>(0, int(p.y));
        mDragStartValue = mValue.load();
    }
    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (handleMouseDrag(e, e.position))
            return;
        const auto anchor = mDragAnchor.get().toFloat();
        const juce::Point<float> distance = mRecord.horizontal ? juce::Point<float>(e.position.x - anchor.x, 0.0f)
                                                               : juce::Point<float>(0.0f, e.position.y - anchor.y);
        setValueFromDistance(mDragStartValue.get(), distance, granularityFor(e.mods.withoutMouseButtons()));
    }
    void updateControl() override
    {
        ++updates;
        cacheText(0.0f);
    }
    void onParameterUpdate() override { ++parameterUpdates; }

    int presses = 0;
    int updates = 0;
    int parameterUpdates = 0;
};

/** Parameter units of a host parameter's value. */
inline float rawOf(const juce::KivAudioParameter& parameter)
{
    return parameter.getRawValue();
}

/** The normalised value of a value in parameter units. */
inline float normalised(std::uint32_t index, float raw)
{
    return ZYL0717ParameterFloatValueToPercentage(index, raw);
}

/** Checks the host side of a session: every gesture begin gets exactly one end for its index, and a
    parameter it watches for gestures changes only inside one. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int index, float value) override
    {
        ++changes[index];
        values.push_back(value);
        if (gestureTaking && open[index] == 0)
            ++changesOutsideGestures;
    }
    void parameterGestureChanged(int index, bool starting) override
    {
        if (starting)
        {
            ++begins[index];
            if (++open[index] > 1)
                ++nestedBegins;
        }
        else
        {
            ++ends[index];
            if (--open[index] < 0)
                ++unmatchedEnds;
        }
    }
    bool balanced() const
    {
        for (const auto& [index, n] : open)
            if (n != 0)
                return false;
        return nestedBegins == 0 && unmatchedEnds == 0;
    }
    void clear() { *this = GestureLog(); }

    bool gestureTaking = false; ///< count changes outside gestures as faults
    std::map<int, int> changes, begins, ends, open;
    std::vector<float> values;
    int changesOutsideGestures = 0;
    int nestedBegins = 0;
    int unmatchedEnds = 0;
};

} // namespace controltest
