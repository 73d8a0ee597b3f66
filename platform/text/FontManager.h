// The system's fonts through fontconfig: the default sans face, faces by family and style, and
// fallback faces for characters that a face lacks.
#pragma once

#include "platform/text/Typeface.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace gfx
{

/** Weight 100..900 (400 normal, 700 bold), width 1..9 (5 normal), upright or italic. */
struct FontStyle
{
    int weight = 400;
    int width = 5;
    bool italic = false;

    static constexpr FontStyle normal() { return {}; }
    static constexpr FontStyle bold() { return {700, 5, false}; }
};

/** Thread-safe. Faces it hands out are kept by file and index, so asking twice for one font gives
    the same face. */
class FontManager
{
  public:
    /** The process's font manager. */
    static std::shared_ptr<FontManager> refDefault();

    /** The default sans face (fontconfig's "sans-serif"); null when the system has no font. */
    std::shared_ptr<const Typeface> defaultTypeface();

    /** The system font whose family is exactly family (ignoring case), nearest to style; null when
        no installed family has that name. */
    std::shared_ptr<const Typeface> matchFamilyStyle(const std::string& family, FontStyle style);

    /** A face that maps the character, preferring family (may be empty), style and the language
        (a BCP 47 tag, may be empty); null when no installed font maps it. */
    std::shared_ptr<const Typeface> matchFamilyStyleCharacter(const std::string& family, FontStyle style,
                                                              const std::string& language,
                                                              char32_t character);

    FontManager();
    ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

  private:
    std::shared_ptr<const Typeface> typefaceFor(const std::string& file, int index);

    std::mutex mLock;
    std::map<std::pair<std::string, int>, std::shared_ptr<const Typeface>> mFaces;
    std::map<std::string, std::shared_ptr<const Typeface>> mFamilies; // family + style key
    // Fallback answers by request and character: a fontconfig sort takes milliseconds.
    std::map<std::pair<std::string, char32_t>, std::shared_ptr<const Typeface>> mFallbacks;
    bool mHaveDefault = false;
    std::shared_ptr<const Typeface> mDefault;
};

} // namespace gfx
