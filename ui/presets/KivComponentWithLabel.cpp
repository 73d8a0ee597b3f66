// The label painter of the dialogs' labelled rows.
#include "ui/presets/KivComponentWithLabel.h"

#include "ui/graphics/KivTextCache.h"

namespace juce
{
namespace
{
const KivTextStyle labelStyle{KivTypeface::TextRegular, 14.0f, 0xFFFFFFFF, KivAlign::Left};
// Sharing the label's rectangle works because this style aligns right while the label aligns left.
const KivTextStyle optionalStyle{KivTypeface::TextItalic, 10.0f, 0x88FFFFFF, KivAlign::Right};
} // namespace

void KivLabelPainter::skPaint(gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    const auto area = gfx::Rect::makeXYWH(float(mLabelRect.getX()), float(mLabelRect.getY()),
                                          float(mLabelRect.getWidth()), float(mLabelRect.getHeight()));
    // The tag is drawn first, so the label lies on top where a long one reaches it. mLabel is
    // const, so its c_str() stays valid throughout the draw.
    if (mOptional)
        KivDrawSimpleString(canvas, area, "Optional", optionalStyle, KivAlign::Centre);
    KivDrawSimpleString(canvas, area, mLabel.c_str(), labelStyle, KivAlign::Centre);
}

} // namespace juce
