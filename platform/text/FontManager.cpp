/*
 * Turns font requests into fontconfig patterns and loads the file that the best match names. Each
 * public lookup holds mLock from its cache check through the fontconfig query to the store, so the
 * caches stay consistent. The lookups share typefaceFor, which keeps one face per file and index,
 * so different requests that reach the same font share it. Failed matches are remembered too, so a
 * font installed later is not noticed for a request already answered with null.
 */
#include "platform/text/FontManager.h"

#include "platform/NeverDestroyed.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <strings.h>

namespace gfx
{

namespace
{
int fontconfigWeight(int weight)
{
    return FcWeightFromOpenType(weight);
}

int fontconfigWidth(int width)
{
    static const int widths[] = {FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
                                 FC_WIDTH_SEMICONDENSED,  FC_WIDTH_NORMAL,         FC_WIDTH_SEMIEXPANDED,
                                 FC_WIDTH_EXPANDED,       FC_WIDTH_EXTRAEXPANDED,  FC_WIDTH_ULTRAEXPANDED};
    // Clamped before indexing: width 0 gives the first entry, 5 the normal width and 12 the last.
    return widths[std::min(std::max(width, 1), 9) - 1];
}

// The caller owns the pattern and must destroy it. An empty family is left out, so it puts no
// constraint on the match.
FcPattern* patternFor(const std::string& family, FontStyle style)
{
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, fontconfigWeight(style.weight));
    FcPatternAddInteger(pattern, FC_WIDTH, fontconfigWidth(style.width));
    FcPatternAddInteger(pattern, FC_SLANT, style.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    return pattern;
}

bool fileOf(FcPattern* font, std::string& file, int& index)
{
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch || path == nullptr)
        return false;
    // The path belongs to the pattern, so it is copied before the caller destroys the font.
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;
    // For example, 0x20001 becomes face 1 of the file.
    index &= 0xFFFF; // the upper bits name a named instance, which we do not use
    return true;
}

std::string requestKey(const std::string& family, FontStyle style, const std::string& language)
{
    // Newlines keep the parts apart: family "Arial", bold italic, language "en" gives "Arial",
    // "700/5i" and "en" on three lines.
    return family + '\n' + std::to_string(style.weight) + '/' + std::to_string(style.width) +
           (style.italic ? "i" : "") + '\n' + language;
}

bool hasFamily(FcPattern* font, const std::string& family)
{
    FcChar8* name = nullptr;
    // A font can carry several family names, such as localized ones, so each is compared until
    // fontconfig reports no more.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (name != nullptr && strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0)
            return true;
    return false;
}
} // namespace

std::shared_ptr<FontManager> FontManager::refDefault()
{
    // Never destroyed: the editor may still shape text while the exit handlers run.
    static const NeverDestroyed<std::shared_ptr<FontManager>> manager{std::make_shared<FontManager>()};
    return manager.get();
}

FontManager::FontManager()
{
    FcInit();
}

FontManager::~FontManager() = default;

// The caller must hold mLock. It is not taken here because the mutex is not recursive and the
// lookups already own it.
std::shared_ptr<const Typeface> FontManager::typefaceFor(const std::string& file, int index)
{
    // A missing key gets a null entry, which a failed load leaves null, so the next request for
    // that file tries again.
    auto& face = mFaces[{file, index}];
    if (face == nullptr)
        face = Typeface::makeFromFile(file, index);
    return face;
}

std::shared_ptr<const Typeface> FontManager::defaultTypeface()
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mHaveDefault)
        return mDefault;
    // Set before the search, so a failure is also final and later calls return null without asking
    // fontconfig again.
    mHaveDefault = true;
    FcPattern* pattern = patternFor("sans-serif", FontStyle::normal());
    // Both substitutions must precede the match: the first applies the configuration's rules, such
    // as aliases for "sans-serif", and the second fills in what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* font = FcFontMatch(nullptr, pattern, &result))
    {
        std::string file;
        int index = 0;
        if (fileOf(font, file, index))
            mDefault = typefaceFor(file, index);
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    return mDefault;
}

std::shared_ptr<const Typeface> FontManager::matchFamilyStyle(const std::string& family, FontStyle style)
{
    if (family.empty())
        return nullptr;
    const std::string key = requestKey(family, style, {});
    std::lock_guard<std::mutex> lock(mLock);
    if (const auto known = mFamilies.find(key); known != mFamilies.end())
        return known->second;
    std::shared_ptr<const Typeface> found;
    FcPattern* pattern = patternFor(family, style);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* font = FcFontMatch(nullptr, pattern, &result))
    {
        std::string file;
        int index = 0;
        // fontconfig always answers with something; only a font of that family counts.
        if (hasFamily(font, family) && fileOf(font, file, index))
            found = typefaceFor(file, index);
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    // The null answer is stored as well, which spares repeated matching for a family that is not
    // installed.
    mFamilies[key] = found;
    return found;
}

std::shared_ptr<const Typeface> FontManager::matchFamilyStyleCharacter(const std::string& family,
                                                                       FontStyle style,
                                                                       const std::string& language,
                                                                       char32_t character)
{
    std::lock_guard<std::mutex> lock(mLock);
    const std::pair<std::string, char32_t> key{requestKey(family, style, language), character};
    if (const auto known = mFallbacks.find(key); known != mFallbacks.end())
        return known->second;
    FcPattern* pattern = patternFor(family, style);
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(character));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    // The pattern holds its own reference to the set, so ours is released at once.
    FcCharSetDestroy(wanted);
    if (!language.empty())
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    std::shared_ptr<const Typeface> found;
    FcResult result = FcResultNoMatch;
    // FcFalse keeps the list untrimmed, with the closest fonts first.
    if (FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result))
    {
        for (int i = 0; i < fonts->nfont && found == nullptr; ++i)
        {
            FcCharSet* charset = nullptr;
            std::string file;
            int index = 0;
            // Sorting ranks fonts but does not guarantee that each has the character, so coverage
            // is checked. A font whose face fails to load leaves found null, and the loop moves on
            // to the next.
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch &&
                FcCharSetHasChar(charset, FcChar32(character)) && fileOf(fonts->fonts[i], file, index))
                found = typefaceFor(file, index);
        }
        FcFontSetDestroy(fonts);
    }
    FcPatternDestroy(pattern);
    constexpr std::size_t maximumFallbacks = 4096;
    // The cache is emptied whole once it holds 4096 answers, which bounds its memory. Faces stay
    // in mFaces, so a repeated request costs a new sort but gives the same face.
    if (mFallbacks.size() >= maximumFallbacks)
        mFallbacks.clear();
    mFallbacks[key] = found;
    return found;
}

} // namespace gfx
