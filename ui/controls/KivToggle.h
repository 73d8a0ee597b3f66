// KivToggle: the control kind for a parameter with a few discrete values shown side by side as
// segments with a gliding marker (or, in style 7, a two-position switch), and its painter.
#pragma once

#include "ui/controls/KivAtomicRect.h"
#include "ui/controls/KivControl.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/graphics/KivDrawable.h"

#include <memory>
#include <vector>

namespace juce
{

/** The segments are the record's value rectangles moved into control coordinates; a press or drag
    picks the segment under the mouse, the arrow keys move by segment position and Return steps to
    the next value. Message thread, apart from the painter. */
class KivToggle : public KivControl
{
  public:
    struct ImmutableData
    {
        const KiParameter* param = nullptr;
        /** Control class 7 in any style but 7: the segments show their choice drawings. */
        bool drawsChoices = false;
        /** One per value index, in control coordinates. */
        std::vector<Rectangle<float>> regions;
    };

    class ControlPainter;

    /** Milliseconds the marker takes to glide to a new segment. */
    static constexpr float markerGlideMs = 75.0f;

    KivToggle(KivAudioParameter& parameter, std::uint32_t index);
    /** The same over a record of the caller's (which must outlive the toggle and its painter). */
    KivToggle(KivAudioParameter& parameter, std::uint32_t index, const KiParameter& record);
    ~KivToggle() override;

    void mouseMove(const MouseEvent& e) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    bool keyPressed(const KeyPress& key) override;
    void resized() override;
    void updateControl() override;
    void handleArrowKey(ArrowKey key, ModifierKeys mods) override;

    /** Steps the value once by the standard step, past the maximum back to the minimum; with
        withGesture inside a host gesture of its own. */
    void toggle(bool withGesture);

    /** The first region containing the point, or -1. */
    int regionAt(Point<float> point) const;

    ImmutableData mImmutableData;
    std::shared_ptr<ControlPainter> mControlPainter;
    Rectangle<float> mIndicator;

  private:
    /** The value index of a normalised value: its parameter value, truncated. */
    int valueIndex(float normalisedValue) const;
    /** The region of a value index, or null when the record has none for it. */
    const Rectangle<float>* regionOf(int index) const;
    /** The number of values the parameter takes. */
    int valueCount() const;
    void select(int index);
};

class KivToggle::ControlPainter : public KivControl::Painter
{
  public:
    ControlPainter(KivSkiaComponent* component, const KiParameter* record, float initialValue,
                   const ImmutableData* immutableData);

    /** The choice drawings and the marker, or the switch of style 7. Render thread. */
    void skPaintControl(gfx::Canvas* canvas, const Data& data) override;
    /** Rebuilds the choice drawings for the data's language and appearance, at the opacity of the
        control's text colour (none while a dialog covers the control). */
    void cacheStringTexts(const Data& data);

    const ImmutableData* mImmutableData;
    KivAtomicRect mIndicatorRect;
    std::vector<KivDrawableComposite> mChoiceDrawings;
};

} // namespace juce
