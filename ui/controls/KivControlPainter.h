// KivControl::Painter: draws on the render thread what every parameter control has in common (hover
// corner marks, the dimming layer, the lock pattern, the parameter's label drawings), then hands the
// canvas to the kind's skPaintControl.
#pragma once

#include "platform/canvas/Path.h"
#include "ui/controls/KivControl.h"
#include "ui/graphics/KivDrawable.h"
#include "ui/graphics/KivTextCache.h"
#include "ui/graphics/ZYLDataMover.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace juce
{

/** Everything it draws arrives in one Data value through mDataMover: the control changes the
    staged copy and publishes it, the painter takes the newest at the top of each frame. Animations
    (six): 0 value change, 1 dim (jumps), 2 typed choice commit, 3 covered (jumps), 4 for the kinds,
    5 hover fade (500 ms). */
class KivControl::Painter : public KivSkiaComponent::PainterBase
{
  public:
    /** The value and unit texts; immutable once published, apart from the opacity skPaint sets. */
    struct TextData
    {
        KivTextCache valueText; ///< value (and unit) or typed text
        KivTextCache unitText;  ///< the unit alone, for controls that cache it apart
    };

    /** The per-frame paint record. */
    struct Data
    {
        KivLanguage::Language language = KivLanguage::English;
        KivUserPrefs::DarkMode darkMode = KivUserPrefs::DarkMode::Auto;
        bool hoverMarkers = true;
        float value = 0.0f;     ///< normalised 0..1
        float dimAmount = 0.0f; ///< 0 fully on, 1 fully switched off
        bool locked = false;
        bool hover = false;
        bool covered = false;
        std::shared_ptr<TextData> textData;
    };

    static constexpr std::uint32_t valueAnimation = 0;
    static constexpr std::uint32_t dimAnimation = 1;
    static constexpr std::uint32_t choiceCommitAnimation = 2;
    static constexpr std::uint32_t coveredAnimation = 3;
    static constexpr std::uint32_t hoverAnimation = 5;
    static constexpr float hoverFadeMs = 500.0f;

    /** For component (its scaffold), with numAnimations records, the parameter's record (which
        outlives the painter) and the initial normalised value. Message thread. */
    Painter(KivSkiaComponent* component, std::uint32_t numAnimations, const KiParameter* record,
            float initialValue);

    /** One frame: hover marks, then inside the dimming layer the lock pattern, the labels and the
        kind's drawing; advances every animation once. Render thread. */
    void skPaint(gfx::Canvas* canvas) override;
    /** The kind's drawing; nothing here. Render thread. */
    virtual void skPaintControl(gfx::Canvas*, const Data&) {}
    /** Draws the background and label drawings, rebuilding them when language, appearance or the
        hover-marker setting changed. Without data, takes the newest itself. Render thread. */
    void skiaDrawLabel(gfx::Canvas* canvas, ZYLChecked<Data> data);

    /** The pattern drawn over a locked control, in control coordinates (empty for every control of
        a sketch but the first of its parameter list). */
    static gfx::Path makeLockPattern(const KiParameter& record);

    /** Counts label rebuilds (tests and benchmarks read it). */
    std::atomic<int> labelBuilds{0};

    const KiParameter* mRecord;
    bool mLockable;
    float mHoverAlpha = 0.0f;
    std::uint32_t mLabelLanguage = 0;
    std::int32_t mLabelDarkMode = 2;
    bool mLabelHoverMarkers = true;
    bool mLabelsBuilt = false;
    KivDrawableComposite mLabels;
    KivDrawableComposite mBackgrounds;
    ZYLDataMover<Data> mDataMover;
    SharedResourcePointer<KiDrawingJSON> mDrawingJSON;
    std::atomic<bool> mTextRebuild{false};
    bool mLockPatternBuilt = false;
    gfx::Path mLockPattern;

  private:
    void drawHoverMarks(gfx::Canvas* canvas, const Data& data);
};

} // namespace juce
