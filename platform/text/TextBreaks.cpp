/*
 * Finds line breaks and word boundaries by handing the text to ICU and translating its answers
 * back to code points. ICU counts in UTF-16 units, so the text is first converted, together with a
 * table that leads from each unit to its code point. The ICU iterators are kept per thread and
 * given the new text before each use, so they need no lock.
 */
#include "platform/text/TextBreaks.h"

#include <unicode/ubrk.h>
#include <unicode/utypes.h>

#include <memory>

namespace gfx::breaks
{

namespace
{
/** The text in UTF-16 with, for every UTF-16 index, the code point it belongs to. */
struct Utf16
{
    std::vector<UChar> units;
    std::vector<std::size_t> codePointOf; // one longer than units: the end maps to n

    explicit Utf16(const utf8::Decoded& text)
    {
        units.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            const char32_t c = text.codePoints[i];
            // Code points above U+FFFF take a surrogate pair, and both halves map to the same
            // index. U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            if (c >= 0x10000)
            {
                units.push_back(UChar(0xD800 + ((c - 0x10000) >> 10)));
                units.push_back(UChar(0xDC00 + ((c - 0x10000) & 0x3FF)));
                codePointOf.push_back(i);
                codePointOf.push_back(i);
            }
            else
            {
                units.push_back(UChar(c));
                codePointOf.push_back(i);
            }
        }
        codePointOf.push_back(text.size());
    }

    /** The UTF-16 index where code point i starts. */
    std::int32_t indexOf(std::size_t i) const
    {
        // The table never decreases, so the first entry not below i marks the start. For "a",
        // U+1F600, "b" it holds 0 1 1 2 3, and code point 2 starts at unit 3.
        std::int32_t unit = 0;
        while (std::size_t(unit) < units.size() && codePointOf[std::size_t(unit)] < i)
            ++unit;
        return unit;
    }
};

struct IteratorDeleter
{
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
using IteratorPtr = std::unique_ptr<UBreakIterator, IteratorDeleter>;

/** One iterator of each kind per thread: making one costs far more than using it. */
UBreakIterator* threadIterator(UBreakIteratorType type)
{
    thread_local IteratorPtr line, word;
    IteratorPtr& slot = type == UBRK_LINE ? line : word;
    if (slot == nullptr)
    {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(ubrk_open(type, "", nullptr, 0, &status));
        if (U_FAILURE(status))
            slot.reset();
    }
    return slot.get();
}

UBreakIterator* iteratorOver(UBreakIteratorType type, const Utf16& text)
{
    UBreakIterator* it = threadIterator(type);
    if (it == nullptr)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // ICU keeps a pointer to the units instead of copying them, so the Utf16 object must stay
    // alive while the iterator is in use.
    ubrk_setText(it, text.units.data(), std::int32_t(text.units.size()), &status);
    return U_FAILURE(status) ? nullptr : it;
}
} // namespace

LineBreaks lineBreaks(const utf8::Decoded& text)
{
    LineBreaks out;
    out.allowed.assign(text.size() + 1, false);
    out.forced.assign(text.size() + 1, false);
    out.allowed[text.size()] = true;
    if (text.size() == 0)
        return out;
    const Utf16 utf16(text);
    UBreakIterator* it = iteratorOver(UBRK_LINE, utf16);
    // Without an iterator the end of the text stays the one permitted break.
    if (it == nullptr)
        return out;
    for (std::int32_t at = ubrk_first(it); at != UBRK_DONE; at = ubrk_next(it))
    {
        if (at <= 0 || std::size_t(at) > utf16.units.size())
            continue;
        const std::size_t position = utf16.codePointOf[std::size_t(at)];
        out.allowed[position] = true;
        const std::int32_t status = ubrk_getRuleStatus(it);
        if (status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT && position < text.size())
            out.forced[position] = true;
    }
    return out;
}

TextRange wordBoundary(const utf8::Decoded& text, std::size_t position)
{
    const std::size_t n = text.size();
    if (position >= n)
        return {n, n};
    const Utf16 utf16(text);
    UBreakIterator* it = iteratorOver(UBRK_WORD, utf16);
    if (it == nullptr)
        return {position, position + 1};
    const std::int32_t at = utf16.indexOf(position);
    // Searching forward first makes a position at the start of a word find that word and not the
    // one before it. In "ab cd", position 1 gives end 2 and start 0; position 2, the space, gives
    // end 3 and start 2.
    std::int32_t end = ubrk_following(it, at);
    if (end == UBRK_DONE)
        end = std::int32_t(utf16.units.size());
    std::int32_t start = ubrk_preceding(it, end);
    if (start == UBRK_DONE)
        start = 0;
    return {utf16.codePointOf[std::size_t(start)], utf16.codePointOf[std::size_t(end)]};
}

} // namespace gfx::breaks
