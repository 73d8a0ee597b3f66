// KivClickableLink: a small painted text (the dialogs' "?" help link) that opens its web address in
// the user's default browser on any mouse press, shows the pointing hand while the pointer moves
// over it and is drawn bold and white with a faint underline.
#pragma once

#include "ui/graphics/KivComponent.h"
#include "ui/graphics/KivShapedText.h"
#include "ui/graphics/ZYLAtomicSharedPtr.h"

#include <atomic>
#include <memory>
#include <string>

namespace juce
{

/** Message thread, except the painter. Text and address are set together; the address applies at
    once, the text from the next paint. */
class KivClickableLink : public KivComponent
{
  public:
    /** Shapes the text on the first paint after a change and draws it centred, raised by 2, over an
        underline 3 below the text. Render thread; it reads only mText and mTextChanged. */
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        explicit Painter(KivSkiaComponent* component) : PainterBase(component, 0) {}
        void skPaint(gfx::Canvas* canvas) override;

        std::atomic<bool> mTextChanged{false};
        ZYLAtomicSharedPtr<std::string> mText;
        KivShapedText mShapedText;
    };

    KivClickableLink();
    ~KivClickableLink() override;

    /** The address (UTF-8) opens from now on; the text (UTF-8) is shown from the next paint. */
    void setTextAndLink(const std::string& text, const std::string& link);

    /** The pointing hand, on every move. */
    void mouseMove(const MouseEvent& e) override;
    /** Any button, any modifiers: opens the address through the browser seam (nothing when empty). */
    void mouseDown(const MouseEvent& e) override;

    std::shared_ptr<Painter> mPainter;
    URL mLink;
};

} // namespace juce
