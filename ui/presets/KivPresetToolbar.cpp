// KivPresetToolbar: construction and painting of the preset browser's title bar.
#include "ui/presets/KivPresetToolbar.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KivTextCache.h"

namespace juce
{

// Paints the strip across the top of the preset browser and sets up the component that owns the
// painter. The width is read from the component on each paint, while the height is fixed, so only
// the width follows a resize.
void KivPresetToolbar::Painter::skPaint(gfx::Canvas* canvas)
{
    const float w = float(scaffold->data.bounds.getWidth());
    const auto bar = gfx::Rect::makeLTRB(0.0f, 0.0f, w, barHeight);

    gfx::Paint shadow(0xBF000000);
    shadow.maskFilter = gfx::MaskFilter::makeBlur(gfx::BlurStyle::normal, gfx::blurRadiusToSigma(5.0f), true);
    canvas->drawRect(gfx::Rect::makeLTRB(2.0f, 2.0f, w - 2.0f, barHeight - 2.0f), shadow);

    // Drawn after the shadow so that only the blur spilling past the edges stays visible. Forcing
    // alpha to 255 keeps the shadow from showing through a translucent palette colour.
    canvas->drawRect(bar, gfx::Paint(scaffold->findColorInPalette(KivLookAndFeel::toolbarColorId).withAlpha(std::uint8_t(255)).getARGB()));

    KivTextStyle title;
    title.typeface = KivTypeface::TextBold;
    title.size = 15.0f;
    title.color = scaffold->findColorInPalette(KivLookAndFeel::textColorId).getARGB();
    title.align = KivAlign::Centre;
    KivDrawSimpleString(canvas, bar, "Presets", title, KivAlign::Centre);
}

KivPresetToolbar::KivPresetToolbar(std::shared_ptr<KivPresetController> controller)
    : mController(std::move(controller)), mPainter(std::make_shared<Painter>(this))
{
    setPainter(mPainter);
    setInterceptsMouseClicks(false, false);
}

KivPresetToolbar::~KivPresetToolbar() = default;

} // namespace juce
