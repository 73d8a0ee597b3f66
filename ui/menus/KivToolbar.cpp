// KivToolbar, KivMainToolbar and KivBannerToolbar.
#include "ui/menus/KivToolbar.h"

#include "ui/graphics/KivLookAndFeel.h"
#include "ui/graphics/KivParagraph.h"

namespace juce
{

namespace
{
/** The symbol a row's button shows in every state, 0 for none. */
juce_wchar symbolFor(KiTaskButtonId id)
{
    switch (id)
    {
    case Undo: return 0xE110;
    case Redo: return 0xE111;
    case PrevPreset: return 0xE80A;
    case NextPreset: return 0xE80B;
    case Preferences: return 0xE104;
    case Diagnostics: return 0xE11E;
    case Manual: return 0xE11B;
    case Language: return 0xE11C;
    case SettingsURL: return 0xE11D;
    case EnlargeInterface: return 0xE23B;
    case ShrinkInterface: return 0xE23A;
    default: return 0;
    }
}

// The whole text is one run with one font and one colour, so a button that dims in state 0 and
// lights in state 1 needs two of these strings, one per state.
AttributedString textOf(const String& text, const String& face, float size, Colour colour)
{
    AttributedString string;
    string.append(text, Font(face, size, Font::plain), colour);
    return string;
}

// The symbols are private-use code points, which have no standard glyph, so they must be drawn in
// symbolsFace.
AttributedString symbolText(juce_wchar symbol, float size, Colour colour)
{
    return textOf(String::charToString(symbol), KivLookAndFeel::symbolsFace, size, colour);
}

/** Whether a row's texts or colours are made from the toolbar's text colour (the banners' glyphs
    are drawn in fixed whites, and the copy button's glyph is set by the A/B state). */
bool followsForeground(KiTaskButtonId id)
{
    // Keep this list in step with createButton: a row that takes f there but is missing here keeps
    // its old colours after a palette change, because lookAndFeelChanged passes over it.
    switch (id)
    {
    case Undo:
    case Redo:
    case PrevPreset:
    case NextPreset:
    case Presets:
    case ToggleA:
    case ToggleB: return true;
    default: return false;
    }
}
} // namespace

KivToolbar::KivToolbar(KiTaskButtonSection sectionIn) : section(sectionIn)
{
    // createButton calls the virtual getStringForButton, and during this constructor that call
    // reaches KivToolbar's own version, so an override in a derived class has no effect on these
    // first tooltips.
    for (const auto& [id, row] : Ki_TaskButtons)
        if (row.section == section)
            createButton(id);
}

KivToolbar::~KivToolbar()
{
    // The buttons are children: detach them before the map releases them.
    removeAllChildren();
}

Colour KivToolbar::foreground() const
{
    return scaffold->findColorInPalette(KivLookAndFeel::textColorId);
}

void KivToolbar::createButton(KiTaskButtonId id)
{
    // A new id gets a null entry here, filled just below. On a restyle the existing button is
    // kept, so references to it and connections to its signals stay valid.
    auto& slot = buttons[id];
    if (slot == nullptr)
        slot = std::make_unique<KivTextButton>(std::uint32_t(id), 2);
    auto& b = *slot;
    b.setWantsKeyboardFocus(false);
    b.replaceTooltipText(getStringForButton(id));

    const Colour f = foreground();
    // lookAndFeelChanged compares this record with the current colour to decide whether the button
    // must be styled again.
    styledForeground[id] = f;
    // The cast picks the 8-bit overload of withAlpha, where 255 is opaque; the float overload
    // takes 0 to 1. So 0x26 is 38 of 255, about 15%, 0x59 about 35% and 0x80 about 50%.
    const Colour clear = Colours::white.withAlpha(std::uint8_t(0));
    const auto setPalette = [&b](int slotId, Colour colour) { b.scaffold->setColorInPalette(slotId, colour); };
    // A case that sets none of these three gets a rounded rectangle without outline that does not
    // cycle on a click.
    std::int32_t style = KivTextButton::Painter::roundedRectangle;
    bool outline = false;
    bool toggles = false;
    switch (id)
    {
    case Undo:
    case Redo:
        b.setButtonText(0, symbolText(symbolFor(id), 17.0f, f.withAlpha(std::uint8_t(0x59))), false);
        b.setButtonText(1, symbolText(symbolFor(id), 17.0f, f), false);
        style = KivTextButton::Painter::rectangle;
        setPalette(KivTextButton::offBackgroundColourId, clear);
        setPalette(KivTextButton::onBackgroundColourId, clear);
        // State 0 is both the dim text and the disabled state, so updateUndoRedoEnable changes the
        // look and the response to clicks with one value.
        b.setDisabledForValue(0);
        break;
    case PrevPreset:
    case NextPreset:
        b.setButtonText(symbolText(symbolFor(id), 21.0f, f), false);
        style = KivTextButton::Painter::rectangle;
        setPalette(KivTextButton::hoverBackgroundColourId, f.withAlpha(std::uint8_t(0x26)));
        break;
    case Presets:
        // No text of its own: the main toolbar gives it the preset name.
        style = KivTextButton::Painter::rectangle;
        for (const int slotId : {KivTextButton::offBackgroundColourId, KivTextButton::offOutlineColourId,
                                 KivTextButton::onOutlineColourId, KivTextButton::hoverOutlineColourId})
            setPalette(slotId, clear);
        // The on state and the hover state share one tint, so the two backgrounds look the same.
        setPalette(KivTextButton::onBackgroundColourId, f.withAlpha(std::uint8_t(0x26)));
        setPalette(KivTextButton::hoverBackgroundColourId, f.withAlpha(std::uint8_t(0x26)));
        toggles = true;
        break;
    case ToggleA:
    case ToggleB:
    {
        const String letter = id == ToggleA ? "A" : "B";
        b.setButtonText(0, textOf(letter, KivLookAndFeel::symbolsFace, 18.0f, f.withAlpha(std::uint8_t(0x59))),
                        false);
        b.setButtonText(1, textOf(letter, KivLookAndFeel::symbolsFace, 18.0f, f), false);
        setPalette(KivTextButton::offBackgroundColourId, clear);
        setPalette(KivTextButton::onBackgroundColourId, clear);
        // The off outline is the text colour at zero alpha, so it differs from the on outline in
        // alpha alone.
        setPalette(KivTextButton::offOutlineColourId, f.withAlpha(std::uint8_t(0)));
        setPalette(KivTextButton::onOutlineColourId, f.withAlpha(std::uint8_t(0x80)));
        setPalette(KivTextButton::hoverBackgroundColourId, f.withAlpha(std::uint8_t(0x26)));
        outline = true;
        break;
    }
    // The glyph and tooltip depend on the A/B state, so setABState supplies them. The tooltip set
    // above is empty for this row, so styling it again must be followed by setABState.
    case CopyAB:
        break;
    case Preferences:
    case Diagnostics:
    case Language:
        b.setButtonText(symbolText(symbolFor(id), 17.0f, Colours::white.withAlpha(std::uint8_t(0x80))), false);
        toggles = true;
        break;
    case Manual:
    case SettingsURL:
        b.setButtonText(symbolText(symbolFor(id), 17.0f, Colours::white.withAlpha(std::uint8_t(0x80))), false);
        break;
    case EnlargeInterface:
    case ShrinkInterface:
        // The dim state is white at about 25% and the lit one at about 50%; updateZoomEnable
        // chooses between them.
        b.setButtonText(0, symbolText(symbolFor(id), 17.0f, Colours::white.withAlpha(std::uint8_t(0x40))), false);
        b.setButtonText(1, symbolText(symbolFor(id), 17.0f, Colours::white.withAlpha(std::uint8_t(0x80))), false);
        setPalette(KivTextButton::offBackgroundColourId, clear);
        setPalette(KivTextButton::onBackgroundColourId, clear);
        b.setDisabledForValue(0);
        break;
    default:
        break;
    }
    b.cyclesOnClick = toggles;
    {
        // The inner scope ends the life of look before the button is marked for an update.
        auto look = b.editPainterData();
        look->style = style;
        look->drawOutline = outline;
    }
    b.needsUpdate = true;
    // A restyled button is already a child and is not added again.
    if (b.getParentComponent() != this)
        addAndMakeVisible(b);
}

void KivToolbar::resized()
{
    for (auto& [id, b] : buttons)
    {
        // The table's rectangles and the toolbar's position share one coordinate space, so the
        // toolbar must have its position before this runs. For example, a row at x 100.6 in a
        // toolbar at x 40 lands at 60, since the fraction is cut off before the subtraction.
        const auto& r = Ki_TaskButtons.at(id).bounds;
        b->setBounds(int(r.x) - getX(), int(r.y) - getY(), int(r.width), int(r.height));
    }
}

void KivToolbar::lookAndFeelChanged()
{
    // Shaping a button's glyphs again is most of what a restyle costs: a button already styled with
    // the colours it would get now is left as it is.
    const Colour f = foreground();
    // The walk goes over the table, not the map of buttons, so a row of this section that has no
    // button yet gets one here.
    for (const auto& [id, row] : Ki_TaskButtons)
    {
        if (row.section != section)
            continue;
        const auto styled = styledForeground.find(id);
        // A button is current when it exists, has been styled, and either ignores the text colour
        // or was styled with this same one. After a colour change Undo is therefore styled again
        // while Preferences is left alone.
        const bool current = buttons.count(id) != 0 && styled != styledForeground.end() &&
                             (!followsForeground(id) || styled->second == f);
        if (!current)
            createButton(id);
    }
}

bool KivToolbar::update(bool force)
{
    bool any = false;
    // The call stands to the left of the || so that it runs for each button; the other way round,
    // the first true would stop the remaining buttons from being updated.
    for (auto& [id, b] : buttons)
        any = b->update(force) || any;
    return any;
}

String KivToolbar::getStringForButton(KiTaskButtonId id) const
{
    switch (id)
    {
    case Undo: return "Undo";
    case Redo: return "Redo";
    case PrevPreset: return "Prev Preset";
    case Presets: return "Presets";
    case NextPreset: return "Next Preset";
    case ToggleA:
    case ToggleB: return "Toggle A/B";
    case Preferences: return "Preferences";
    case Diagnostics: return "Diagnostics";
    case Manual: return "Manual";
    case Language: return "Language";
    case SettingsURL: return "Settings URL";
    case EnlargeInterface: return "Enlarge Interface";
    case ShrinkInterface: return "Shrink Interface";
    default: return {};
    }
}

KivMainToolbar::KivMainToolbar() : KivToolbar(MainToolbar) {}

void KivMainToolbar::lookAndFeelChanged()
{
    KivToolbar::lookAndFeelChanged();
    // The copy glyph and the name are shown in the text colour: shown again only when it changed.
    const Colour f = foreground();
    // An empty optional differs from any colour, so the first call here shows the glyph even if
    // setABState never ran; the name below works alike. The state is read back from the A button,
    // and any value but 1 counts as B.
    if (copyForeground != f)
        setABState(button(ToggleA).value == 1 ? KivParameterManager::A : KivParameterManager::B);
    if (nameForeground != f)
        setPresetName(presetName, false);
}

void KivMainToolbar::setABState(KivParameterManager::ABState state)
{
    auto& copy = button(CopyAB);
    auto& a = button(ToggleA);
    auto& b = button(ToggleB);
    // State A gives glyph 0xE207, A at 1, B at 0 and the tooltip "Copy A to B"; state B gives the
    // reverse. The lit letter is the source of the copy.
    const juce_wchar glyph = state == KivParameterManager::A ? 0xE207 : 0xE208;
    copyForeground = foreground();
    copy.setButtonText(symbolText(glyph, 20.0f, *copyForeground), false);
    a.setValue(state == KivParameterManager::A ? 1 : 0, false);
    b.setValue(state == KivParameterManager::A ? 0 : 1, false);
    copy.replaceTooltipText(state == KivParameterManager::A ? "Copy A to B" : "Copy B to A");
}

void KivMainToolbar::setPresetName(const String& name, bool animate)
{
    // name may be a reference to presetName itself, as when setPresetDirty shows the stored name
    // again; String allows such a self-assignment.
    presetName = name;
    nameForeground = foreground();
    auto& presets = button(Presets);
    KivParagraph paragraph;
    paragraph.reset(true);
    paragraph.append(name.toStdString(),
                     {presetDirty ? KivTypeface::TextItalic : KivTypeface::TextRegular, 14.0f,
                      nameForeground->getARGB(), KivAlign::Centre});
    // The line width is 20 less than the row's, so a row 200 wide leaves 180 for the name. The
    // layout must come before the paragraph is moved into the button.
    paragraph.layout(Ki_TaskButtons.at(Presets).bounds.width - 20.0f);
    presets.setButtonParagraph(std::move(paragraph), animate);
}

void KivMainToolbar::setPresetDirty(bool dirty)
{
    // The flag must be stored first, because setPresetName reads it to choose between italic and
    // regular.
    presetDirty = dirty;
    setPresetName(presetName, false);
}

void KivMainToolbar::updateUndoRedoEnable(bool canUndo, bool canRedo)
{
    button(Undo).setValue(canUndo ? 1 : 0, false);
    button(Redo).setValue(canRedo ? 1 : 0, false);
}

void KivBannerToolbar::updateZoomEnable(bool canEnlarge, bool canShrink)
{
    // button() throws for an id the toolbar lacks, so both are checked first; with only one of the
    // two present, neither is changed.
    if (buttons.count(EnlargeInterface) == 0 || buttons.count(ShrinkInterface) == 0)
        return;
    button(EnlargeInterface).setValue(canEnlarge ? 1 : 0, false);
    button(ShrinkInterface).setValue(canShrink ? 1 : 0, false);
}

} // namespace juce
