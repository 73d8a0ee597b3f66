// KivTypedEntry: the entry modes' expressions, note names, ratios and numbers of typed values.
#include "ui/controls/KivTypedEntry.h"

#include "core/parameters/ValueText.h"
#include "platform/NeverDestroyed.h"

#include <cmath>
#include <regex>
#include <string>

namespace KivTypedEntry
{
namespace
{
// The expressions are never destroyed: the editor may still take typed values while the exit
// handlers run.
const std::regex& numberExpression()
{
    // Each part is optional so that an entry passes at every stage of typing: the empty text, "-",
    // "." and "-2." all match. A k may only come last.
    static const NeverDestroyed<std::regex> expression{R"(^\-?\d*\.?\d*[Kk]?$)", std::regex::ECMAScript};
    return expression.get();
}

const std::regex& numberOrNoteExpression()
{
    // Either form must match in full: "C", "Bb" and "Bb-" pass as unfinished notes, while "C4k"
    // fits neither alternative.
    static const NeverDestroyed<std::regex> expression{R"(^\-?\d*\.?\d*[Kk]?$|^[A-Ga-g][#b]?\-?\d*$)",
                                                       std::regex::ECMAScript};
    return expression.get();
}

const std::regex& ratioExpression()
{
    // Only digits and one slash are allowed, so "3/" passes while it is being typed, but "1.5/2"
    // and "-3/4" are refused.
    static const NeverDestroyed<std::regex> expression{R"(^\d*\/?\d*$)", std::regex::ECMAScript};
    return expression.get();
}

// Tests the character alone, so a "b" meant as a flat counts too. The k of "2k" lies outside A to
// G, which keeps such entries numbers.
bool isNoteLetter(juce::juce_wchar c)
{
    return (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g');
}

bool containsDigit(const juce::String& text)
{
    return text.containsAnyOf("0123456789");
}

} // namespace

bool accepts(std::uint32_t entryMode, const juce::String& text)
{
    const std::string s = text.toStdString();
    switch (entryMode)
    {
    case 1:
        return std::regex_match(s, numberExpression());
    case 3:
        return std::regex_match(s, numberOrNoteExpression());
    case 4:
        return std::regex_match(s, ratioExpression());
    default:
        return false;
    }
}

ZYLChecked<float> readLeadingNumber(const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    if (const auto number = ValueText::leadingNumber(text.toStdString()))
        return number->value;
    return {};
}

// Builds a note number from the letter, the accidental and the octave, in that order, then turns
// it into a frequency. The letters' numbers are those of octave 4, which therefore holds when no
// octave is typed.
ZYLChecked<float> noteFrequency(const juce::String& text)
{
    if (text.isEmpty())
        return {};
    int note = 69; // any first character but a note letter counts as A
    switch (juce::CharacterFunctions::toUpperCase(text[0]))
    {
    case 'C':
        note = 60;
        break;
    case 'D':
        note = 62;
        break;
    case 'E':
        note = 64;
        break;
    case 'F':
        note = 65;
        break;
    case 'G':
        note = 67;
        break;
    case 'A':
        note = 69;
        break;
    case 'B':
        note = 71;
        break;
    default:
        break;
    }
    // Only the second character can be an accidental, so in "Bb" the first letter gives 71 and the
    // flat lowers it to 70.
    if (text.length() > 1 && text[1] == '#')
        note += 1;
    else if (text.length() > 1 && text[1] == 'b')
        note -= 1;

    if (containsDigit(text))
    {
        // The octave is the integer at the end of the text, negative with a minus right before it.
        int start = text.length();
        // Walks back over the digits at the end: in "Bb-1" it stops at position 3, leaving "1",
        // and the minus just before makes the octave -1.
        while (start > 0 && juce::CharacterFunctions::isDigit(text[start - 1]))
            --start;
        const juce::String digits = text.substring(start);
        // At most nine digits are converted, which keeps the number small enough for the later
        // cast to int.
        long long octave = digits.isEmpty() ? 0 : digits.substring(0, 9).getLargeIntValue();
        if (digits.length() > 9)
            octave = 1'000'000'000; // far outside -1..10 either way
        if (start > 0 && text[start - 1] == '-')
            octave = -octave;
        if (octave >= -1 && octave <= 10)
        {
            // Takes off the 4 octaves (48 semitones) already in the letter's number: A5 is 69 + 60
            // - 48 = 81, and C-1 is 60 - 12 - 48 = 0.
            note = note + 12 * int(octave) - 48;
            // B10 reaches 143 exactly, so B#10 is refused, as is Cb-1 at -1.
            if (note < 0 || note > 143)
                return {};
        }
    }
    // The factor is the twelfth root of two, one semitone. Note 69 gives 440 Hz, and 81, twelve
    // steps higher, gives 880 Hz.
    return float(440.0 * std::pow(1.0594630943592953, double(note - 69)));
}

// Tries the readings in a fixed order, entry patterns, note name, then number, and maps the result
// onto the entry values last.
ZYLChecked<float> parseValue(const KiParameter& record, const juce::String& text, float minValue, float maxValue)
{
    ZYLChecked<float> value;
    const std::string s = text.toStdString();
    // The loop ends at the first full match, so when several patterns fit, the earliest position
    // wins, and it comes before any reading as a note or number.
    for (std::size_t i = 0; i < record.textInputPatterns.size() && !value.isValid(); ++i)
        if (std::regex_match(s, record.textInputPatterns[i]))
            value = float(i);

    if (!value.isValid())
    {
        bool noteLetter = false;
        // One note letter anywhere in the text is enough to have it read as a note instead of a
        // number.
        for (auto c : text)
            noteLetter = noteLetter || isNoteLetter(c);
        if (noteLetter)
            value = noteFrequency(text);
        else if (containsDigit(text))
        {
            if (text.containsChar('/'))
            {
                // Split at the slash; exactly two tokens make a ratio (the entry modes admit no
                // quoted text, so the quoting rule changes nothing).
                const int slash = text.indexOfChar('/');
                // With a second slash the text is no ratio, and only the number at its start
                // counts: "1/2/3" gives 1.
                if (text.indexOfChar(slash + 1, '/') < 0)
                {
                    // A ratio needs a denominator: an empty or zero one makes the entry invalid.
                    const juce::String denominatorText = text.substring(slash + 1);
                    const auto numerator = readLeadingNumber(text.substring(0, slash));
                    const auto denominator = readLeadingNumber(denominatorText);
                    // The denominator is checked before dividing, so "3/" and "3/0" leave the
                    // value empty, while "/4" has a numerator of 0 and gives 0.
                    if (numerator && denominator && containsDigit(denominatorText) && denominator.get() != 0.0f)
                        value = ValueText::nearestFloat(double(numerator.get()) / double(denominator.get()));
                }
                else
                    value = readLeadingNumber(text);
            }
            else if (text.containsChar('k') || text.containsChar('K'))
            {
                // Only the text before the first k is read: "2.5k" takes "2.5" and gives 2500.
                const int k = text.indexOfAnyOf("kK");
                if (const auto number = readLeadingNumber(text.substring(0, k)))
                    value = ValueText::nearestFloat(double(number.get()) * 1000.0);
            }
            else
                value = readLeadingNumber(text);
        }
    }

    const auto& entryValues = record.textInputValues;
    if (value.isValid() && !entryValues.empty())
    {
        const float v = value.get();
        // Comparing with the first and last entries relies on the list being in ascending order.
        if (v < entryValues.front())
            value = minValue;
        else if (v > entryValues.back())
            value = maxValue;
        else
        {
            std::size_t nearest = 0;
            // The strict comparison keeps the earlier entry on a tie: with 1, 2 and 4, a typed 3
            // is equally far from 2 and 4 and stays at position 1.
            for (std::size_t i = 1; i < entryValues.size(); ++i)
                if (std::fabs(entryValues[i] - v) < std::fabs(entryValues[nearest] - v))
                    nearest = i;
            // The result is the entry's position, not the entry itself.
            value = float(nearest);
        }
    }
    return value;
}

} // namespace KivTypedEntry
