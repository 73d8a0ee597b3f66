// The shaper's run iterators: bidi levels from fribidi, scripts from HarfBuzz's Unicode data, the
// process language, and fonts with fallback through the font manager.
#include "platform/text/Shaper.h"

#include "platform/NeverDestroyed.h"
#include "platform/text/HarfBuzzShape.h"
#include "platform/text/Utf8.h"

#include <hb.h>

#include <clocale>
#include <vector>

namespace gfx
{

namespace
{
/** Runs given as a list of (end byte, value), consumed in order. */
template <typename Base, typename Value> class ListIterator : public Base
{
  public:
    explicit ListIterator(std::vector<std::pair<std::size_t, Value>> runs) : mRuns(std::move(runs)) {}

    // Steps into the next run. On the last run it does nothing, so extra calls leave the iterator
    // there.
    void consume() override
    {
        if (mNext < mRuns.size())
            ++mNext;
    }
    // Before the first consume the end is 0, which makes a caller standing at byte 0 move into the
    // first run.
    std::size_t endOfCurrentRun() const override { return mNext == 0 ? 0 : mRuns[mNext - 1].first; }
    // True as soon as the last run is current, not once it has been passed, so its value must
    // still be used after this turns true.
    bool atEnd() const override { return mNext >= mRuns.size(); }

  protected:
    // Before the first consume this gives the first run's value, which lets makeFontRunIterator
    // read a language iterator that nobody has advanced. The list must not be empty.
    const Value& current() const { return mRuns[mNext == 0 ? 0 : mNext - 1].second; }

  private:
    std::vector<std::pair<std::size_t, Value>> mRuns;
    // The number of runs entered so far, so the current run is at mNext - 1.
    std::size_t mNext = 0;
};

class BiDiIterator final : public ListIterator<Shaper::BiDiRunIterator, std::uint8_t>
{
  public:
    using ListIterator::ListIterator;
    std::uint8_t currentLevel() const override { return current(); }
};

class ScriptIterator final : public ListIterator<Shaper::ScriptRunIterator, std::uint32_t>
{
  public:
    using ListIterator::ListIterator;
    std::uint32_t currentScript() const override { return current(); }
};

class LanguageIterator final : public ListIterator<Shaper::LanguageRunIterator, std::string>
{
  public:
    using ListIterator::ListIterator;
    // The pointer belongs to a string held in the run list and is valid only while this iterator
    // lives.
    const char* currentLanguage() const override { return current().c_str(); }
};

class FontIterator final : public ListIterator<Shaper::FontRunIterator, Font>
{
  public:
    using ListIterator::ListIterator;
    const Font& currentFont() const override { return current(); }
};

// Stretches the last run when the value is unchanged, so neighbouring runs differ in value. Ends
// must be passed in ascending order: (1, v) followed by (3, v) becomes the single run (3, v).
template <typename Value>
void appendRun(std::vector<std::pair<std::size_t, Value>>& runs, std::size_t end, const Value& v)
{
    if (!runs.empty() && runs.back().second == v)
        runs.back().first = end;
    else
        runs.emplace_back(end, v);
}

bool isMark(char32_t c)
{
    const auto category = hb_unicode_general_category(hb_unicode_funcs_get_default(), hb_codepoint_t(c));
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}
} // namespace

std::unique_ptr<Shaper::BiDiRunIterator> Shaper::makeBiDiRunIterator(const char* utf8, std::size_t bytes,
                                                                     std::uint8_t level)
{
    if (utf8 == nullptr && bytes != 0)
        return nullptr;
    const auto text = utf8::decode(utf8, bytes);
    const auto levels = shaping::bidiLevels(text, level);
    std::vector<std::pair<std::size_t, std::uint8_t>> runs;
    // byteOffsets has one entry more than there are characters, so entry i + 1 is the end of
    // character i. For "aé" the offsets are 0, 1, 3, and the runs end at 1 or 3, never inside a
    // character.
    for (std::size_t i = 0; i < text.size(); ++i)
        appendRun(runs, text.byteOffsets[i + 1], levels[i]);
    return std::make_unique<BiDiIterator>(std::move(runs));
}

std::unique_ptr<Shaper::ScriptRunIterator> Shaper::makeScriptRunIterator(const char* utf8, std::size_t bytes,
                                                                         std::uint32_t defaultScript)
{
    if (utf8 == nullptr && bytes != 0)
        return nullptr;
    const auto text = utf8::decode(utf8, bytes);
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const auto scriptOf = [unicode](char32_t c)
    {
        const hb_script_t s = hb_unicode_script(unicode, hb_codepoint_t(c));
        // Inherited and unknown characters count as common, so a combining mark or an unassigned
        // code point never starts a run of its own.
        return s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN ? HB_SCRIPT_COMMON : s;
    };
    std::vector<std::pair<std::size_t, std::uint32_t>> runs;
    std::size_t i = 0;
    while (i < text.size())
    {
        // A run takes the first real script in it; common characters before it join it, and those
        // after it stay until another real script starts.
        hb_script_t script = HB_SCRIPT_COMMON;
        // In "1a 2б" the digit waits for a script, "a" makes the run Latin, the space and the "2"
        // stay in it, and "б" stops the scan at index 4. The first run ends at byte 4 and the
        // Cyrillic one at byte 6.
        std::size_t j = i;
        for (; j < text.size(); ++j)
        {
            const hb_script_t s = scriptOf(text.codePoints[j]);
            if (s == HB_SCRIPT_COMMON)
                continue;
            if (script == HB_SCRIPT_COMMON)
                script = s;
            else if (s != script)
                break;
        }
        appendRun(runs, text.byteOffsets[j],
                  script == HB_SCRIPT_COMMON ? defaultScript : std::uint32_t(script));
        // j is always beyond i, since the break needs a script set by an earlier character, so the
        // loop advances. Each later run starts at a real script, which leaves defaultScript to
        // texts that have none.
        i = j;
    }
    return std::make_unique<ScriptIterator>(std::move(runs));
}

const std::string& processLanguage()
{
    const auto fromLocale = []() -> std::string
    {
        // A null locale argument only asks for the current setting. A program starts in the C
        // locale, so a first call made before it sets its own locale fixes the answer at "en".
        const char* name = std::setlocale(LC_CTYPE, nullptr);
        if (name == nullptr)
            return {};
        std::string tag(name);
        // Drops the encoding and the modifier: "de_DE.UTF-8@euro" becomes "de_DE", and the loop
        // below turns that into "de-DE". "C.UTF-8" is cut to "C" and so also counts as English.
        tag = tag.substr(0, tag.find_first_of(".@"));
        if (tag.empty() || tag == "C" || tag == "POSIX")
            return "en";
        for (char& c : tag)
            if (c == '_')
                c = '-';
        return tag;
    };
    // Never destroyed: the editor may still shape text while the exit handlers run.
    static const NeverDestroyed<std::string> language{fromLocale()};
    return language.get();
}

std::unique_ptr<Shaper::LanguageRunIterator> Shaper::makeStdLanguageRunIterator(const char* utf8,
                                                                                std::size_t bytes)
{
    if ((utf8 == nullptr && bytes != 0) || processLanguage().empty())
        return nullptr;
    // The single run exists even for zero bytes, so the language can still be read for an empty
    // text.
    return std::make_unique<LanguageIterator>(
        std::vector<std::pair<std::size_t, std::string>>{{bytes, processLanguage()}});
}

std::unique_ptr<Shaper::FontRunIterator>
Shaper::makeFontRunIterator(const char* utf8, std::size_t bytes, const Font& font,
                            std::shared_ptr<FontManager> fallback, const char* requestName,
                            FontStyle requestStyle, const LanguageRunIterator* language)
{
    if ((utf8 == nullptr && bytes != 0) || fallback == nullptr)
        return nullptr;
    const auto text = utf8::decode(utf8, bytes);
    const auto primary = font.typefaceOrDefault();
    const std::string family = requestName != nullptr ? requestName : "";
    const std::string bcp47 = language != nullptr ? language->currentLanguage() : "";
    std::vector<std::pair<std::size_t, Font>> runs;
    std::shared_ptr<const Typeface> current;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char32_t c = text.codePoints[i];
        std::shared_ptr<const Typeface> face;
        // A mark is tested before the primary face gets its turn. Otherwise a mark that both faces
        // map would leave a base character drawn from a fallback face, and the two would be shaped
        // in separate runs. A mark at the start of the text has no current face and follows the
        // ordinary order.
        if (current != nullptr && isMark(c) && current->glyphForCodePoint(c) != 0)
            face = current;
        else if (primary == nullptr || primary->glyphForCodePoint(c) != 0)
            face = primary;
        else if (current != nullptr && current != primary && current->glyphForCodePoint(c) != 0)
            face = current;
        else if (auto found = fallback->matchFamilyStyleCharacter(family, requestStyle, bcp47, c))
            face = std::move(found);
        else
            face = primary;
        current = face;
        const Font run = face != primary ? shaping::withTypeface(font, face) : font;
        // Comparing typefaces is enough, because each run is either the given font or that font
        // with another face.
        if (!runs.empty() && runs.back().second.getTypeface() == run.getTypeface())
            runs.back().first = text.byteOffsets[i + 1];
        else
            runs.emplace_back(text.byteOffsets[i + 1], run);
    }
    return std::make_unique<FontIterator>(std::move(runs));
}

} // namespace gfx
