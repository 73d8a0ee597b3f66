#include "ui/menus/KivPopupMenu.h"

#include "ui/graphics/KivLookAndFeel.h"
#include "ui/graphics/KivSkiaComponent.h"

#include <cmath>

namespace juce
{

namespace
{
// Closes every open menu once the monotonic millisecond counter has reached `due`. The framework's
// timer thread counts a new timer down from its own last wake-up, so a timer can fire as much early as
// that thread last waited (up to a few hundred milliseconds on a busy machine): a call that comes
// early waits again for the rest.
void dismissAllMenusAt(double due)
{
    const auto left = due - Time::getMillisecondCounterHiRes();
    if (left > 0.0)
        Timer::callAfterDelay(int(std::ceil(left)), [due] { dismissAllMenusAt(due); });
    else
        PopupMenu::dismissAllActiveMenus();
}
} // namespace

void KivPopupMenu::addHeader(const String& text)
{
    // Result id -1: a title row is never a choice, and the item is not triggered automatically, so a
    // click on it neither chooses it nor closes the menu.
    addCustomItem(-1, std::make_unique<Header>(text), nullptr, text);
}

KivPopupMenu::Header::Header(const String& text) : PopupMenu::CustomComponent(false)
{
    setName(text);
}

void KivPopupMenu::Header::paint(Graphics& g)
{
    auto* lookAndFeel = dynamic_cast<KivLookAndFeel*>(&getLookAndFeel());
    const auto* item = getItem();
    if (lookAndFeel == nullptr || item == nullptr)
        return;
    const auto area = getLocalBounds();
    KivSkiaComponent::simpleSkiaPaintOnce(g, area.toFloat(), [&](gfx::Canvas* canvas) {
        lookAndFeel->drawSkiaPopupMenuItem(canvas, area, false, *item, PopupMenu::Options(), true);
    });
}

std::unique_ptr<AccessibilityHandler> KivPopupMenu::Header::createAccessibilityHandler()
{
    return nullptr;
}

void KivPopupMenu::Header::getIdealSize(int& idealWidth, int& idealHeight)
{
    if (auto* lookAndFeel = dynamic_cast<KivLookAndFeel*>(&getLookAndFeel()))
        lookAndFeel->getIdealPopupMenuItemSize(getName(), false, 0, idealWidth, idealHeight, true);
}

KivPopupMenu::CustomComponent::CustomComponent(std::unique_ptr<Component> content, int dismissDelayMs)
    : PopupMenu::CustomComponent(false), mContent(std::move(content)), mDismissDelayMs(dismissDelayMs)
{
    if (mContent != nullptr)
    {
        mIdealWidth = mContent->getWidth();
        mIdealHeight = mContent->getHeight();
        mContent->setVisible(true);
        addAndMakeVisible(*mContent);
    }
    startTimer(refreshMs);
}

KivPopupMenu::CustomComponent::~CustomComponent()
{
    stopTimer();
    mContent.reset();
}

void KivPopupMenu::CustomComponent::mouseDown(const MouseEvent&)
{
    if (mDismissDelayMs != 0)
        dismissAllMenusAt(Time::getMillisecondCounterHiRes() + mDismissDelayMs);
}

Rectangle<float> KivPopupMenu::CustomComponent::highlightArea(int width, int height)
{
    if (width < 3 || height < 3)
        return {};
    return Rectangle<float>::leftTopRightBottom(1.0f, 1.0f, float(width - 1), float(height - 1));
}

void KivPopupMenu::CustomComponent::paint(Graphics& g)
{
    if (!isItemHighlighted())
        return;
    const auto area = highlightArea(getWidth(), getHeight());
    const auto colour = findColour(PopupMenu::highlightedBackgroundColourId, false);
    KivSkiaComponent::simpleSkiaPaintOnce(g, getLocalBounds().toFloat(), [area, colour](gfx::Canvas* canvas) {
        if (area.isEmpty())
            return;
        gfx::Paint paint(colour.getARGB());
        canvas->drawRect(gfx::Rect::makeLTRB(area.getX(), area.getY(), area.getRight(), area.getBottom()), paint);
    });
}

void KivPopupMenu::CustomComponent::getIdealSize(int& idealWidth, int& idealHeight)
{
    idealWidth = mIdealWidth;
    idealHeight = mIdealHeight;
}

void KivPopupMenu::CustomComponent::timerCallback()
{
    repaint();
}

} // namespace juce
