// KivProductInfoHeader: the product information header, the maker's name with the plug-in's
// version over the product's symbol, whose foot the header's bottom edge cuts off.
#pragma once

#include "ui/graphics/KivComponent.h"
#include "ui/graphics/KivParagraph.h"

#include <memory>

namespace juce
{

/** A painted component that installs its painter; where it sits is the preset views' business. */
class KivProductInfoHeader : public KivComponent
{
  public:
    /** Paints the header at the scaffold's size on the render thread. The paragraph is built at the
        first paint and laid out at every paint (a layout for an unchanged width keeps the last). */
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        explicit Painter(KivSkiaComponent* component) : PainterBase(component, 0) {}
        ~Painter() override;
        void skPaint(gfx::Canvas* canvas) override;

        KivParagraph mParagraph;
    };

    KivProductInfoHeader();

    std::shared_ptr<Painter> painter;
};

} // namespace juce
