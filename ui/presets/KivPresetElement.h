// KivPresetElement: one row of the preset browser, showing a preset's name and note, the selection
// highlight and the default (favourite) mark, and reporting its presses, drags and releases to its
// section.
#pragma once

#include "core/signals/KivSignals.h"
#include "ui/graphics/KivComponent.h"
#include "ui/graphics/KivParagraph.h"
#include "ui/graphics/ZYLAtomicSharedPtr.h"
#include "ui/presets/KivPresetController.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace juce
{

/** Built, laid out and fed on the message thread; its painter reads only the indices (atomics) and
    the paragraph (an atomically swapped shared pointer) on the render thread. */
class KivPresetElement : public KivComponent, public KivSignals::Trackable
{
  public:
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        Painter(KivSkiaComponent* component, std::uint32_t presetIndex);
        /** Highlight and bar when selected, the default mark when favourite, then the text. */
        void skPaint(gfx::Canvas* canvas) override;

        /** The selected row's bar colour: the highlight's red, green and blue times 0.8333333,
            truncated, at full alpha. */
        static Colour barColour(Colour highlight);

        ZYLAtomicSharedPtr<KivParagraph> mParagraph;
        const std::uint32_t mPresetIndex;
        std::atomic<std::uint32_t> mCurrentPresetIndex{0};
        std::atomic<std::uint32_t> mFavoriteIndex{0};
    };

    /** The row of preset, which stands at presetIndex of the controller's list. Connects the
        controller's dirty, selection and favourite signals to the row. */
    KivPresetElement(std::shared_ptr<KivPresetController> controller, const KivPreset& preset,
                     std::uint32_t presetIndex);
    ~KivPresetElement() override;

    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    /** Every key goes on to the section. */
    bool keyPressed(const KeyPress&) override { return false; }
    /** A new size voids the text layout: the section lays the text out again at its next measure. */
    void resized() override;

    /** The dirty mark follows the controller; a change voids the text layout and repaints. With no
        current selection (an empty list) the mark is false. */
    void dirtyChanged();
    void setCurrentPresetIndex(unsigned index);
    void setCurrentFaveIndex();

    /** Raised on every press, drag and release: the preset's uuid, the event as received, and
        whether it is the release. */
    KivSignals::Signal<void(std::string, const MouseEvent&, bool)> mMouseSignal;

    std::shared_ptr<KivPresetController> mController;
    KivPreset mPreset;
    std::uint32_t mTextLayoutWidth = 0;
    std::uint32_t mTextHeight = 0;
    std::uint32_t mPresetIndex;
    bool mDirtyMark = false;
    std::shared_ptr<Painter> mPainter;

  private:
    bool dirtyMarkNow() const;
    void raise(const MouseEvent& e, bool mouseUp);
};

} // namespace juce
