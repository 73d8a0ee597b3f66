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

/** The number at the start of text: an optional sign, digits with an optional point and fraction or
    a point and a fraction, and an optional exponent ("1e3"), read the same in every locale. Empty
    when text starts with no such number ("abc", "", "--", "inf", "nan"), or when the number is
    beyond what a double holds or, as a float, is not finite ("1e999"): such a text sets no value. */
std::optional<Number> leadingNumber(std::string_view text) noexcept;

} // namespace ValueText
