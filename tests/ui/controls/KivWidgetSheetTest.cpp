// A sheet of the text widgets as the dialogs and toolbars dress them, painted by the paint step at
// scale 1 and 2 in the light and the dark appearance and written to build/test-pictures for review:
// every widget must draw something.
#include "ui/controls/ControlRig.h"
#include "ui/graphics/TypefaceTestSupport.h"
#include "ui/controls/KivProductInfoHeader.h"
#include "ui/controls/KivTextButton.h"
#include "ui/controls/KivTextEditor.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace juce;
using controlrig::Rig;

namespace
{
// Copies a painted surface pixel by pixel into a framework image, so that it can be drawn on the
// sheet. The image is a shared handle, so returning it does not copy the pixels again.
Image imageOf(const gfx::Surface& surface)
{
    Image image(Image::ARGB, surface.width(), surface.height(), true);
    Image::BitmapData bits(image, Image::BitmapData::writeOnly);
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
        {
            const auto word = surface.pixelAt(x, y);
            // The four bytes go in unconverted, so the surface's word must already have the layout
            // of the framework's ARGB pixel: alpha in the top byte and colours premultiplied by
            // it.
            std::memcpy(bits.getPixelPointer(x, y), &word, 4);
        }
    return image;
}

// Sums the alpha of all pixels, so colour plays no part: an opaque black pixel counts 255 and a
// fully transparent surface gives exactly 0.
double inkOf(const gfx::Surface& surface)
{
    double total = 0.0;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            total += double(surface.pixelAt(x, y) >> 24);
    return total;
}

AttributedString label(const String& text, Colour colour)
{
    AttributedString string;
    string.append(text, Font(KivLookAndFeel::boldTextFace, 15.0f, Font::plain), colour);
    return string;
}
} // namespace

TEST(KivWidgetSheetTest, TextWidgetsInBothAppearancesAtBothScales)
{
    CONTROL_RIG(rig, 320, 200);
    typefacetest::ScopedFonts fonts(true, "widget-sheet");
    SharedResourcePointer<KivLookAndFeelWrapper> look;
    for (const bool dark : {false, true})
    {
        // The mode is set before any colour is read. The labels and the dot store their colours as
        // values, so the widgets are built anew in each pass.
        look->lookAndFeel.setDarkMode(dark ? KivUserPrefs::DarkMode::On : KivUserPrefs::DarkMode::Off);
        const auto& palette = look->lookAndFeel.getPalette();
        const auto text = palette.getColor(KivLookAndFeel::textColorId);
        const auto panel = palette.getColor(KivLookAndFeel::panelColorId);
        const auto modal = palette.getColor(KivLookAndFeel::modalBackgroundColorId);

        KivTextButton save(1, 1), toggle(2, 2), tick(3, 2), circle(4, 2);
        save.setButtonText(label("Save", text), false);
        {
            auto data = save.editPainterData();
            data->style = KivTextButton::Painter::roundedRectangle;
            data->drawOutline = true;
            data->dropShadow = true;
        }
        save.scaffold->setColorInPalette(KivTextButton::offBackgroundColourId, modal.withAlpha(0.9f));
        save.scaffold->setColorInPalette(KivTextButton::offOutlineColourId, text.withAlpha(0.4f));
        toggle.setButtonText(label("A", text), false);
        // Text 1 is white in both appearances, unlike the text before it, which takes the
        // palette's colour; the value is set to 1 below.
        toggle.setButtonText(1, label("B", Colours::white), false);
        toggle.editPainterData()->style = KivTextButton::Painter::rectangle;
        toggle.setValue(1, false);
        tick.setButtonText(label("Set as default", text), false);
        {
            auto data = tick.editPainterData();
            data->style = KivTextButton::Painter::tickBox;
            data->drawOutline = true;
            data->contentOffset = {20.0f, 0.0f};
        }
        tick.setValue(1, false);
        // The same dot serves for 0 and 1, so the circle's drawing does not depend on its value.
        // Its painter style stays at the default.
        KivDrawablePath dot;
        dot.skPath.addOval(gfx::Rect::makeXYWH(0, 0, 10, 10));
        dot.skFillColor = text.getARGB();
        KivDrawableComposite composite;
        composite.add(dot);
        circle.setButtonDrawable(0, composite, false);
        circle.setButtonDrawable(1, composite, false);
        circle.editPainterData()->drawOutline = true;
        circle.setValue(1, false);

        KivTextEditor name, empty, readOnly;
        for (auto* field : {&name, &empty, &readOnly})
            field->scaffold->setColorInPalette(TextEditor::backgroundColourId, modal);
        KivProductInfoHeader header;

        // The bounds leave gaps and stay inside the 320 by 200 sheet: the circle ends at x 304 and
        // the header at y 190. A widget moved past an edge would be cut off in the picture.
        save.setBounds(10, 10, 60, 22);
        toggle.setBounds(80, 10, 30, 22);
        tick.setBounds(120, 10, 150, 20);
        circle.setBounds(280, 10, 24, 24);
        name.setBounds(10, 50, 200, 24);
        empty.setBounds(10, 84, 200, 24);
        readOnly.setBounds(10, 118, 200, 24);
        header.setBounds(10, 150, 200, 40);
        std::vector<KivComponent*> all{&save, &toggle, &tick, &circle, &name, &empty, &readOnly, &header};
        for (auto* c : all)
            rig.editor->addAndMakeVisible(c);
        empty.setPlaceholder("Preset Name", palette.getColor(KivLookAndFeel::modalPlaceholderColorId));
        readOnly.readOnly = true;
        readOnly.setText("Stored with version 3.9.4");
        readOnly.updateTextCache();
        // Focus is asked for only after the field was added to the editor, because the framework
        // gives it only to a component that is showing.
        name.grabKeyboardFocus();
        name.setText("Warm Tape Bus");
        // Selects "Tape": in "Warm Tape Bus" the T is at index 5 and the space after the e at 9.
        // The second call extends the selection from the first caret position.
        name.moveCaretTo(5, false);
        name.moveCaretTo(9, true);
        toggle.editPainterData()->hover = true;

        for (const float scale : {1.0f, 2.0f})
        {
            Image sheet(Image::ARGB, int(320 * scale), int(200 * scale), true);
            Graphics g(sheet);
            // The panel colour lies under the widgets, so their translucent parts, such as the 0.9
            // alpha button background, blend as they would on a panel.
            g.fillAll(panel);
            for (auto* c : all)
            {
                c->update(true);
                const auto surface = Rig::paint(*c, scale);
                // Ink is measured on the widget's own surface, not on the sheet, where the panel
                // fill would make every sum positive.
                EXPECT_GT(inkOf(*surface), 0.0) << c->getBounds().toString() << " dark " << dark;
                // Positions scale with the sheet: the circle at (280, 10) lands at (560, 20) at
                // scale 2.
                g.drawImageAt(imageOf(*surface), int(c->getX() * scale), int(c->getY() * scale));
            }
            const auto file = controlrig::pictureFolder().getChildFile(String("TextWidgets-") +
                                                                        (dark ? "dark" : "light") + "@" +
                                                                        String(int(scale)) + "x.png");
            file.getParentDirectory().createDirectory();
            // The framework's file stream appends to an existing file, so without the delete a new
            // picture would land behind the old one's data.
            file.deleteFile();
            FileOutputStream out(file);
            ASSERT_TRUE(out.openedOk());
            EXPECT_TRUE(PNGImageFormat().writeImageToStream(sheet, out));
        }
        // Focus is dropped while the widgets are still in the editor, so none is removed while
        // holding it. The list holds plain pointers to locals that end with this pass.
        Component::unfocusAllComponents();
        for (auto* c : all)
            rig.editor->removeChildComponent(c);
    }
    // The look is one instance shared by all its holders, so the dark mode of the last pass would
    // otherwise stay on for them.
    look->lookAndFeel.setDarkMode(KivUserPrefs::DarkMode::Off);
}
