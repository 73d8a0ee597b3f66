// Reading the number of a typed or host-given value text. Uses the standard library alone, so that the
// host tool compiles the same reader.
#include "core/parameters/ValueText.h"

#include <charconv>
#include <cmath>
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

std::optional<Number> leadingNumber(std::string_view text) noexcept
{
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // Digits, or a point with a digit after it, must come first: from_chars would also read "inf" and
    // "nan", which are no values a user means.
    const bool startsNumber = p < end && (isDigit(*p) || (*p == '.' && p + 1 < end && isDigit(p[1])));
    if (!startsNumber)
        return std::nullopt;
    double number = 0.0;
    const auto parsed = std::from_chars(p, end, number, std::chars_format::general);
    if (parsed.ec != std::errc())
        return std::nullopt;
    const float value = float(negative ? -number : number);
    if (!std::isfinite(value))
        return std::nullopt;
    return Number{value, text.substr(std::size_t(parsed.ptr - text.data()))};
}

} // namespace ValueText
