// KivScrollBar: ranges, thumb geometry, mouse and wheel, and the painter.
#include "ui/editor/KivScrollBar.h"

#include "platform/canvas/Drawing2D.h"

#include <algorithm>
#include <cmath>

namespace juce
{

KivScrollBar::Painter::Painter(KivSkiaComponent* component, bool verticalIn)
    : PainterBase(component, 0), vertical(verticalIn)
{
}

Colour KivScrollBar::Painter::hoveredThumb(Colour thumb)
{
    // A channel of 100 becomes 255 - 0.8 x 155 = 131, while 255 stays 255.
    const auto lift = [](std::uint8_t v) { return std::uint8_t(std::lround(255.0 - 0.8 * (255.0 - double(v)))); };
    return Colour(lift(thumb.getRed()), lift(thumb.getGreen()), lift(thumb.getBlue()), thumb.getAlpha());
}

void KivScrollBar::Painter::skPaint(gfx::Canvas* canvas)
{
    // One read serves the whole paint, so start and size come from the same published record even
    // if the message thread publishes meanwhile.
    const Record r = read();
    if (r.trackLength <= 0)
        return;
    const float w = float(scaffold->data.bounds.getWidth());
    const float h = float(scaffold->data.bounds.getHeight());
    canvas->drawRect(gfx::Rect::makeWH(1.0f, h),
                     gfx::Paint(scaffold->findColorInPalette(ScrollBar::trackColourId).getARGB()));

    auto thumbColour = scaffold->findColorInPalette(ScrollBar::thumbColourId);
    if (hover.load())
        thumbColour = hoveredThumb(thumbColour);
    // The thumb is drawn one pixel short at each end of its length. The max calls keep a tiny bar
    // or a size of 0 from giving a negative width or height.
    const int size = r.trackLength <= r.doubleThickness ? 0 : r.thumbSize;
    const auto thumb = vertical ? gfx::Rect::makeXYWH(2.0f, float(r.thumbStart + 1), std::max(w - 1.0f, 2.0f) - 2.0f,
                                                      float(std::max(size, 2) - 2))
                                : gfx::Rect::makeXYWH(float(r.thumbStart + 1), 1.0f, float(std::max(size, 2) - 2),
                                                      std::max(h, 2.0f) - 2.0f);
    gfx::Paint paint(thumbColour.getARGB());
    paint.antiAlias = true;
    canvas->drawRoundRect(thumb, 4.0f, 4.0f, paint);
}

KivScrollBar::KivScrollBar(bool verticalIn) : painter(std::make_shared<Painter>(this, verticalIn)), vertical(verticalIn)
{
    setPainter(painter);
    publishRecord();
}

KivScrollBar::~KivScrollBar() = default;

bool KivScrollBar::hasSomethingToScroll() const noexcept
{
    const double visibleLength = visibleEnd - visibleStart;
    return totalEnd - totalStart > visibleLength && visibleLength > 0.0;
}

void KivScrollBar::publishRecord()
{
    painter->publish({thumbAreaSize, thumbStart, thumbSize, 2 * thinSide()});
}

void KivScrollBar::setRangeLimits(double start, double end)
{
    if (start == totalStart && end == totalEnd)
        return;
    totalStart = start;
    totalEnd = end;
    // This returns early when the visible range still fits, yet the thumb's proportion has changed
    // with the total, hence the separate thumb update after it.
    setCurrentRange(visibleStart, visibleEnd);
    updateThumbPosition();
}

void KivScrollBar::setCurrentRange(double start, double end)
{
    const double length = end - start;
    double newStart = totalStart;
    double newEnd = totalEnd;
    if (totalEnd - totalStart > length)
    {
        // The length is kept and only the position limited: in a total of 0 to 1000, a request for
        // 900 to 1100 becomes 800 to 1000.
        newStart = std::clamp(start, totalStart, totalEnd - length);
        newEnd = newStart + length;
    }
    // An unchanged range emits nothing, so a listener that sets the same range again from
    // movedSignal ends the exchange here.
    if (newStart == visibleStart && newEnd == visibleEnd)
        return;
    visibleStart = newStart;
    visibleEnd = newEnd;
    updateThumbPosition();
    movedSignal(this, visibleStart);
}

void KivScrollBar::updateThumbPosition()
{
    const double totalLength = totalEnd - totalStart;
    const double visibleLength = visibleEnd - visibleStart;
    // With a track of 200, a total of 1000 and 200 visible, the thumb is 40 pixels long. With 50
    // visible it would be 10, which a bar 8 pixels thick raises to 16.
    int size = totalLength > 0.0 ? int(std::round(double(thumbAreaSize) * visibleLength / totalLength)) : thumbAreaSize;
    const int smallest = 2 * thinSide();
    if (size < smallest)
        size = std::min(smallest, thumbAreaSize - 1);
    size = std::min(size, thumbAreaSize);

    int start = thumbAreaStart;
    // The scrolled share is spread over the travel left beside the thumb, not over the whole
    // track: in that example a visible start of 400 gives 400 x 160 / 800 = 80.
    if (totalLength > visibleLength)
        start += int(std::round((visibleStart - totalStart) * double(thumbAreaSize - size) / (totalLength - visibleLength)));

    // The base class is called directly because this class's setVisible would record the result as
    // the owner's wish, and a bar hidden for lack of content would not come back.
    Component::setVisible(userVisible && hasSomethingToScroll());

    if (start != thumbStart || size != thumbSize)
    {
        thumbStart = start;
        thumbSize = size;
        publishRecord();
        skiaRepaint();
    }
}

void KivScrollBar::setVisible(bool shouldBeVisible)
{
    if (shouldBeVisible == userVisible)
        return;
    userVisible = shouldBeVisible;
    Component::setVisible(userVisible && hasSomethingToScroll());
}

void KivScrollBar::resized()
{
    const int length = vertical ? getHeight() : getWidth();
    // A bar 8 pixels thick needs a length of at least 48. Below that the track is empty and the
    // painter draws nothing.
    if (length < 2 * thinSide() + 32)
    {
        thumbAreaStart = length / 2;
        thumbAreaSize = 0;
    }
    else
    {
        thumbAreaStart = 0;
        thumbAreaSize = length;
    }
    // Published here as well, since updateThumbPosition publishes only when the thumb changed and
    // a new track length alone would not reach the painter.
    publishRecord();
    updateThumbPosition();
}

void KivScrollBar::setHover(bool over)
{
    // Only the flag changes here; mouseEnter and mouseExit ask for the repaint themselves.
    painter->hover.store(over);
}

void KivScrollBar::mouseMove(const MouseEvent&)
{
    setHover(isMouseOver(false));
}

void KivScrollBar::mouseEnter(const MouseEvent&)
{
    setHover(isMouseOver(false));
    skiaRepaint();
}

void KivScrollBar::mouseExit(const MouseEvent&)
{
    setHover(isMouseOver(false));
    skiaRepaint();
}

void KivScrollBar::mouseDown(const MouseEvent& e)
{
    isDraggingThumb = false;
    const int p = along(e);
    dragStartMousePos = lastMousePos = p;
    dragStartRange = visibleStart;
    // A page is one visible length, and setCurrentRange shortens the last one at either end.
    const double page = visibleEnd - visibleStart;
    if (p < thumbStart)
        setCurrentRange(visibleStart - page, visibleEnd - page);
    else if (p >= thumbStart + thumbSize)
        setCurrentRange(visibleStart + page, visibleEnd + page);
    else
        isDraggingThumb = thumbSize < thumbAreaSize && 2 * thinSide() < thumbAreaSize;
}

void KivScrollBar::mouseDrag(const MouseEvent& e)
{
    const int p = along(e);
    // A thumb as long as its track has no travel, and the division below would be by zero.
    if (isDraggingThumb && p != lastMousePos && thumbSize < thumbAreaSize)
    {
        const double visibleLength = visibleEnd - visibleStart;
        // The reverse of the thumb placement: with 160 pixels of travel for 800 units, 10 pixels
        // scroll 50. Measuring from the press, not the last event, keeps rounding from adding up
        // and holds the thumb to the pointer after an overshoot.
        const double start = dragStartRange + double(p - dragStartMousePos) * ((totalEnd - totalStart) - visibleLength) /
                                                  double(thumbAreaSize - thumbSize);
        setCurrentRange(start, start + visibleLength);
    }
    lastMousePos = p;
}

void KivScrollBar::mouseUp(const MouseEvent&)
{
    isDraggingThumb = false;
    skiaRepaint();
}

void KivScrollBar::mouseWheelMove(const MouseEvent&, const MouseWheelDetails& wheel)
{
    // A delta of 0.25 gives 2.5 steps; 0.05 would give half a step and is raised to one. Zero
    // stays zero.
    float increment = 10.0f * (vertical ? wheel.deltaY : wheel.deltaX);
    if (increment < 0.0f)
        increment = std::min(increment, -1.0f);
    else if (increment > 0.0f)
        increment = std::max(increment, 1.0f);
    // The sign is turned, so a positive delta moves towards the start of the range.
    const double move = -double(increment) * singleStepSize;
    setCurrentRange(visibleStart + move, visibleEnd + move);
}

} // namespace juce
