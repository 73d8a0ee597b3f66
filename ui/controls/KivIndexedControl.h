// KivIndexedControl: the control kind for parameters with a few discrete values (on/off switches,
// buttons that step through choices, choice fields with crementer arrows and a menu of all choices),
// and its painter, which draws the background shape, the crementer glyphs and the current value.
#pragma once

#include "ui/controls/KivControl.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/graphics/KivDrawable.h"
#include "ui/graphics/KivParagraph.h"
#include "ui/menus/KivPopupMenu.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace juce
{

/** Control class 1 (switch: the left half of the value rectangle decrements, the right increments),
    2 (button: a press increments, wrapping), 3 and 13 (choice fields: the arrow zones step, the
    middle opens the choices menu; class 3 draws the arrows outside the value rectangle, class 13
    inside). Geometry, style, momentary flag and texts come from the record. Message thread, apart
    from the painter. */
class KivIndexedControl : public KivControl
{
  public:
    enum CrementerHighlight : std::int32_t
    {
        None = 0,
        Decrement = 1,
        Increment = 2
    };

    class ControlPainter;

    static constexpr std::uint32_t pressPulseAnimation = 2;
    static constexpr std::uint32_t crementerAnimation = 4;
    static constexpr float valueChangeMs = 250.0f;
    static constexpr float pressPulseMs = 125.0f;
    static constexpr float crementerHoverMs = 250.0f;
    /** A press of a momentary control held this long replays the press pulse on release. */
    static constexpr std::int64_t longPressMs = 251;
    /** A menu dismissed this soon after the press that opened it resets the value (the second click
        of a double click). */
    static constexpr std::int64_t dismissResetMs = 499;
    /** The standard height of an item of the choices menu; drawn choices are placed in items of it. */
    static constexpr int choiceItemHeight = 22;

    KivIndexedControl(KivAudioParameter& parameter, std::uint32_t index);
    /** The same over a record of the caller's (which must outlive the control and its painter). */
    KivIndexedControl(KivAudioParameter& parameter, std::uint32_t index, const KiParameter& record);
    ~KivIndexedControl() override;

    void mouseMove(const MouseEvent& e) override;
    void mouseExit(const MouseEvent& e) override;
    using KivControl::mouseExit;
    void mouseDown(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    bool keyPressed(const KeyPress& key) override;
    /** The control's step, then the press pulse. */
    void increment(ModifierKeys mods, bool withGesture) override;
    void decrement(ModifierKeys mods, bool withGesture) override;
    /** The tooltip for the new value; an open menu is shown again with the new tick. */
    void onParameterUpdate() override;
    /** Left and Up the previous choice, Right and Down the next, without the press pulse; nothing
        for a momentary parameter. */
    void handleArrowKey(ArrowKey key, ModifierKeys mods) override;

    /** Chooses the kept tooltip for a value (parameter units): over the value rectangle the choice's
        own text, elsewhere the parameter's name; nothing without per-choice texts or for a value past
        them. */
    void setTooltipForParamValue(float value);
    /** Builds the menu of every visible choice: ids value + 1, unavailable values disabled, the
        current one ticked, drawn choices recoloured to the palette's text colour and placed in items
        of choiceItemHeight. */
    KivPopupMenu buildChoicesMenu();
    /** Builds the menu and shows it under the value rectangle, asynchronously; counts it as open. */
    void showChoicesMenu();

    /** The zone of a point: the increment zone first, then the decrement zone. */
    CrementerHighlight zoneAt(Point<float> p) const;

    Component mMenuAnchor;
    Rectangle<float> mValueRect;
    std::shared_ptr<ControlPainter> mControlPainter;
    Rectangle<float> mDecrementRect;
    Rectangle<float> mIncrementRect;
    /** Menus shown and not yet finished. */
    std::int32_t mOpenMenuCount = 0;
    bool mMouseOverValue = false;

  private:
    /** The choices' drawings as the menu shows them, kept while language, appearance and the text
        colour stay the same: reading them from the document is most of a menu's cost. */
    struct MenuDrawings
    {
        bool built = false;
        KivLanguage::Language language = KivLanguage::English;
        KivUserPrefs::DarkMode darkMode = KivUserPrefs::DarkMode::Auto;
        std::uint32_t colour = 0;
        std::vector<KivDrawableComposite> drawings; ///< by value; empty for hidden values
    };
    /** The menu drawing of each value for the painter's language and appearance. */
    const std::vector<KivDrawableComposite>& menuDrawings();

    MenuDrawings mMenuDrawings;

    void setHighlight(CrementerHighlight highlight);
    void setToRecordDefault();
    bool isMomentary() const noexcept { return mRecord.momentary != 0; }
    float currentParameterValue() const;
};

/** The menu's result callback, reached through the framework's component-safe callback, which passes
    null once the control has been destroyed. A result above 0 sets value result - 1 inside one
    gesture; 0 (dismissed) right after the press that opened the last open menu resets the value to its
    default under single-click focus. */
void comboBoxPopupMenuFinishedCallback(int result, KivIndexedControl* control);

class KivIndexedControl::ControlPainter : public KivControl::Painter
{
  public:
    /** A crementer glyph's outline with its shaped box, origin on the baseline. */
    struct Glyph
    {
        gfx::Path outline;
        gfx::Rect bounds;
    };

    /** For the control's parameter (its values are converted by that parameter's law; the record
        names the drawings). */
    ControlPainter(KivSkiaComponent* component, const KiParameter* record, float initialValue,
                   std::uint32_t parameterIndex);

    /** Crementers, background shape and value. Render thread. */
    void skPaintControl(gfx::Canvas* canvas, const Data& data) override;

    /** Shapes one crementer glyph (U+E80C decrement, U+E80D increment) in the symbol face at 18. */
    static Glyph shapeCrementerGlyph(bool increment);

    const std::uint32_t mParameterIndex;
    std::atomic<CrementerHighlight> mHighlight{None};
    Rectangle<float> mValueRect;
    std::map<CrementerHighlight, float> mHighlightAmounts{{Decrement, 0.0f}, {Increment, 0.0f}};
    KivDrawableComposite mValueDrawing;
    /** The value string, laid out when the choice has no drawing. */
    KivParagraph mValueParagraph;
    /** Keep the crementer outlines between paints (they depend on nothing that changes); clear to
        shape them every paint. */
    bool mKeepGlyphs = true;

  private:
    void drawCrementers(gfx::Canvas* canvas, std::uint32_t accent);
    void drawBackground(gfx::Canvas* canvas, std::uint32_t accent, float b, float on);
    void drawValue(gfx::Canvas* canvas, const Data& data, float b);
    void rebuildValue(const Data& data, int current);

    bool mGlyphsShaped = false;
    Glyph mGlyphs[2];
};

} // namespace juce
