/*
 * Turns UTF-8 bytes into code points and back. next() is the one decoder: decode() and
 * countCodePoints() both loop over it until p reaches the end, so their counts agree for the same
 * bytes. It takes at least one byte per call, which is why those loops finish on ill-formed text
 * too. append() goes the other way and shares only the replacement character with them.
 */
#include "platform/text/Utf8.h"

namespace gfx::utf8
{

char32_t next(const char*& p, const char* end) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    const unsigned lead = s[0];
    if (lead < 0x80)
    {
        ++p;
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    // The allowed range of the second byte excludes overlong forms, surrogates and values past
    // U+10FFFF; later bytes are plain continuations.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        value = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
    {
        // A stray continuation byte or a lead that could only start an overlong or out-of-range
        // form (0x80 to 0xC1, 0xF5 to 0xFF) is skipped alone.
        ++p;
        return replacementCharacter;
    }
    const unsigned char* q = s + 1;
    for (int i = 1; i < length; ++i, ++q)
    {
        // The end test comes first, so a sequence cut off by the end of the text is never read
        // past it. The offending byte is not consumed: E2 82 41 gives U+FFFD, then 'A'.
        if (q >= e || *q < low || *q > high)
        {
            p = reinterpret_cast<const char*>(q);
            return replacementCharacter;
        }
        value = (value << 6) | (*q & 0x3F);
        // Only the second byte has a narrowed range.
        low = 0x80;
        high = 0xBF;
    }
    p = reinterpret_cast<const char*>(q);
    return value;
}

Decoded decode(const char* text, std::size_t bytes)
{
    Decoded out;
    // Each code point takes at least one byte, so the byte count is an upper bound and neither
    // vector reallocates.
    out.codePoints.reserve(bytes);
    out.byteOffsets.reserve(bytes + 1);
    const char* p = text;
    const char* end = text + bytes;
    while (p < end)
    {
        out.byteOffsets.push_back(std::uint32_t(p - text));
        out.codePoints.push_back(next(p, end));
    }
    out.byteOffsets.push_back(std::uint32_t(bytes));
    return out;
}

std::size_t countCodePoints(const char* text, std::size_t bytes) noexcept
{
    std::size_t count = 0;
    const char* end = text + bytes;
    for (const char* p = text; p < end; ++count)
        next(p, end);
    return count;
}

void append(std::string& out, char32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = replacementCharacter;
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800)
    {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        // U+20AC gives E2 (0xE0 | 0x2), 82 (0x80 | 0x02) and AC (0x80 | 0x2C).
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    else
    {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace gfx::utf8
