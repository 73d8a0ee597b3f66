// KivTaskButtons.
#include "ui/menus/KivTaskButtons.h"

#include "ui/graphics/KivLookAndFeel.h"

#include <utility>

namespace juce
{

namespace
{
/** The text and face of a row's button. */
std::pair<String, const char*> glyphFor(KiTaskButtonId id)
{
    // An id outside these three gets an empty text, so its button is still created but shows no
    // glyph.
    switch (id)
    {
    case AdvancedControls: return {String::charToString(juce_wchar(0xE118)), KivLookAndFeel::symbolsFace};
    case ShowPluginOptions: return {"D", KivLookAndFeel::pluginSymbolsFace};
    case GetCurrentSettings: return {"A", KivLookAndFeel::pluginSymbolsFace};
    default: return {{}, KivLookAndFeel::symbolsFace};
    }
}
} // namespace

KivTaskButtons::KivTaskButtons()
{
    // The column itself lets clicks through to what lies behind it, while its buttons still
    // receive theirs.
    setInterceptsMouseClicks(false, true);
}

KivTaskButtons::~KivTaskButtons()
{
    // Only detaches the buttons; the map owns them and deletes them afterwards.
    removeAllChildren();
}

void KivTaskButtons::createButton(KiTaskButtonId id)
{
    // An id without a row throws before the map gets an entry for it.
    const auto& row = Ki_TaskButtons.at(id);
    // A second call for the same id finds the filled slot and restyles that button instead of
    // making another, and the parent test at the end avoids adding it twice.
    auto& slot = buttons[id];
    if (slot == nullptr)
        slot = std::make_unique<KivTextButton>(std::uint32_t(id), id == AdvancedControls ? 2 : 1);
    auto& b = *slot;
    b.setWantsKeyboardFocus(false);
    b.replaceTooltipText(Ki_TaskButtonLabel(id));
    const auto [glyph, face] = glyphFor(id);
    AttributedString text;
    text.append(glyph, Font(face, float(row.glyphSize), Font::plain), Colours::white);
    b.setButtonText(text, false);
    {
        auto look = b.editPainterData();
        look->dropShadow = false;
        if (id != AdvancedControls)
            look->style = KivTextButton::Painter::roundedRectangle;
    }
    if (id != AdvancedControls)
    {
        b.cyclesOnClick = false;
        b.handCursor = true;
    }
    b.needsUpdate = true;
    if (b.getParentComponent() != this)
        addAndMakeVisible(b);
}

void KivTaskButtons::setButtonValue(KiTaskButtonId id, unsigned value)
{
    if (auto* b = findButton(id))
        b->setValue(value, false);
}

KivTextButton* KivTaskButtons::findButton(KiTaskButtonId id) const
{
    // Uses find, since indexing would leave a null entry that resized() and update() would then
    // dereference.
    const auto found = buttons.find(id);
    return found != buttons.end() ? found->second.get() : nullptr;
}

void KivTaskButtons::resized()
{
    for (auto& [id, b] : buttons)
    {
        // The table's x is relative to the column's parent: with the column at 600, an x of 612
        // places the button at 12. The y is used as it stands. createButton sets no bounds, so a
        // new button has none until resized() next runs.
        const auto& r = Ki_TaskButtons.at(id).bounds;
        b->setBounds(int(r.x) - getX(), int(r.y), int(r.width), int(r.height));
    }
}

bool KivTaskButtons::update(bool force)
{
    // The buttons publish their own drawing; the column has nothing to draw again.
    for (auto& [id, b] : buttons)
        b->update(force);
    return false;
}

} // namespace juce
