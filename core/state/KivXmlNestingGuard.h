// A check made before the framework's XML parser sees text from outside: how deep its recursion would
// go. The parser descends one level of recursion per nested element, so crafted text of deeply nested
// elements would overflow the stack of whatever thread restores a state.
#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

/** Reads text the way the framework's XML parser walks it (whitespace, comments and processing
    instructions skipped where the parser skips them, quoted attribute values, character data and close
    tags as the parser finds them) and reports the deepest element nesting it would reach. The count
    never falls below zero, and is never less than the depth the parser reaches. Text whose character
    references the parser would read in ways that no writer produces (a reference without its ';' or
    with a name other than amp, quot, apos, lt and gt, which the parser expands by searching ahead) is
    reported as unsafe, as are a document type declaration and character data right after a processing
    instruction inside an element, on which the parser never returns. */
struct KivXmlNestingGuard
{
    struct Result
    {
        bool safe = true;  // false: the text must not reach the parser at all
        int deepest = 0;   // deepest nesting of elements the parser would descend to
    };

    static Result scan(const String& text);

    /** True when the text is safe for the parser and nests no deeper than the limit. */
    static bool accepts(const String& text, int maximumNesting)
    {
        const auto r = scan(text);
        return r.safe && r.deepest <= maximumNesting;
    }
};

} // namespace juce
