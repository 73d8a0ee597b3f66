// The whole setting as one line of text: the product page, the version and every value that differs
// from its default as query pairs; and reading such a line back into the host parameters.
#pragma once

#include "core/parameters/KivDSPParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <string_view>

class KivParameterManager;

namespace juce::KivSettingURL
{

/** ProductPageAddress + "/3.9.4", then "?" and key=value pairs joined by "&" for every parameter
    1..56 whose value differs from its default (a NaN always differs). Keys are each parameter's
    first short id; values are raw values printed as "%g" prints them, independent of the locale.
    Master On/Off is never written. values are raw values in parameter order. */
String write(const std::array<float, ZYL0717ParameterCount>& values);

/** The raw value text of the setting URL: at most six significant digits in the shorter of fixed and
    exponent notation, no trailing zeros or decimal point (25, -6, 0.5, 4000, 123.457). */
String valueText(float value);

/** The decimal number at the start of a value text, after blanks: an optional sign, digits with an
    optional point, an optional exponent; reading stops at the first other character. No number
    (letters, "inf", "nan", a point alone) reads as 0; past the float range, an infinity or 0. The
    result is the decimal value correctly rounded to a double, then to a float. */
float numberAt(std::string_view text);

/** Reads a setting URL into processor's first 57 host parameters as one undo step of manager,
    begun under currentPresetUUID. Every short id of every parameter is accepted, in both the
    key=value&... form and the older key:value/... form; the last of two equal keys wins; a value
    that is no number reads as 0. Every value is limited to its parameter's range and step before it
    reaches the host, so clipboard text can never put a fraction outside 0..1 (or NaN) into the
    host's automation. Parameters the text does not name, Master On/Off included, go to their
    defaults, so a text without "?" resets everything. Message thread. */
void read(const String& text, AudioProcessor& processor, KivParameterManager& manager,
          const String& currentPresetUUID);

/** The raw values of processor's first 57 host parameters, each snapped to its step, in parameter
    order: what the setting URL and the preset dialogs are made from. */
std::array<float, ZYL0717ParameterCount> currentValues(const AudioProcessor& processor);

} // namespace juce::KivSettingURL
