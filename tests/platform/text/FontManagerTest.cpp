// The system's fonts through fontconfig: the default sans face, exact family matches only, fallback
// faces that map the character asked for, and one face object per font file.
#include "platform/text/FontManager.h"

#include "platform/text/FontCollection.h"

#include <gtest/gtest.h>

TEST(FontManager, FindsTheDefaultSansFaceAndFamiliesByExactName)
{
    auto fonts = gfx::FontManager::refDefault();
    const auto sans = fonts->defaultTypeface();
    ASSERT_NE(sans, nullptr);
    EXPECT_NE(sans->glyphForCodePoint('a'), 0);
    // This compares pointers, so a second request must return the same face object and not merely
    // an equal one.
    EXPECT_EQ(fonts->defaultTypeface(), sans);

    // The request is in lower case but the face reports its own spelling, so matching ignores
    // case. The test needs the DejaVu fonts installed.
    const auto dejaVu = fonts->matchFamilyStyle("dejavu sans", gfx::FontStyle::normal());
    ASSERT_NE(dejaVu, nullptr);
    EXPECT_EQ(dejaVu->familyName(), "DejaVu Sans");
    EXPECT_EQ(fonts->matchFamilyStyle("DejaVu Sans", gfx::FontStyle::normal()), dejaVu);
    // fontconfig answers every request with some font; a family of another name does not count.
    EXPECT_EQ(fonts->matchFamilyStyle("KivTextRegular", gfx::FontStyle::normal()), nullptr);
    // An empty name is not a request for the default face; it finds nothing.
    EXPECT_EQ(fonts->matchFamilyStyle("", gfx::FontStyle::normal()), nullptr);
}

TEST(FontManager, FallbackFacesMapTheCharacter)
{
    auto fonts = gfx::FontManager::refDefault();
    // Latin, Hebrew, Arabic and punctuation: the face returned must map the character, whatever
    // its family is.
    for (const char32_t c : {U'H', U'\u05E9', U'\u0633', U'\u2026'})
    {
        const auto face = fonts->matchFamilyStyleCharacter("Times", gfx::FontStyle::bold(), "en", c);
        ASSERT_NE(face, nullptr) << std::hex << unsigned(c);
        EXPECT_NE(face->glyphForCodePoint(c), 0);
    }
    // For this private-use code point the answer must be null, not a face that would draw a
    // missing-glyph box.
    EXPECT_EQ(fonts->matchFamilyStyleCharacter("Times", gfx::FontStyle::bold(), "en", U'\U0010FFFD'),
              nullptr);
}

TEST(FontCollection, RegisteredFamiliesComeFirstThenTheSystemsThenTheDefault)
{
    auto fonts = gfx::FontManager::refDefault();
    const auto serif = fonts->matchFamilyStyle("DejaVu Serif", gfx::FontStyle::normal());
    ASSERT_NE(serif, nullptr);
    auto provider = std::make_shared<gfx::TypefaceFontProvider>();
    // The alias differs from the face's own name, so finding it under "Ours" shows that the
    // provider was asked.
    provider->registerTypeface(serif, "Ours");
    provider->registerTypeface(nullptr, "Empty");
    gfx::FontCollection collection;
    collection.setAssetFontManager(provider);
    collection.setDefaultFontManager(fonts);

    // Results keep the order of the request, and names without a face are skipped: four names give
    // two faces, from the provider and then from the system.
    const auto found = collection.findTypefaces({"Empty", "Ours", "DejaVu Sans Mono", "Nowhere"}, {});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], serif);
    EXPECT_EQ(found[1]->familyName(), "DejaVu Sans Mono");
    // A family registered with a null face is known by name but has nothing to match.
    EXPECT_TRUE(provider->hasFamily("Empty"));
    EXPECT_EQ(provider->matchFamily("Empty"), nullptr);
    EXPECT_EQ(collection.defaultFallback(), fonts->defaultTypeface());
}
