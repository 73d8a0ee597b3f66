// Reading the number of a typed or host-given value text. Uses the standard library alone, so that the
// host tool compiles the same reader.
#include "core/parameters/ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace ValueText
{
namespace
{
bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** The minus sign U+2212 in UTF-8, which typeset texts use where a keyboard gives a hyphen-minus. */
constexpr std::string_view minusSign = "\xe2\x88\x92";

/** Whether the decimal number in [first, last) (digits, an optional point and fraction, an optional
    exponent), which a double cannot hold, lies past its largest rather than closer to 0 than its
    smallest: from_chars leaves the value alone either way. The place of the first digit that is
    not 0, moved by the exponent, tells them apart. */
bool pastTheLargest(const char* first, const char* last) noexcept
{
    long place = 0; // the power of ten of the first significant digit, plus 1
    bool significant = false;
    const char* p = first;
    for (; p < last && isDigit(*p); ++p)
        if (significant || *p != '0')
        {
            significant = true;
            ++place;
        }
    if (p < last && *p == '.')
        for (++p; p < last && isDigit(*p); ++p)
            if (!significant)
            {
                if (*p == '0')
                    --place;
                else
                    significant = true;
            }
    long exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const bool negativeExponent = p < last && *p == '-';
        if (p < last && (*p == '-' || *p == '+'))
            ++p;
        // Far past either end of the double range, more digits change nothing.
        for (; p < last && isDigit(*p); ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000L);
        if (negativeExponent)
            exponent = -exponent;
    }
    return place + exponent > 0;
}

std::string_view trimmed(std::string_view text) noexcept
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

std::string_view body(std::string_view text) noexcept
{
    text = trimmed(text);
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = trimmed(text.substr(1, text.size() - 2));
    return text;
}

float nearestFloat(double value) noexcept
{
    constexpr double largest = std::numeric_limits<float>::max();
    return float(std::clamp(value, -largest, largest));
}

std::optional<Number> leadingNumber(std::string_view text) noexcept
{
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    else if (text.substr(0, minusSign.size()) == minusSign)
    {
        negative = true;
        p += minusSign.size();
    }
    // Digits, or a point with a digit after it, must come first: from_chars would also read "inf" and
    // "nan", which are no values a user means.
    const bool startsNumber = p < end && (isDigit(*p) || (*p == '.' && p + 1 < end && isDigit(p[1])));
    if (!startsNumber)
        return std::nullopt;
    double number = 0.0;
    const auto parsed = std::from_chars(p, end, number, std::chars_format::general);
    if (parsed.ec == std::errc::result_out_of_range)
        number = pastTheLargest(p, parsed.ptr) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (parsed.ec != std::errc())
        return std::nullopt;
    return Number{nearestFloat(negative ? -number : number),
                  text.substr(std::size_t(parsed.ptr - text.data()))};
}

} // namespace ValueText
