// Reading a value text that a user typed or a host gave: the one reader of its number behind the host
// parameter's getValueForText, the controls' typed entry and the host tool's --set-text.
#pragma once

#include <optional>
#include <string_view>

namespace ValueText
{

/** text as its readers take it: without the blanks around it, and without one pair of parentheses
    around the whole (the host text of a choice that cannot be picked, "(Reserved 1)"). */
std::string_view body(std::string_view text) noexcept;

/** The number a text starts with, and the text after it (a unit, "k" for thousands, or nothing). */
struct Number
{
    float value = 0.0f;
    std::string_view rest;
};

/** The number at the start of text: an optional sign (a hyphen-minus, a plus or the minus sign
    U+2212 in UTF-8), digits with an optional point and fraction or a point and a fraction, and an
    optional exponent ("1e3"), read the same in every locale. A number past the float range reads as
    the largest float of its sign ("1e308", "1e999"), which every parameter holds to its range's
    end, and one closer to 0 than the smallest float as 0 of its sign ("1e-400"). Empty when text
    starts with no such number ("abc", "", "--", "inf", "nan"): such a text sets no value. */
std::optional<Number> leadingNumber(std::string_view text) noexcept;

/** The float nearest to value, a value past the float range held to the largest float of its sign:
    what a number read from a text and then scaled ("4 kHz" is 4000 Hz) becomes. NaN stays NaN. */
float nearestFloat(double value) noexcept;

} // namespace ValueText
