// KivControlLookAndFeelMethods: what a parameter control asks of the look-and-feel (value and unit
// fonts, theme colours). Kept apart from KivControl so that the look-and-feel can implement it
// without including the control, which itself builds on the look-and-feel.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace juce
{

class KivControl;

/** Which theme colour of a control: its main colour, or the alternative one (hover marks and the
    second tone), which falls back to the main colour where the record has none. */
enum class KiThemeColor : std::int32_t
{
    primary = 0,
    secondary = 1
};

/** What a control asks of the look-and-feel; reached as KivControl::LookAndFeelMethods. */
class KivControlLookAndFeelMethods
{
  public:
    virtual ~KivControlLookAndFeelMethods() = default;
    /** The font of a control's value texts (the text and the flags are not consulted). */
    virtual Font getFontForValueString(const String& text, const KivControl& control, bool, bool) const = 0;
    /** The font of a value text, chosen by its first character. */
    virtual Font getFontForValueString(const String& text, bool boldText, bool forceSymbols) const = 0;
    /** The font of a unit text. */
    virtual Font getFontForSuffixString(const String& text) const = 0;
    /** A theme colour of the control's parameter in the current appearance. */
    virtual Colour getThemeColor(const KivControl& control, KiThemeColor which) const = 0;
    virtual Colour getSecondaryColor(const KivControl& control) const = 0;
};

} // namespace juce
