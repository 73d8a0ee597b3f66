// Every preset dialog painted whole, light and dark, at scale 1 and 2: each painted part is drawn by
// its own painter at its place in the dialog (transforms included) over the viewer's backdrop, and
// written as a PNG picture under the build folder's test-output/preset-dialogs for viewing. Every
// row that shows something paints inside its bounds.
#include "PresetDialogFixture.h"

#include "ui/controls/ControlRig.h"
#include "ui/graphics/TypefaceTestSupport.h"
#include "ui/presets/KivClickableLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace juce;
using namespace presetdialogs;
using controlrig::Rig;

namespace
{
Image imageOf(const gfx::Surface& surface)
{
    Image image(Image::ARGB, surface.width(), surface.height(), true);
    Image::BitmapData bits(image, Image::BitmapData::writeOnly);
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
        {
            const auto word = surface.pixelAt(x, y);
            std::memcpy(bits.getPixelPointer(x, y), &word, 4);
        }
    return image;
}

bool paintsSomething(const gfx::Surface& surface)
{
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if ((surface.pixelAt(x, y) >> 24) != 0)
                return true;
    return false;
}

/** Paints component's painted descendants, back to front, into g at their places in root. */
void paintTree(Graphics& g, Component& root, Component& component, float scale)
{
    for (auto* child : component.getChildren())
    {
        if (!child->isVisible())
            continue;
        if (auto* painted = dynamic_cast<KivSkiaComponent*>(child); painted != nullptr && child->getWidth() > 0 &&
                                                                    child->getHeight() > 0)
        {
            const auto surface = Rig::paint(*painted, scale);
            const auto at = root.getLocalPoint(child, Point<int>());
            g.drawImageAt(imageOf(*surface), int(std::lround(float(at.x) * scale)),
                          int(std::lround(float(at.y) * scale)));
        }
        paintTree(g, root, *child, scale);
    }
}
} // namespace

TEST(KivPresetDialogRenderTest, EveryDialogPaintsItsRowsLightAndDarkAtScale1And2)
{
    ScopedJuceInitialiser_GUI framework;
    // The installed variable text font, so the bold, italic and regular kinds are its own faces.
    typefacetest::ScopedFonts fonts(true, "preset-dialogs");
    SharedResourcePointer<KivLookAndFeelWrapper> look;
    const auto folder = File::getCurrentWorkingDirectory().getChildFile("test-output/preset-dialogs");
    folder.createDirectory();
    const std::pair<const char*, KivUserPrefs::DarkMode> modes[] = {{"light", KivUserPrefs::DarkMode::Off},
                                                                    {"dark", KivUserPrefs::DarkMode::On}};
    const std::pair<const char*, ModalType> types[] = {{"save", ModalType::Save},
                                                       {"update", ModalType::Update},
                                                       {"edit", ModalType::Edit},
                                                       {"delete", ModalType::Delete},
                                                       {"replace", ModalType::Replace}};
    for (const auto& [modeName, mode] : modes)
    {
        look->lookAndFeel.setDarkMode(mode);
        for (const auto& [typeName, type] : types)
        {
            DialogRig rig;
            auto dialog = rig.make(rig.request(type, type == ModalType::Save ? "" : "u-warm"));
            if (type == ModalType::Edit)
                dialog->setErrorMessage("Preset name is required");
            if (type == ModalType::Delete) // a failure line added above the buttons
                dialog->showFailure("The preset file cannot be read back: it changed since the list was read");
            for (const auto& row : dialog->mComponents)
            {
                auto* painted = dynamic_cast<KivSkiaComponent*>(row.get());
                if (painted == nullptr || (row == dialog->mErrorBox && errorShown(*dialog).isEmpty()))
                    continue;
                SCOPED_TRACE(std::string(typeName) + " row " + typeid(*row).name());
                if (dynamic_cast<KivTextButtonRow*>(row.get()) != nullptr)
                    continue; // a container: its buttons paint
                EXPECT_TRUE(paintsSomething(*Rig::paint(*painted, 1.0f)));
            }
            for (const auto& button : buttonsOf(*dialog).mButtons)
                EXPECT_TRUE(paintsSomething(*Rig::paint(*button, 1.0f)));

            for (const float scale : {1.0f, 2.0f})
            {
                Image image(Image::ARGB, int(404 * scale), int(376 * scale), true);
                {
                    Graphics g(image);
                    // The modal viewer's backdrop: the accent at alpha 236 over the editor.
                    g.fillAll(Colours::black);
                    g.fillAll(dialog->scaffold->findColorInPalette(0x3000002).withAlpha(std::uint8_t(236)));
                    paintTree(g, *dialog, *dialog, scale);
                }
                const auto file = folder.getChildFile(String(typeName) + "-" + modeName + "-x" + String(int(scale)) + ".png");
                file.deleteFile();
                FileOutputStream out(file);
                ASSERT_TRUE(out.openedOk());
                EXPECT_TRUE(PNGImageFormat().writeImageToStream(image, out));
            }
        }
    }
    look->lookAndFeel.setDarkMode(KivUserPrefs::DarkMode::Off);
}
