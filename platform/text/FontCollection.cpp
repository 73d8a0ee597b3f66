/*
 * Resolves family names to faces, asking the registered faces before the system's font manager.
 * The provider guards its map with a mutex, while the collection's two pointers have no lock, so
 * both setters must run before other threads search. When no default manager is set, findTypefaces
 * skips the system's fonts, but the fallbacks use the process's manager.
 */
#include "platform/text/FontCollection.h"

namespace gfx
{

void TypefaceFontProvider::registerTypeface(std::shared_ptr<const Typeface> face, const std::string& family)
{
    std::lock_guard<std::mutex> lock(mLock);
    mFamilies[family].push_back(std::move(face));
}

std::shared_ptr<const Typeface> TypefaceFontProvider::matchFamily(const std::string& family) const
{
    std::lock_guard<std::mutex> lock(mLock);
    const auto found = mFamilies.find(family);
    if (found == mFamilies.end())
        return nullptr;
    // Null entries are stepped over, so a face that failed to load does not hide a later one.
    for (const auto& face : found->second)
        if (face != nullptr)
            return face;
    return nullptr;
}

bool TypefaceFontProvider::hasFamily(const std::string& family) const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mFamilies.count(family) != 0;
}

void FontCollection::setAssetFontManager(std::shared_ptr<TypefaceFontProvider> provider)
{
    mAssets = std::move(provider);
}

void FontCollection::setDefaultFontManager(std::shared_ptr<FontManager> manager)
{
    mDefault = std::move(manager);
}

std::vector<std::shared_ptr<const Typeface>>
FontCollection::findTypefaces(const std::vector<std::string>& families, FontStyle style) const
{
    std::vector<std::shared_ptr<const Typeface>> found;
    for (const std::string& family : families)
    {
        std::shared_ptr<const Typeface> face;
        if (mAssets != nullptr)
            face = mAssets->matchFamily(family);
        // The style matters only here: a registered face wins whatever its weight or slant.
        if (face == nullptr && mDefault != nullptr)
            face = mDefault->matchFamilyStyle(family, style);
        // Families without a face leave no gap, so positions in the result need not match those in
        // families.
        if (face != nullptr)
            found.push_back(std::move(face));
    }
    return found;
}

std::shared_ptr<const Typeface> FontCollection::defaultFallback() const
{
    return (mDefault != nullptr ? mDefault : FontManager::refDefault())->defaultTypeface();
}

std::shared_ptr<const Typeface> FontCollection::defaultFallback(char32_t character, FontStyle style,
                                                                const std::string& language) const
{
    // The empty family leaves the choice to style, language and character.
    return (mDefault != nullptr ? mDefault : FontManager::refDefault())
        ->matchFamilyStyleCharacter({}, style, language, character);
}

} // namespace gfx
