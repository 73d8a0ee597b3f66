// The editor's side of the control tests, over the rig's window: test controls placed at their
// records' bounds in the rig's editor, the 16 ms tick (the control's half of the editor's parameter
// update, fed from getValueIfUpdated, then update) and the preference members the editor writes.
#pragma once

#include "ControlRig.h"
#include "ControlTestSupport.h"

#include <memory>
#include <vector>

namespace controltest
{

/** Places a control at its record's bounds in the rig's editor and updates it once with force, as the
    editor does when it builds its controls. */
inline void placeAtRecordBounds(controlrig::Rig& rig, juce::KivControl& control)
{
    const auto& b = control.mRecord.bounds;
    control.setBounds(int(b.x), int(b.y), int(b.width), int(b.height));
    rig.editor->addAndMakeVisible(control);
    control.update(true);
}

/** One tick of the editor's timer over these controls: deliver changed values, then update each. */
template <typename Controls>
void tickControls(controlrig::Rig& rig, const Controls& controls)
{
    for (const auto& control : controls)
    {
        float value = 0.0f;
        if (rig.processor->getKivParameterUIs()[control->mParameterIndex]->getValueIfUpdated(value))
            control->updateParameterValue(value);
        control->update(false);
    }
}

class ControlHost
{
  public:
    explicit ControlHost(controlrig::Rig& rigIn) : rig(rigIn) {}

    /** Adds a test control over parameter id of the rig's processor (with a record of the caller's
        when given) at the record's bounds, and ticks it once with force, as the editor does. */
    TestControl& add(std::uint32_t id, Config config, const KiParameter* record = nullptr)
    {
        auto& parameter = rig.processor->getKivParameter(id);
        auto control = record != nullptr ? std::make_shared<TestControl>(parameter, id, config, *record)
                                         : std::make_shared<TestControl>(parameter, id, config);
        placeAtRecordBounds(rig, *control);
        controls.push_back(control);
        return *control;
    }

    /** One tick: deliver changed values, then update every control. */
    void tick() { tickControls(rig, controls); }

    /** The four preference members (and the framework's focus-on-click flag the first one sets). */
    void setPrefs(int focusMode, bool scrolling, bool tooltips, int coarse)
    {
        rig.editor->setWantsKeyboardFocus(true);
        for (auto& control : controls)
        {
            control->mFocusMode.store(focusMode);
            control->mScrollEnabled.store(scrolling);
            control->mTooltipsEnabled.store(tooltips);
            control->mCoarse.store(coarse);
            control->setMouseClickGrabsKeyboardFocus(focusMode == 0);
        }
    }

    ~ControlHost()
    {
        for (auto& control : controls)
            rig.editor->removeChildComponent(control.get());
    }

    controlrig::Rig& rig;
    std::vector<std::shared_ptr<TestControl>> controls;
};

} // namespace controltest
