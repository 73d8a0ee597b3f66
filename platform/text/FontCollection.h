// Where a paragraph finds its faces by family name: faces registered under names of our own first,
// then the system's fonts, then the default sans face.
#pragma once

#include "platform/text/FontManager.h"
#include "platform/text/Typeface.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gfx
{

/** Faces under family names of our own. A family may be registered with no face (a face that could
    not be loaded): it is then found by nobody. */
class TypefaceFontProvider
{
  public:
    /** Adds the face to the family (several faces per family, in registration order). */
    void registerTypeface(std::shared_ptr<const Typeface> face, const std::string& family);
    /** The first face registered under the family that exists; null when none. */
    std::shared_ptr<const Typeface> matchFamily(const std::string& family) const;
    /** Whether the family name was registered at all, with a face or without. */
    bool hasFamily(const std::string& family) const;

  private:
    mutable std::mutex mLock;
    std::map<std::string, std::vector<std::shared_ptr<const Typeface>>> mFamilies;
};

/** Thread-safe once set up. */
class FontCollection
{
  public:
    void setAssetFontManager(std::shared_ptr<TypefaceFontProvider> provider);
    void setDefaultFontManager(std::shared_ptr<FontManager> manager);
    const std::shared_ptr<FontManager>& getDefaultFontManager() const noexcept { return mDefault; }

    /** For each family in order, its face from the registered families or else the system's fonts
        (an exact family match); faces that no family gives are left out. */
    std::vector<std::shared_ptr<const Typeface>> findTypefaces(const std::vector<std::string>& families,
                                                               FontStyle style) const;
    /** The face for text whose families give none: the default sans face. */
    std::shared_ptr<const Typeface> defaultFallback() const;
    /** A face that maps the character (for text its faces cannot show); null when none does. */
    std::shared_ptr<const Typeface> defaultFallback(char32_t character, FontStyle style,
                                                    const std::string& language) const;

  private:
    std::shared_ptr<TypefaceFontProvider> mAssets;
    std::shared_ptr<FontManager> mDefault;
};

} // namespace gfx
