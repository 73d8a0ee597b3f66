#include "ui/menus/KivPopupMenu.h"

#include "ui/graphics/KivLookAndFeel.h"
#include "ui/graphics/KivSkiaComponent.h"

namespace juce
{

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

} // namespace juce
