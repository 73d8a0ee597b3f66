// KivPresetToolbar: the painted title bar of the preset browser, a 24-unit bar with a soft shadow
// reading "Presets"; it takes no clicks, so the buttons above it and the list below get them.
#pragma once

#include "ui/graphics/KivComponent.h"
#include "ui/presets/KivPresetController.h"

#include <memory>

namespace juce
{

/** Message thread; its painter reads only the scaffold's size and palette on the render thread. */
class KivPresetToolbar : public KivComponent
{
  public:
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        explicit Painter(KivSkiaComponent* component) : PainterBase(component, 0) {}
        /** Shadow, bar and title, in the top 24 units of the component. */
        void skPaint(gfx::Canvas* canvas) override;
    };

    /** The height of the painted bar; the panel gives the component more so the shadow shows. */
    static constexpr float barHeight = 24.0f;

    explicit KivPresetToolbar(std::shared_ptr<KivPresetController> controller);
    ~KivPresetToolbar() override;
    /** The panel places the bar; nothing to lay out. */
    void resized() override {}

    std::shared_ptr<KivPresetController> mController;
    std::shared_ptr<Painter> mPainter;
};

} // namespace juce
