/*
 * Paints a popup-menu row in two layers on one canvas and tells the menu how much room the drawing
 * needs. The look-and-feel's row goes down first and the drawing over it. Painting and measuring
 * share the same 16-unit indent, so the two must change together. Highlighting picks which drawing
 * is painted, but the size comes from the plain one alone.
 */
#include "ui/graphics/KivDrawableCustomComponent.h"

#include "ui/graphics/KivLookAndFeel.h"
#include "ui/graphics/KivSkiaComponent.h"

#include <cmath>

namespace juce
{

namespace
{
/** Space left of the drawing for the tick. */
constexpr float drawingIndent = 16.0f;
} // namespace

KivDrawableCustomComponent::KivDrawableCustomComponent(const PopupMenu::Item& item,
                                                       const KivDrawableComposite& composite,
                                                       const KivDrawableComposite& highlightedComposite)
    : mItem(item), mComposite(composite), mHighlightedComposite(highlightedComposite)
{
}

void KivDrawableCustomComponent::paint(Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    KivSkiaComponent::simpleSkiaPaintOnce(
        g, Rectangle<float>(0.0f, 0.0f, float(width), float(height)),
        [this, width, height](gfx::Canvas* canvas)
        {
            // Another look-and-feel has no such drawing; failing here would end the host from inside
            // a framework paint, so the drawing is shown alone.
            if (auto* lookAndFeel = dynamic_cast<KivLookAndFeel*>(&getLookAndFeel()))
                lookAndFeel->drawSkiaPopupMenuItem(canvas, {0, 0, width, height}, isItemHighlighted(), mItem,
                                                   PopupMenu::Options(), false);
            canvas->save();
            canvas->translate(drawingIndent, 0.0f);
            (isItemHighlighted() ? mHighlightedComposite : mComposite).skiaDraw(canvas);
            canvas->restore();
        });
}

void KivDrawableCustomComponent::getIdealSize(int& idealWidth, int& idealHeight)
{
    const auto extent = mComposite.extent();
    if (!extent)
    {
        idealWidth = int(drawingIndent);
        idealHeight = 0;
        return;
    }
    // The right and bottom edges count here, not the width and height, because the drawing is
    // painted from its own origin: a right edge of 40.2 gives 41 + 16 = 57.
    idealWidth = int(std::ceil(extent->getRight())) + int(drawingIndent);
    idealHeight = int(std::ceil(extent->getBottom()));
}

} // namespace juce
