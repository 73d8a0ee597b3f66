// KivComponent: the base of every control and widget of the editor, a painted component that hands
// clicks to its container, lets clicks fall through while disabled and is ticked by the editor's
// timer; KivTooltipClient: the tooltip text a control shows only over its active area.
#pragma once

#include "core/signals/KivSignals.h"
#include "ui/graphics/KivSkiaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

class KivComponent : public KivSkiaComponent
{
  public:
    /** Plain components pass a press on to their container unchanged; controls override this. */
    void mouseDown(const MouseEvent& e) override;
    /** Takes clicks, and lets its children take them, exactly while neither it nor an ancestor is
        disabled; then emits enablementSignal. */
    void enablementChanged() override;
    void skiaPaint(gfx::Canvas*) override {}

    using Component::mouseExit;
    /** Called by a container when the pointer leaves it; controls override this. */
    virtual void mouseExit() {}
    /** The editor's per-frame tick (message thread): advance animations, publish paint data, and
        say whether anything changed. Containers tick their children while showing (or when forced)
        and return the OR of the answers. */
    virtual bool update(bool force);

    /** Emitted whenever the component's enablement changes. */
    KivSignals::Signal<void()> enablementSignal;
};

/** A tooltip that the framework's tooltip window shows only while the derived component copies
    tooltipText into the framework's tooltip text: while the pointer is over its active area and not
    pressing. */
class KivTooltipClient : public SettableTooltipClient
{
  public:
    bool mouseOver = false;    ///< the pointer is inside the component
    bool tooltipShown = false; ///< the framework's tooltip text currently holds tooltipText
    String tooltipText;        ///< the text to show, kept back until the component shows it
};

} // namespace juce
