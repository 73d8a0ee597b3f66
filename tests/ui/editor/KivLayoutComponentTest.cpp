// The layout components: which items they draw, which composites a change rebuilds, and the language
// codes of the label lists.
#include "ui/editor/KivLayoutComponent.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
// The layout needs its bounds before this call, because the image takes its size from them. The
// image starts fully transparent, so any alpha in it comes from the layout.
Image paint(KivLayoutComponent& layout)
{
    Image image(Image::ARGB, layout.getWidth(), layout.getHeight(), true);
    Graphics g(image);
    layout.paintEntireComponent(g, true);
    return image;
}

// Looks at every second pixel both ways, so the count is roughly a quarter of the covered area.
int paintedPixels(const Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            count += image.getPixelAt(x, y).getAlpha() != 0 ? 1 : 0;
    return count;
}
} // namespace

TEST(KivLayoutComponentTest, LanguageCodesFollowTheTable)
{
    // 13 lies just past the last entry and must give an empty string, not a null pointer.
    const std::pair<std::uint32_t, const char*> cases[] = {{0, "en"}, {8, "zh-Hans"}, {10, "zxx"},
                                                            {11, "he"}, {12, "none"}, {13, ""}};
    for (const auto& [language, code] : cases)
        EXPECT_STREQ(KivLayoutComponent::languageCode(KivLanguage::Language(language)), code) << language;
}

TEST(KivLayoutComponentTest, TheMainAndAdvancedComponentsDrawTheirArtwork)
{
    ScopedJuceInitialiser_GUI framework;
    KivLayoutComponent main(KivLanguage::English, KivUserPrefs::DarkMode::Off, false);
    KivLayoutComponent advanced(KivLanguage::English, KivUserPrefs::DarkMode::Off, true);
    main.setBounds(0, 0, 826, 428);
    advanced.setBounds(0, 0, 1554, 428);
    EXPECT_GT(paintedPixels(paint(main)), 1000);
    EXPECT_GT(paintedPixels(paint(advanced)), 1000);
    // Labels alone might reach the pixel count, so the artwork's paths are checked as well.
    EXPECT_FALSE(main.background.paths.empty());
    EXPECT_FALSE(advanced.background.paths.empty());
}

TEST(KivLayoutComponentTest, ALanguageChangeRebuildsTheLabelsAndADarkChangeBoth)
{
    ScopedJuceInitialiser_GUI framework;
    KivLayoutComponent layout(KivLanguage::English, KivUserPrefs::DarkMode::Off, false);
    layout.setBounds(0, 0, 826, 428);
    paint(layout);
    EXPECT_EQ(layout.backgroundBuilds, 1);
    const int labels = layout.labelBuilds;
    // Nothing changed since the first paint, so the background composite must be reused.
    paint(layout);
    EXPECT_EQ(layout.backgroundBuilds, 1);

    layout.setLanguage(KivLanguage::None);
    paint(layout);
    EXPECT_EQ(layout.backgroundBuilds, 1);
    // Compared with the earlier count rather than a fixed number, as one paint may build more than
    // one label composite.
    EXPECT_GT(layout.labelBuilds, labels);
    const int afterLanguage = layout.labelBuilds;

    layout.setDarkMode(1);
    paint(layout);
    // The dark mode affects both composites, while the language left the background at one build.
    EXPECT_EQ(layout.backgroundBuilds, 2);
    EXPECT_GT(layout.labelBuilds, afterLanguage);
    EXPECT_EQ(layout.paintedData.darkMode, 1);
}

TEST(KivLayoutComponentTest, AnEmptyLayoutPaintsNothing)
{
    ScopedJuceInitialiser_GUI framework;
    KivLayoutComponent layout(KivLanguage::English, KivUserPrefs::DarkMode::Off, false);
    layout.setBounds(0, 0, 0, 0);
    // Painted into an image of its own, because the helper would size one at 0 x 0.
    Image image(Image::ARGB, 4, 4, true);
    Graphics g(image);
    layout.paintEntireComponent(g, true);
    EXPECT_FALSE(layout.getImage().isValid());
    EXPECT_EQ(layout.backgroundBuilds, 0);
}
