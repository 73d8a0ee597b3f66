// KivLookAndFeel: the one framework look-and-feel of the editor, with the process-wide colour
// palette and its light and dark appearances, the fonts of the controls' value texts and their
// theme colours, and popup-menu items and tooltips painted on a canvas with laid-out paragraphs.
// KivLookAndFeelWrapper makes it the framework default while any holder needs it.
#pragma once

#include "core/parameters/ZYLChecked.h"
#include "ui/controls/KivControlLookAndFeelMethods.h"
#include "ui/graphics/KivColorPalette.h"
#include "ui/graphics/KivParagraph.h"
#include "ui/menus/KivUserPrefs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gfx
{
class Canvas;
}

namespace juce
{

/** Framework components without a look-and-feel of their own (popup menus, tooltips, framework
    buttons and editors) take their colours and fonts from it; the product's controls ask it for
    value fonts and theme colours; painters on the render thread look colours up in its palette.
    Fonts and theme colours are asked for on the message thread; the palette and the appearance may
    be read on any thread while the message thread switches the appearance. */
class KivLookAndFeel : public LookAndFeel_V4, public KivControlLookAndFeelMethods
{
  public:
    /** The product's own colour ids. */
    enum ColorIds : int
    {
        themeColorId = 0x3000001,           ///< control painters, drag handles
        modalBackgroundColorId = 0x3000002, ///< modal panels and their buttons and fields
        modalTextColorId = 0x3000003,       ///< text on the modal background
        modalPlaceholderColorId = 0x3000004,
        textColorId = 0x3000005, ///< ordinary text and glyphs
        backgroundColorId = 0x3000006,
        highlightColorId = 0x3000007, ///< the selected row of the preset list
        panelColorId = 0x3000008,     ///< panels and header rows of the preset views
        toolbarColorId = 0x3000009,   ///< the preset toolbar
        toggleOffColorId = 0x300000a, ///< a toggle in its off state
        washColorId = 0x300000b       ///< slider tracks, drawn at reduced alpha
    };

    /** Laid-out paragraphs keyed by text and style, first in first out: the oldest key goes when a new
        one would pass the capacity; a hit changes nothing. Message thread only. */
    class ParagraphDictionary
    {
      public:
        using Key = std::pair<std::string, KivTextStyle>;

        explicit ParagraphDictionary(int capacity) : maxEntries(capacity) {}

        /** The cached paragraph of (text, style), made on a miss: started without ellipsis, the text
            appended in the style and laid out at width 300. Valid until the entry is evicted. */
        KivParagraph& getGrafForString(std::string text, KivTextStyle style);

        int maxEntries;
        std::deque<Key> insertionOrder;
        std::map<Key, KivParagraph> grafs;
    };

    // Typeface names of the value and menu fonts.
    static constexpr const char* superCompressedNumbersFace = "Zyl Numbers Super Compressed Regular";
    static constexpr const char* compressedNumbersFace = "Zyl Numbers Compressed Regular";
    static constexpr const char* boldTextFace = "Pellam Text Bold";
    static constexpr const char* symbolsFace = "Zyl Symbols";
    static constexpr const char* pluginSymbolsFace = "Plugin Symbols";

    /** Builds the palette from the mode-independent and the light colours, feeds them to the
        framework colour table and starts in appearance 2 (Auto). */
    KivLookAndFeel();

    /** The framework's default typeface at 0.7 of the button height. */
    Font getTextButtonFont(TextButton& button, int buttonHeight) override;
    Font getPopupMenuFont() override;

    /** The font for the control's value type, control class and style (valueFont). */
    Font getFontForValueString(const String& text, const KivControl& control, bool, bool) const override;
    /** getFontForValueStringInternal. */
    Font getFontForValueString(const String& text, bool boldText, bool forceSymbols) const override;
    Font getFontForSuffixString(const String& text) const override;
    /** The colour of the control's parameter record in the table (not the control's copy): the dark
        colours while the appearance is 1, the light ones otherwise. */
    Colour getThemeColor(const KivControl& control, KiThemeColor which) const override;
    /** getThemeColor with the primary colour, through the virtual slot. */
    Colour getSecondaryColor(const KivControl& control) const override;

    /** By the text's first code point: the symbols face for signs, digits and private-use glyphs
        (and for any text when forceSymbols is set), else the bold text face when boldText is set,
        else the framework's default face in italics. */
    Font getFontForValueStringInternal(const String& text, bool boldText, bool forceSymbols) const;

    /** The value font of a value type (0 numbers, 1 choice texts, 2 symbols), sized by the control
        class (3 and 7 choice and toggle texts, 8 large toggles) and style (7 the switch look,
        10 the narrow slider). */
    static Font valueFont(std::uint32_t valueType, std::uint32_t controlClass, std::uint32_t controlStyle);

    /** The tooltip's size from its text laid out in the regular face at 14, placed 8 right of and 18
        below the pointer (clamped into the parent area first), or above and to the left of it where
        it would reach past the area's right or bottom edge. */
    Rectangle<int> getTooltipBounds(const String& tipText, Point<int> screenPos,
                                    Rectangle<int> parentArea) override;
    /** The tooltip's background and text, painted on a canvas. */
    void drawTooltip(Graphics& g, const String& text, int width, int height) override;
    /** The item painted on a canvas over the graphics' clip (drawSkiaPopupMenuItem). */
    void drawPopupMenuItemWithOptions(Graphics& g, const Rectangle<int>& area, bool isHighlighted,
                                      const PopupMenu::Item& item,
                                      const PopupMenu::Options& options) override;
    /** Draws one popup-menu item in area: a separator's line; else the highlight (highlighted and
        enabled items), the tick, the sub-menu arrow and the text laid out in the regular face (the bold
        one for a header) at 14, in the palette's colours. The options are not consulted. */
    void drawSkiaPopupMenuItem(gfx::Canvas* canvas, Rectangle<int> area, bool isHighlighted,
                               const PopupMenu::Item& item, const PopupMenu::Options& options, bool isHeader);
    /** getIdealPopupMenuItemSize for an item that is not a header. */
    void getIdealPopupMenuItemSize(const String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    /** A separator is 50 x 8; other items are their text's longest line + 30 wide and its height + 4
        (+ 7 for a header) high, whole units. The standard height is not used. */
    void getIdealPopupMenuItemSize(const String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight, bool isHeader);

    /** With no valid mode, the 9 colours that every appearance shares; with a valid mode, the 15
        colours of the dark appearance for 1 (On) and of the light one for any other value. */
    static std::vector<KivColorPalette::ColorPair>
    getColorsForDarkMode(ZYLChecked<KivUserPrefs::DarkMode> mode);

    /** Switches the appearance (0 light, 1 dark, as resolved by the caller): recolours the palette
        in place and the framework colour table. Repaints nothing. Message thread. */
    void setDarkMode(KivUserPrefs::DarkMode mode);

    KivUserPrefs::DarkMode getDarkMode() const noexcept { return darkMode.load(); }
    const KivColorPalette& getPalette() const noexcept { return palette; }

    ParagraphDictionary& getTooltipGrafs() noexcept { return tooltipGrafs; }
    ParagraphDictionary& getMenuGrafs() noexcept { return menuGrafs; }

  private:
    /** The style of a popup-menu item's text. */
    static KivTextStyle menuTextStyle(Colour colour, bool isHeader);

    std::atomic<KivUserPrefs::DarkMode> darkMode{KivUserPrefs::DarkMode::Auto};
    ParagraphDictionary tooltipGrafs{2};
    ParagraphDictionary menuGrafs{20};
    KivColorPalette palette;
};

/** Holds the look-and-feel for a juce::SharedResourcePointer: the first holder (a component or the
    editor) makes it and with it the framework's default look-and-feel; releasing the last holder
    resets the default to none before destroying it. */
class KivLookAndFeelWrapper
{
  public:
    KivLookAndFeelWrapper();
    ~KivLookAndFeelWrapper();
    KivLookAndFeelWrapper(const KivLookAndFeelWrapper&) = delete;
    KivLookAndFeelWrapper& operator=(const KivLookAndFeelWrapper&) = delete;

    KivLookAndFeel lookAndFeel;
};

} // namespace juce
