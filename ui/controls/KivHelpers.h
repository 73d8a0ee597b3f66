// KivHelpers: the text helpers of the value texts and dialogs (unit symbols, curly quotes) and the
// display scale of a component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace juce::KivHelpers
{

/** The symbol-font glyph that stands for a whole unit text ("dB/Oct", "kHz", "Hz", "dB", "BPM", "s",
    "ms", "x", "#", "b"), compared exactly and with case; any other text comes back unchanged. */
String lookupSymbolEquivalentForString(const String& text);

/** text between U+201C and U+201D. */
String wrapWithCurlyQuotes(const String& text);

/** The scale factor of the display that shows most of component (on a tie the later display in the
    framework's list; with no overlap the last); 0 for a null component or no displays. */
float getScaleForComponent(const Component* component);

/** One display as getScaleForBounds sees it: its total area on the screen and its scale factor. */
struct DisplayArea
{
    Rectangle<int> totalArea;
    double scale = 1.0;
};

/** The rule of getScaleForComponent over a given list of displays and screen bounds. */
float getScaleForBounds(Rectangle<int> screenBounds, const std::vector<DisplayArea>& displays);

/** Latin-1 bytes as text, each byte one code point (the definition records' names and texts);
    null gives the empty text. */
String latin1Text(const char* latin1);
/** Whether a text equals latin1Text(latin1), without building that text. */
bool equalsLatin1Text(const String& text, const char* latin1) noexcept;

} // namespace juce::KivHelpers
