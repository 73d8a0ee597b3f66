// The editor's side of the slider and toggle tests, over the rig's window: controls of any kind at
// their records' bounds, the 16 ms tick that delivers changed values and updates them, an undo history
// kept by a parameter manager over the rig's processor, and a log of every parameter's gestures.
#pragma once

#include "ControlHost.h"
#include "ControlRig.h"
#include "ControlTestSupport.h"

#include "core/manager/KivParameterManager.h"
#include "core/undo/KivUndoManager.h"

#include <memory>
#include <vector>

namespace controltest
{

struct KindSession
{
    explicit KindSession(controlrig::Rig& rigIn) : rig(rigIn), manager(*rig.processor, undo)
    {
        for (auto* p : rig.processor->getKivParameters())
            p->addListener(&log);
    }
    ~KindSession()
    {
        for (auto& control : controls)
            rig.editor->removeChildComponent(control.get());
        for (auto* p : rig.processor->getKivParameters())
            p->removeListener(&log);
    }
    KindSession(const KindSession&) = delete;
    KindSession& operator=(const KindSession&) = delete;

    /** Places a control at its record's bounds in the editor and keeps it. */
    template <typename Kind>
    Kind& place(std::shared_ptr<Kind> control)
    {
        placeAtRecordBounds(rig, *control);
        controls.push_back(control);
        return *control;
    }

    /** One tick: deliver changed values, then update every control. */
    void tick() { tickControls(rig, controls); }
    /** Moves the clock on and runs a tick. */
    void wait(double ms)
    {
        rig.clock.advanceMs(ms);
        tick();
    }
    float raw(std::uint32_t id) const { return rig.processor->getKivParameter(id).getRawValue(); }
    /** Sets a value as the host would (no gesture) and delivers it, letting any glide finish. */
    void setRaw(std::uint32_t id, float v)
    {
        rig.processor->getKivParameter(id).setValueNotifyingHost(normalised(id, v));
        settle();
    }
    /** Ticks and paints every control until their animations have ended. */
    void settle()
    {
        for (int i = 0; i < 40; ++i)
        {
            wait(16);
            for (auto& control : controls)
                controlrig::Rig::paint(*control, 1.0f);
        }
        wait(16);
    }
    std::size_t steps() const { return undo.getCurrentIndex(); }

    controlrig::Rig& rig;
    KivUndoManager undo{[this] { return rig.clock.wallMilliseconds(); }};
    KivParameterManager manager;
    GestureLog log;
    std::vector<std::shared_ptr<juce::KivControl>> controls;
};

} // namespace controltest
