// KivHelpers: unit symbols, curly quotes and the display scale of a component.
#include "ui/controls/KivHelpers.h"

#include <algorithm>
#include <cstdint>

namespace juce::KivHelpers
{

// Whole texts are compared, so "dB" cannot catch "dB/Oct" nor "s" catch "ms", and the order of the
// table does not matter.
String lookupSymbolEquivalentForString(const String& text)
{
    struct Symbol
    {
        const char* unit;
        juce_wchar glyph;
    };
    // Private-use code points are glyphs of the symbols font; the musical signs are Unicode's own.
    static constexpr Symbol symbols[] = {{"dB/Oct", 0xE800}, {"kHz", 0xE801}, {"Hz", 0xE802},
                                         {"dB", 0xE803},     {"BPM", 0xE808}, {"s", 0xE805},
                                         {"ms", 0xE806},     {"x", 0xE809},   {"#", 0x266F},
                                         {"b", 0x266D}};
    for (const auto& symbol : symbols)
        if (text == symbol.unit)
            return String::charToString(symbol.glyph);
    return text;
}

String wrapWithCurlyQuotes(const String& text)
{
    return String::charToString(juce_wchar(0x201C)) + text + String::charToString(juce_wchar(0x201D));
}

float getScaleForBounds(Rectangle<int> screenBounds, const std::vector<DisplayArea>& displays)
{
    const DisplayArea* chosen = nullptr;
    // Starting below zero lets the first display be chosen even with an overlap of 0, so a result
    // exists whenever the list is not empty.
    std::int64_t best = -1;
    for (const auto& display : displays)
    {
        const auto& area = display.totalArea;
        // The distance between the inner edges is negative when the two are apart. A display
        // spanning 0 to 1920 and a component from 1800 to 2200 share 120.
        const std::int64_t width = std::int64_t(std::min(area.getRight(), screenBounds.getRight())) -
                                   std::max(area.getX(), screenBounds.getX());
        const std::int64_t height = std::int64_t(std::min(area.getBottom(), screenBounds.getBottom())) -
                                    std::max(area.getY(), screenBounds.getY());
        // Both sides are checked because two negative ones would multiply to a positive area.
        const std::int64_t overlap = width >= 0 && height >= 0 ? width * height : 0;
        // Greater or equal: the later display wins a tie, and the last one when nothing overlaps.
        if (overlap >= best)
        {
            best = overlap;
            chosen = &display;
        }
    }
    return chosen != nullptr ? float(chosen->scale) : 0.0f;
}

// Copies the framework's displays into plain records and leaves the choice to getScaleForBounds.
float getScaleForComponent(const Component* component)
{
    if (component == nullptr)
        return 0.0f;
    std::vector<DisplayArea> displays;
    for (const auto& display : Desktop::getInstance().getDisplays().displays)
        displays.push_back({display.totalArea, display.scale});
    return getScaleForBounds(component->getScreenBounds(), displays);
}

String latin1Text(const char* latin1)
{
    String text;
    // Going through unsigned char keeps bytes from 0x80 up positive where char is signed: 0xB0
    // becomes U+00B0, the degree sign.
    for (const char* p = latin1 != nullptr ? latin1 : ""; *p != 0; ++p)
        text += juce_wchar(static_cast<unsigned char>(*p));
    return text;
}

bool equalsLatin1Text(const String& text, const char* latin1) noexcept
{
    auto t = text.getCharPointer();
    // A text that ends early yields its terminator, which differs from the non-zero byte, so the
    // loop returns before reading past the end.
    for (const char* p = latin1 != nullptr ? latin1 : ""; *p != 0; ++p)
        if (t.getAndAdvance() != juce_wchar(static_cast<unsigned char>(*p)))
            return false;
    // Leftover characters mean the text is longer than the Latin-1 one.
    return t.isEmpty();
}

} // namespace juce::KivHelpers
