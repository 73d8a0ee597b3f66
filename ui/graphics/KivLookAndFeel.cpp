// KivLookAndFeel: the palette's colour sets and appearance switch, value fonts and theme colours.
#include "ui/graphics/KivLookAndFeel.h"

#include "core/tables/KiInterfaceTables.h"
#include "ui/controls/KivControl.h"

#include <algorithm>

namespace juce
{
namespace
{

Colour opaque(const ZYLRGBColor& colour)
{
    return Colour(colour.toARGB());
}

/** The selected-row highlight of an appearance: the appearance's theme colour at full brightness,
    its saturation capped, at alpha 140. */
Colour highlightFrom(const ZYLRGBColor& theme, float saturationCap)
{
    const auto argb = opaque(theme);
    const float r = argb.getRed(), g = argb.getGreen(), b = argb.getBlue();
    const float hi = std::max({r, g, b});
    const float lo = std::min({r, g, b});
    float hue = 0.0f;
    float saturation = 0.0f;
    // Black would divide by zero here and any grey would in the hue step. Both keep saturation 0
    // and so end as translucent white.
    if (hi > 0.0f)
    {
        saturation = (hi - lo) / hi;
        if (saturation > 0.0f)
        {
            // Each value is the channel's distance from the brightest one, 0 to 1. For r 50, g
            // 100, b 250 the saturation is 200 / 250 = 0.8, rr is 1, gg 0.75 and bb 0. Blue leads,
            // so the hue is (4 + 0.75 - 1) / 6 = 0.625. A cap of 0.4 then halves the saturation,
            // while a cap of 0.8 leaves it.
            const float rr = (hi - r) / (hi - lo);
            const float gg = (hi - g) / (hi - lo);
            const float bb = (hi - b) / (hi - lo);
            if (r >= std::max(g, b))
                hue = bb - gg;
            else if (g == hi)
                hue = 2.0f + rr - bb;
            else
                hue = 4.0f + gg - rr;
            hue /= 6.0f;
            // A leading red with more blue than green lands below zero and wraps round: r 200, g
            // 0, b 100 gives -0.5 / 6, which becomes about 0.917.
            if (hue < 0.0f)
                hue += 1.0f;
        }
    }
    return Colour(hue, std::min(saturation, saturationCap), 1.0f, uint8(140));
}

} // namespace

KivLookAndFeel::KivLookAndFeel()
    : palette(
          []
          {
              // The empty mode yields the shared colours and Auto the light ones, so the palette
              // holds every id from both lists before anything looks one up. The function is
              // static and can therefore run before the members exist.
              auto pairs = getColorsForDarkMode({});
              const auto light = getColorsForDarkMode(KivUserPrefs::DarkMode::Auto);
              pairs.insert(pairs.end(), light.begin(), light.end());
              return pairs;
          }())
{
    for (const auto& [id, colour] : palette.getAllColors())
        setColour(id, colour);
}

std::vector<KivColorPalette::ColorPair>
KivLookAndFeel::getColorsForDarkMode(ZYLChecked<KivUserPrefs::DarkMode> mode)
{
    if (!mode.isValid())
    {
        const auto theme = opaque(Ki_ThemeColor);
        return {
            {themeColorId, theme},
            {modalBackgroundColorId, opaque(Ki_ModalBackgroundColor)},
            {modalTextColorId, Colours::white.withAlpha(uint8(0xf2))},
            {modalPlaceholderColorId, Colours::white.withAlpha(uint8(0xbf))},
            {ToggleButton::tickColourId, Colours::white},
            {TextEditor::outlineColourId, theme.brighter(0.25f)},
            {TextEditor::focusedOutlineColourId, Colours::white},
            {TextEditor::textColourId, Colours::white},
            {TextEditor::highlightColourId, Colour(0x6642a1c7u)},
        };
    }
    // Auto is not resolved here; it counts as light.
    const bool dark = mode.get() == KivUserPrefs::DarkMode::On;
    const auto ink = dark ? Colours::white : Colours::black;
    const auto text = ink.withAlpha(uint8(0xd9));
    // The light colour is the first argument and the dark one the second.
    const auto pick = [dark](std::uint32_t light, std::uint32_t darkColour)
    { return Colour(dark ? darkColour : light); };
    // Both appearances come from this one list and so have the same ids. An id given to only one
    // of them would keep its old colour after a switch.
    return {
        {textColorId, text},
        {backgroundColorId, pick(0xfff2f2f2, 0xff0d0d0d)},
        {washColorId, opaque(dark ? Ki_WashColor_Dark : Ki_WashColor)},
        {highlightColorId,
         dark ? highlightFrom(Ki_ThemeColor_Dark, 0.8f) : highlightFrom(Ki_ThemeColor, 0.4f)},
        {panelColorId, pick(0xfff2f2f2, 0xff393939)},
        {toolbarColorId, pick(0xfff2f2f2, 0xff2a2a2a)},
        {toggleOffColorId, pick(0xffb8b8b8, 0xff858585)},
        {PopupMenu::textColourId, text},
        {PopupMenu::highlightedTextColourId, text},
        {PopupMenu::highlightedBackgroundColourId, pick(0x4c3388ff, 0xa6408fff)},
        {PopupMenu::backgroundColourId, pick(0xfff2f2f2, 0xff2a2a2a)},
        {TooltipWindow::backgroundColourId, pick(0xfff2f2f2, 0xff383838)},
        {TooltipWindow::textColourId, text},
        {ScrollBar::trackColourId, ink.withAlpha(uint8(0x26))},
        {ScrollBar::thumbColourId, pick(0xff737373, 0xffa6a6a6)},
    };
}

void KivLookAndFeel::setDarkMode(KivUserPrefs::DarkMode mode)
{
    darkMode.store(mode);
    // Only the colours that depend on the appearance are replaced; the shared ones stay as the
    // constructor set them.
    for (const auto& [id, colour] : getColorsForDarkMode(mode))
        palette.setColor(id, colour);
    // Framework components read the look-and-feel's own colour table, not the palette, so the new
    // colours have to be copied across.
    for (const auto& [id, colour] : palette.getAllColors())
        setColour(id, colour);
}

Font KivLookAndFeel::getTextButtonFont(TextButton&, int buttonHeight)
{
    return Font(float(buttonHeight) * 0.7f);
}

Font KivLookAndFeel::getPopupMenuFont()
{
    return Font(boldTextFace, 17.0f, Font::plain);
}

// Works in two steps: the value type picks a face and a height, then the control class may replace
// the height but not the face. A choice text (type 1) starts at 19 and becomes 18 in class 3, or
// 14 there with style 7; a symbol (type 2) drops from 36 to 18 in class 7.
Font KivLookAndFeel::valueFont(std::uint32_t valueType, std::uint32_t controlClass,
                               std::uint32_t controlStyle)
{
    Font font;
    switch (valueType)
    {
    case 0:
        font =
            Font(controlStyle == 10 ? superCompressedNumbersFace : compressedNumbersFace, 21.0f, Font::plain);
        break;
    case 1:
        font = Font(boldTextFace, 19.0f, Font::plain);
        break;
    case 2:
        font = Font(symbolsFace, 36.0f, Font::plain);
        break;
    // An unknown value type keeps the framework's default font, though the class can still set its
    // height.
    default:
        break;
    }
    if (controlClass == 3 || controlClass == 7)
        font.setHeight(controlStyle == 7 ? 14.0f : 18.0f);
    else if (controlClass == 8)
        font.setHeight(24.0f);
    return font;
}

Font KivLookAndFeel::getFontForValueString(const String&, const KivControl& control, bool, bool) const
{
    // The text plays no part here; the control's own copy of its record decides.
    return valueFont(control.mRecord.choiceFont, control.mRecord.controlKind, control.mRecord.controlStyle);
}

Font KivLookAndFeel::getFontForValueString(const String& text, bool boldText, bool forceSymbols) const
{
    return getFontForValueStringInternal(text, boldText, forceSymbols);
}

Font KivLookAndFeel::getFontForValueStringInternal(const String& text, bool boldText, bool forceSymbols) const
{
    // An empty text gets code point 0, which matches none of the ranges, so the two flags alone
    // decide its font.
    const juce_wchar first = text.isEmpty() ? 0 : text[0];
    const bool privateUse = first >= 0xe000 && first <= 0xf8ff;
    // This test precedes the bold one, so "-6" uses the symbols face at 21 even when boldText is
    // set. Only private-use glyphs get 36; forcing symbols on an ordinary word gives 21.
    if (forceSymbols || privateUse || (first >= '0' && first <= '9') || first == '+' || first == '-')
        return Font(symbolsFace, privateUse ? 36.0f : 21.0f, Font::plain);
    if (boldText)
        return Font(boldTextFace, 19.0f, Font::plain);
    return Font(19.0f, Font::italic);
}

Font KivLookAndFeel::getFontForSuffixString(const String&) const
{
    return Font(compressedNumbersFace, 21.0f, Font::plain);
}

Colour KivLookAndFeel::getThemeColor(const KivControl& control, KiThemeColor which) const
{
    // The index is used without a range check, so the control must carry a valid parameter index.
    const auto& record = Ki_Parameters[control.mParameterIndex];
    return opaque(record.colorFor(darkMode.load() == KivUserPrefs::DarkMode::On, int(which)));
}

Colour KivLookAndFeel::getSecondaryColor(const KivControl& control) const
{
    return getThemeColor(control, KiThemeColor::primary);
}

KivLookAndFeelWrapper::KivLookAndFeelWrapper()
{
    // The framework keeps only a pointer; ownership stays with this wrapper.
    LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
}

KivLookAndFeelWrapper::~KivLookAndFeelWrapper()
{
    // The destructor body runs before the member is destroyed, so the framework lets go of the
    // pointer while the object still exists.
    LookAndFeel::setDefaultLookAndFeel(nullptr);
}

} // namespace juce
