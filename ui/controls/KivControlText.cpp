// KivControl: the value and unit texts, shaped on the message thread into text caches that the
// painter draws.
#include "ui/controls/KivControl.h"

#include "ui/controls/KivControlPainter.h"
#include "ui/controls/KivHelpers.h"
#include "ui/graphics/KivTextCache.h"

#include <cmath>

namespace juce
{
namespace
{

std::uint32_t withAlpha(std::uint32_t argb, std::uint32_t alpha)
{
    return (alpha << 24) | (argb & 0x00FFFFFFu);
}

/** An 8-bit alpha times a factor, rounded to the nearest step (ties to even). */
std::uint32_t scaledAlpha(std::uint32_t argb, float factor)
{
    // For an opaque colour a factor of 0.5 gives 127.5, rounded to 128. An alpha of 0 stays 0.
    return ZYLRGBColor::toByte(float(argb >> 24) / 255.0f * factor);
}

} // namespace

std::uint32_t KivControl::getTextColor(const KiParameter& record, KivUserPrefs::DarkMode darkMode, bool covered)
{
    const bool coloured = (record.controlKind == 0 && (record.controlStyle == 1 || record.controlStyle == 6)) ||
                          (record.controlKind == 6 && (record.controlStyle == 9 || record.controlStyle == 1));
    std::uint32_t argb = 0xFFFFFFFFu;
    if (coloured)
        argb = (darkMode == KivUserPrefs::DarkMode::On ? record.darkColor : record.color).toARGB();
    // A covered control keeps its RGB but gets alpha 0. The alphas that setTextCache scales from
    // it, the shadow's included, then come out as 0 too.
    return covered ? withAlpha(argb, 0) : argb;
}

Rectangle<float> KivControl::cacheText(float sizeDelta)
{
    // A new object on each call, since the painter may still be drawing the one published before.
    auto textData = std::make_shared<Painter::TextData>();
    textData->valueText.cacheRole = 1;
    if (!mTextInput.isEmpty())
        setTextCache(textData->valueText, {0, 1, sizeDelta, mTextInput.get(), {}, true});
    else
    {
        const float v = ZYL0717PercentageToParameterFloatValue(mParameterIndex, mValue.load());
        if (mSeparateSuffix)
        {
            setTextCache(textData->valueText, {1, 0, sizeDelta, {}, v, false});
            setTextCache(textData->unitText, {2, 0, sizeDelta, {}, v, false});
        }
        else
            setTextCache(textData->valueText, {0, 0, sizeDelta, {}, v, false});
    }
    // Read before textData is moved away below. With a separate suffix the bounds cover the value
    // alone, not the unit.
    const auto bounds = textData->valueText.getBounds();
    mPainter->mDataMover.getStaged().textData = std::move(textData);
    mPainter->mDataMover.performUpdate();
    return bounds;
}

void KivControl::setTextCache(KivTextCache& cache, const TextCacheData& d)
{
    const auto& staged = mPainter->mDataMover.getStaged();
    String main;
    String unit;
    bool allowed = true;
    bool special = false;
    if (d.source == 0)
    {
        const float v = d.value.get();
        allowed = mParameter.isValueAllowed(v);
        // The first label within 0.01 decides: if its text is empty the value does not count as
        // special, and later labels are not looked at.
        for (const auto& label : mRecord.specialValueTexts)
            if (std::fabs(label.value - v) <= 0.01f)
            {
                special = label.text != nullptr && label.text[0] != 0;
                break;
            }
        if (d.part == 0 || d.part == 1)
            main = KivAudioParameter::getStringForValue(mParameterIndex, v, true, staged.language,
                                                        KivAudioParameter::Control);
        if (d.part == 0 || d.part == 2)
            unit = KivHelpers::lookupSymbolEquivalentForString(
                KivAudioParameter::getSuffixForValue(mParameterIndex, v, KivAudioParameter::Control));
    }
    else
    {
        // The mark must be the last of its kind and stand at index 1: in "bb3" the second b
        // becomes the flat, while "b3" keeps its b as the note. This has to come before the
        // upper-casing, which would turn the b into B.
        main = d.text.get();
        // A sharp or flat after the note letter shows as its symbol.
        if (main.lastIndexOfChar('#') == 1)
            main = main.substring(0, 1) + KivHelpers::lookupSymbolEquivalentForString("#") + main.substring(2);
        else if (main.lastIndexOfChar('b') == 1)
            main = main.substring(0, 1) + KivHelpers::lookupSymbolEquivalentForString("b") + main.substring(2);
        main = main.toUpperCase();
    }

    Font valueFont;
    // A look-and-feel that does not implement these methods leaves the default Font in place.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel()))
        valueFont = methods->getFontForValueString(main, *this, allowed, special);
    const float height = valueFont.getHeight() + d.sizeDelta;
    valueFont.setHeight(height);

    std::uint32_t colour = getTextColor(mRecord, staged.darkMode, staged.covered);
    if (!allowed)
        colour = withAlpha(colour, scaledAlpha(colour, 0.5f));

    AttributedString text;
    text.append(main, valueFont, Colour(colour));
    if (unit.isNotEmpty())
    {
        // A space at a quarter of the text height keeps the gap narrow: 5 for a height of 20.
        text.append(" ", valueFont.withHeight(height * 0.25f), Colour(colour));
        Font unitFont;
        if (auto* methods = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel()))
            unitFont = methods->getFontForSuffixString(unit);
        unitFont.setHeight(unitFont.getHeight() + d.sizeDelta);
        // The unit gets 60% of the value's alpha: 153 from 255, or 77 from the 128 of a value that
        // is not allowed.
        text.append(unit, unitFont, Colour(withAlpha(colour, scaledAlpha(colour, 0.6f))));
    }
    if (d.source == 1)
    {
        // Each call moves the caret on by about 1/66 of a cycle, so it blinks at the pace of the
        // text rebuilds. In the hidden half it is still appended, with alpha 0, so that the text
        // keeps its width.
        const float phase = std::fmod(mCaretPhase.load() + 0.015151517f, 1.0f);
        mCaretPhase.store(phase);
        text.append("|", Font(height), Colour(phase < 0.5f ? colour : withAlpha(colour, 0)));
    }

    // 0xDFFF is the last surrogate code, so a first character above it lies at U+E000 or later,
    // where the Private Use Area begins.
    auto justification = KivTextCache::Justification::Centre;
    if (mRecord.controlStyle == 6)
        justification = KivTextCache::Justification::Right;
    else if (main.isNotEmpty() && main[0] > 0xDFFF)
        justification = KivTextCache::Justification::Symbol;
    cache.setCacheInternal(text, justification, false, 0);
    cache.controlFlag = d.editing;

    if (d.part != 2 && (mRecord.controlStyle == 3 || mRecord.controlStyle == 5))
    {
        // Starts from getTextColor again, not from the halved colour, so a value that is not
        // allowed casts the same shadow: black with alpha 43 for opaque text.
        const float base = float(getTextColor(mRecord, staged.darkMode, staged.covered) >> 24) / 255.0f;
        cache.shadow = KivDropShadow{ZYLRGBColor::toByte(base * 0.1675f) << 24, 0.0f, 0.0f, 1.0f};
        cache.hasShadow = true;
    }
}

} // namespace juce
