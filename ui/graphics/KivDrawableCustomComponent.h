// KivDrawableCustomComponent: a popup-menu item that shows a drawing (a choice text drawn as
// outlines) beside the look-and-feel's item background, in its highlighted or plain form.
#pragma once

#include "ui/graphics/KivDrawable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

class KivDrawableCustomComponent : public PopupMenu::CustomComponent
{
  public:
    /** Copies the item and both drawings. */
    KivDrawableCustomComponent(const PopupMenu::Item& item, const KivDrawableComposite& composite,
                               const KivDrawableComposite& highlightedComposite);

    /** Paints through the framework: the item's background and text by the look-and-feel (when it is
        the editor's KivLookAndFeel; any other draws only the drawing), then the drawing 16 units to
        the right, highlighted or plain as the item is. */
    void paint(Graphics& g) override;
    /** The union of the drawing's extents (each path's bounds, else its framework outline's, where
        both sides are above 0), rounded up, plus 16 in width; 16 x 0 without any extent. */
    void getIdealSize(int& idealWidth, int& idealHeight) override;

    PopupMenu::Item mItem;
    KivDrawableComposite mComposite;
    KivDrawableComposite mHighlightedComposite;
};

} // namespace juce
