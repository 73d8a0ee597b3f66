// KivTypedEntry: what the controls' typed entry accepts while text is typed, and how a committed
// number, note name or ratio becomes a value.
#pragma once

#include "core/parameters/KiParameter.h"
#include "core/parameters/ZYLChecked.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace KivTypedEntry
{

/** Whether text, as a whole, is a possible beginning of an entry in this mode: 1 a number
    ("-2.5k"), 3 a number or a note name ("Bb-1"), 4 a ratio ("3/4"). Modes 0 and 2 accept nothing
    here (mode 2 takes ASCII digits by itself). */
bool accepts(std::uint32_t entryMode, const juce::String& text);

/** The number at the start of a typed text (sign, digits, point, digits), read as every value text is
    (ValueText::leadingNumber): one past the float range as the largest float of its sign. 0 for an
    empty text (a ratio without numerator). Empty when the text starts with no number: such an entry
    sets no value. */
ZYLChecked<float> readLeadingNumber(const juce::String& text);

/** The frequency of a note name (C4 = 261.63 Hz, A4 = 440 Hz; the octave is ignored outside -1..10,
    and a missing octave means 4). Empty when the note lies outside MIDI-style numbers 0..143. */
ZYLChecked<float> noteFrequency(const juce::String& text);

/** The value a committed text gives in modes 1, 3 and 4, in parameter units, before snapping: the
    position of the first entry pattern that matches, else a note name, else a number (a "k" after it
    multiplies by 1000, "a/b" divides), held to the float range. With entry values, the position of
    the nearest one (lower on a tie; below the first gives minValue, above the last maxValue). Empty
    for text without a digit or a note letter, for a note out of range and for a ratio whose
    denominator is empty or zero. */
ZYLChecked<float> parseValue(const KiParameter& record, const juce::String& text, float minValue,
                             float maxValue);

} // namespace KivTypedEntry
