// KivTextButton: the one button of the editor (toolbar and task buttons, dialog buttons, labelled
// tick boxes, section switches): a number of states, each showing a shaped text, a drawing or a
// paragraph, stepped by clicks and reported through signals that carry the button's id. Its
// painter draws a circle, rounded rectangle, rectangle or tick box and pops or pulses the content.
#pragma once

#include "core/signals/KivSignals.h"
#include "ui/graphics/KivComponent.h"
#include "ui/graphics/KivDrawable.h"
#include "ui/graphics/KivParagraph.h"
#include "ui/graphics/KivTextCache.h"
#include "ui/graphics/ZYLAtomicSharedPtr.h"
#include "ui/graphics/ZYLDataMover.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{

/** Message thread throughout; the painter sees only its published data, the published content of
    the current state and its two animation records (0 the state change, 1 the pulse). */
class KivTextButton : public KivComponent, public KivTooltipClient, public KivSignals::Trackable
{
  public:
    /** The content of one state: the painter draws the first of the three that is set. Made once,
        never changed after it is handed to the painter; states may share one. */
    struct ButtonData
    {
        std::unique_ptr<KivTextCache> textCache;
        std::unique_ptr<KivDrawableComposite> drawable;
        std::unique_ptr<KivParagraph> paragraph;
    };

    /** The palette ids the painter mixes; owners set them with the scaffold's setColorInPalette and
        then set needsUpdate. */
    enum ColourIds : int
    {
        offBackgroundColourId = 0, ///< background in state 0
        offOutlineColourId = 1,    ///< outline in state 0
        onBackgroundColourId = 2,  ///< background in any other state
        onOutlineColourId = 3,     ///< outline in any other state
        hoverBackgroundColourId = 4, ///< laid over the background while hovered or focused
        hoverOutlineColourId = 5     ///< laid over the outline while hovered or focused
    };

    /** Draws the button on the render thread. */
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        /** What the button hands over for each frame. */
        struct Data
        {
            float stateAlpha = 1.0f; ///< opacity of the current state's content, 0..1
            float pulseAlpha = 1.0f; ///< pulse factor 0.35..1, multiplied into the content's opacity
            bool drawOutline = false; ///< draw the outline (or the tick box's frame)
            bool dropShadow = false;  ///< draw the content with a soft shadow
            bool isOn = false;        ///< the current state is not 0
            std::int32_t style = 0;   ///< 0 circle, 1 rounded rectangle, 3 rectangle, others a tick box
            bool hover = false;
            float popAmount = 0.0f;       ///< 5 / sqrt(width × height): the content grows by this much
            Point<float> contentOffset{}; ///< translation of the content
        };

        /** Style values the owners use. */
        static constexpr std::int32_t circle = 0, roundedRectangle = 1, tickBox = 2, rectangle = 3;

        explicit Painter(KivSkiaComponent* component);
        void skPaint(gfx::Canvas* canvas) override;

        /** The tick: a fixed polygon (non-zero winding) fitted, proportions kept and centred, into
            (0, 0, 2 × height, height). */
        static Path getTickShape(float height);

        ZYLDataMover<Data> data;
        /** The eased blend between the state-0 look and the other look; render thread only. */
        float onAmount = 0.0f;
        ZYLAtomicSharedPtr<ButtonData> buttonData;

      private:
        void paintShape(gfx::Canvas& canvas, const Data& look, float w, float h, bool focused);
        void paintContent(gfx::Canvas& canvas, const Data& look, const ButtonData& content, float w, float h,
                          float lift);
    };

    /** A button with the owner's id and numStates states (0 counts as 1), in state 0, with no
        content yet. */
    KivTextButton(std::uint32_t id, std::uint32_t numStates);
    ~KivTextButton() override;

    /** The same text in every state. */
    void setButtonText(const AttributedString& text, bool animate);
    /** The text of one state; nothing for a state past the list. */
    void setButtonText(std::uint32_t state, const AttributedString& text, bool animate);
    /** A shaped, centred text cache of the string. */
    static std::unique_ptr<KivTextCache> createTextCache(const AttributedString& text);
    /** The drawing of one state (copied); nothing for a state past the list. */
    void setButtonDrawable(std::uint32_t state, const KivDrawableComposite& drawable, bool animate);
    /** The same laid-out paragraph in every state. A paragraph without a layout cannot be placed
        and is refused (the states keep their content): returns whether it was taken. */
    bool setButtonParagraph(KivParagraph&& paragraph, bool animate);
    /** Stores the content of a state, hands it to the painter when it is the current state, and
        with animate starts the state-change animation. */
    void syncButtonCaches(std::uint32_t state, std::shared_ptr<ButtonData> content, bool animate);
    /** Makes state (below numStates, else nothing) current; with animate the state-change animation
        starts, also when the state does not change. */
    void setValue(std::uint32_t state, bool animate);
    /** The button ignores clicks in this state. */
    void setDisabledForValue(std::uint32_t state);
    /** Starts the pulse; pulseFinished follows when it ends. */
    void startPulse();
    /** Edits the painter data; the change is published when the result goes out of scope. */
    ZYLDataMover<Painter::Data>::ScopedWrite editPainterData() { return painter->data.write(); }

    void mouseEnter(const MouseEvent& e) override;
    void mouseExit(const MouseEvent& e) override;
    /** Hover ends: the painter stops showing it and the cursor is the parent's again. */
    void mouseExit() override;
    void mouseDown(const MouseEvent& e) override;
    bool keyPressed(const KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    /** The editor's tick: pulse opacity, finished animations, and whether to paint again. */
    bool update(bool force) override;

    /** After a plain click or Return: the state now current, the id. */
    KivSignals::Signal<void(unsigned, unsigned)> clicked;
    /** A click with exactly the Alt key held: the id. */
    KivSignals::Signal<void(unsigned)> optionClicked;
    /** A click with exactly the Command key (Ctrl here) held: the id. */
    KivSignals::Signal<void(unsigned)> commandClicked;
    /** The pulse has ended: the id. */
    KivSignals::Signal<void(unsigned)> pulseFinished;

    std::uint32_t id;
    std::uint32_t numStates;
    std::shared_ptr<Painter> painter;
    bool needsUpdate = false;
    bool showTooltips = true; ///< the owners copy the Tooltips preference here
    std::vector<std::uint32_t> disabledValues;
    bool cyclesOnClick = true;
    bool handCursor = false;
    std::uint32_t value = 0;
    std::vector<std::shared_ptr<ButtonData>> stateData;
    std::vector<float> stateAlpha;

  private:
    void pulseAnimationFinished();
    /** The plain click: the next state (or the same), with the animation, then clicked. */
    void performClick();
    /** Takes clicks exactly while the current state is not a disabled one. */
    void applyMouseRule();
};

} // namespace juce
