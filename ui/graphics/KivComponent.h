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
    /** The pointer is over the active area and not pressing: the framework's tooltip text takes
        tooltipText, unless it holds it already. */
    void showTooltip()
    {
        if (tooltipShown)
            return;
        setTooltip(tooltipText);
        tooltipShown = true;
    }
    /** Empties the framework's tooltip text when it holds tooltipText. */
    void hideTooltip()
    {
        if (!tooltipShown)
            return;
        setTooltip({});
        tooltipShown = false;
    }
    /** The pointer entered the component: mouseOver is set, and the tooltip shows when enabled
        (tooltips switched on) and the whole component is its active area. */
    void tooltipPointerEntered(bool showNow)
    {
        mouseOver = true;
        if (showNow)
            showTooltip();
    }
    /** The pointer moved inside the component: the tooltip shows exactly while it is over the
        active area, tooltips are enabled and mouseOver is set. */
    void tooltipPointerMoved(bool overActiveArea, bool enabled)
    {
        if (overActiveArea && enabled && mouseOver)
            showTooltip();
        else
            hideTooltip();
    }
    /** The pointer left the component: the tooltip hides and mouseOver is cleared. */
    void tooltipPointerLeft()
    {
        hideTooltip();
        mouseOver = false;
    }
    /** A press hides the tooltip (mouseOver stays as it is). */
    void tooltipPressed() { hideTooltip(); }
    /** Replaces the kept text; a tooltip open over the component follows it. */
    void replaceTooltipText(const String& text)
    {
        if (text == tooltipText)
            return;
        tooltipText = text;
        if (mouseOver && tooltipShown)
            setTooltip(tooltipText);
    }

    bool mouseOver = false;    ///< the pointer is inside the component
    bool tooltipShown = false; ///< the framework's tooltip text currently holds tooltipText
    String tooltipText;        ///< the text to show, kept back until the component shows it
};

} // namespace juce
