// KivControl: the base of the parameter-bound controls. So far only what the look-and-feel reads of
// a control: its parameter index and its own copy of the parameter's record, and the interface
// through which controls ask the look-and-feel for fonts and theme colours.
#pragma once

#include "core/parameters/KiParameters.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace juce
{

/** Which theme colour of a control: its main colour, or the alternative one (hover marks and the
    second tone), which falls back to the main colour where the record has none. */
enum class KiThemeColor : std::int32_t
{
    primary = 0,
    secondary = 1
};

/** A control bound to one of the 57 parameters by its index. It keeps its own copy of the
    parameter's record, made when it is built. Not copyable: the editor holds each control by a
    shared pointer. */
class KivControl
{
  public:
    /** What a control asks of the look-and-feel. */
    class LookAndFeelMethods
    {
      public:
        virtual ~LookAndFeelMethods() = default;
        /** The font of a control's value texts (the text and the flags are not consulted). */
        virtual Font getFontForValueString(const String& text, const KivControl& control, bool,
                                           bool) const = 0;
        /** The font of a value text, chosen by its first character. */
        virtual Font getFontForValueString(const String& text, bool boldText, bool forceSymbols) const = 0;
        /** The font of a unit text. */
        virtual Font getFontForSuffixString(const String& text) const = 0;
        /** A theme colour of the control's parameter in the current appearance. */
        virtual Colour getThemeColor(const KivControl& control, KiThemeColor which) const = 0;
        virtual Colour getSecondaryColor(const KivControl& control) const = 0;
    };

    /** Binds the control to a parameter, 0 to 56; throws std::out_of_range for any other index. */
    explicit KivControl(std::uint32_t parameterIndex)
        : mParameterIndex(parameterIndex), mRecord(Ki_Parameters.at(parameterIndex))
    {
    }
    virtual ~KivControl() = default;
    KivControl(const KivControl&) = delete;
    KivControl& operator=(const KivControl&) = delete;

    std::uint32_t mParameterIndex;
    KiParameter mRecord;
};

} // namespace juce
