// KivRangeControl: two adjacent parameters, a lower and an upper bound, shown as two sliders on one
// horizontal track joined by a translucent band; it places the sliders, relays keys to both, orders
// their keyboard focus and paints the band.
#pragma once

#include "ui/controls/KivSlider.h"
#include "ui/graphics/KivComponent.h"
#include "ui/graphics/ZYLDataMover.h"

#include <atomic>
#include <memory>

namespace juce
{

class KivRangeControl : public KivComponent, public KivSignals::Trackable
{
  public:
    class Painter;

    /** Leads the keyboard focus from the lower to the upper slider and back. */
    class KivKeyboardFocusTraverser : public KeyboardFocusTraverser
    {
      public:
        KivKeyboardFocusTraverser(Component* lower, Component* upper) : mLower(lower), mUpper(upper) {}
        Component* getDefaultComponent(Component*) override { return takes(mLower); }
        Component* getNextComponent(Component*) override { return takes(mUpper); }
        Component* getPreviousComponent(Component*) override { return takes(mLower); }

      private:
        static Component* takes(Component* c)
        {
            return c != nullptr && c->getWantsKeyboardFocus() && c->isEnabled() ? c : nullptr;
        }
        Component* mLower;
        Component* mUpper;
    };

    /** For the parameters index (lower bound) and index + 1 (upper bound) of the processor's list. */
    KivRangeControl(KivAudioParameter& lower, KivAudioParameter& upper, std::uint32_t index);
    /** The same over records of the caller's (which must outlive the control). */
    KivRangeControl(KivAudioParameter& lower, KivAudioParameter& upper, std::uint32_t index,
                    const KiParameter& lowerRecord, const KiParameter& upperRecord);
    ~KivRangeControl() override;

    void mouseDown(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    bool keyPressed(const KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    bool update(bool force) override;

    /** A slider published a new thumb rectangle. */
    void updateSliderPosition();
    /** Takes clicks (and lets the sliders take them) exactly while both sliders are enabled. */
    void rangeEnablementChanged();

    std::shared_ptr<KivSlider> mMinSlider;
    std::shared_ptr<KivSlider> mMaxSlider;
    std::shared_ptr<Painter> mPainter;
    std::atomic<bool> mMouseIsDown{false};
    std::atomic<bool> mNeedsUpdate{false};
    std::shared_ptr<KivFocusRing::Data> mFocusRing;

  private:
    void passFocusOn();
    void updateOpacity();
};

class KivRangeControl::Painter : public KivSkiaComponent::PainterBase
{
  public:
    struct Data
    {
        Point<float> minCentre;
        Point<float> maxCentre;
        float band[4] = {0.0f, 0.0f, 0.0f, 0.0f}; ///< left, top, right, bottom
        std::uint32_t colour = 0;                 ///< ARGB
    };

    Painter(KivSkiaComponent* component, std::shared_ptr<KivControl::Painter> labelPainter)
        : PainterBase(component, 0), mLabelPainter(std::move(labelPainter))
    {
    }

    /** The lower parameter's label, the band, its edges and the stems to the thumbs. Render thread. */
    void skPaint(gfx::Canvas* canvas) override;

    std::shared_ptr<KivControl::Painter> mLabelPainter;
    ZYLDataMover<Data> mData;
};

} // namespace juce
