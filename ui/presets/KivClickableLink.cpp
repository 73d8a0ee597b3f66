// KivClickableLink: the address, the pointer and the painting of the link.
#include "ui/presets/KivClickableLink.h"

#include "platform/canvas/Drawing2D.h"
#include "platform/system/Browser.h"

namespace juce
{
namespace
{
/** The link's text: bold, 20, opaque white, centred. */
const KivTextStyle linkStyle{KivTypeface::TextBold, 20.0f, 0xFFFFFFFF, KivAlign::Centre};
constexpr std::uint32_t underlineColour = 0x55FFFFFF;
constexpr float underlineWidth = 2.0f;
constexpr float underlineGap = 3.0f;
constexpr float raise = 2.0f;
} // namespace

void KivClickableLink::Painter::skPaint(gfx::Canvas* canvas)
{
    // Clearing the flag before loading the text pairs with the opposite order in setTextAndLink. A
    // text stored between these two lines sets the flag again, so it is shaped on the next paint
    // at the latest.
    if (mTextChanged.exchange(false))
        if (const auto text = mText.load())
            mShapedText.shape(*text, linkStyle, gfx::Point{0.0f, 0.0f});
    if (canvas == nullptr || mShapedText.blob == nullptr)
        return;

    const float w = float(scaffold->data.bounds.getWidth());
    const float h = float(scaffold->data.bounds.getHeight());
    const auto& b = mShapedText.bounds;
    const float tw = b.right - b.left;
    const float th = b.bottom - b.top;
    float x;
    switch (mShapedText.style.align)
    {
    case KivAlign::Left:
        x = -b.left;
        break;
    case KivAlign::Right:
        x = w - b.left - tw;
        break;
    default:
        // The bounds need not start at 0, so their left edge is taken out first. With w = 100,
        // b.left = 2 and b.right = 42, tw is 40 and x = 50 - 2 - 20 = 28, and the text covers 30
        // to 70.
        x = w * 0.5f - b.left - tw * 0.5f;
        break;
    }
    const float y = h * 0.5f - b.top - th * 0.5f - raise;

    gfx::Paint line{gfx::Color(underlineColour)};
    line.antiAlias = true;
    line.style = gfx::Paint::Style::stroke;
    line.strokeWidth = underlineWidth;
    canvas->drawLine(x + b.left, y + b.bottom + underlineGap, x + b.right, y + b.bottom + underlineGap, line);
    mShapedText.draw(canvas, gfx::Point{x, y}, gfx::Rect{});
}

KivClickableLink::KivClickableLink() : mPainter(std::make_shared<Painter>(this))
{
    setPainter(mPainter);
    setWantsKeyboardFocus(false);
}

KivClickableLink::~KivClickableLink() = default;

void KivClickableLink::setTextAndLink(const std::string& text, const std::string& link)
{
    mLink = URL(String::fromUTF8(link.data(), int(link.size())));
    // The text goes in before the flag. The other way round, a paint in between would clear the
    // flag, shape the old text and leave the new one unshown.
    mPainter->mText.store(std::make_shared<std::string>(text));
    mPainter->mTextChanged.store(true);
    skiaRepaint();
}

void KivClickableLink::mouseMove(const MouseEvent&)
{
    setMouseCursor(MouseCursor::PointingHandCursor);
}

void KivClickableLink::mouseDown(const MouseEvent&)
{
    // Passing true keeps the address's query parameters in the string.
    const auto address = mLink.toString(true);
    if (address.isNotEmpty())
        browser::open(address);
}

} // namespace juce
