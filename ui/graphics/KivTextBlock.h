// KivTextBlock: a painted component that shows one paragraph. Its owner appends text in the block's
// style, lays the paragraph out, sizes the block and hands the paragraph to the painter, which paints
// it on the render thread.
#pragma once

#include "ui/graphics/KivComponent.h"
#include "ui/graphics/KivParagraph.h"
#include "ui/graphics/ZYLAtomicSharedPtr.h"

#include <memory>
#include <string>

namespace juce
{

/** The owner, on the message thread: optionally graf->reset(false); set style; append (once or more);
    graf->layout(width); read the height to size the block; painter->setGraf(graf); skiaRepaint().
    After the hand-over graf is empty and the next append starts a new paragraph. */
class KivTextBlock : public KivComponent
{
  public:
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        explicit Painter(KivTextBlock* block) : PainterBase(block, 0) {}

        /** Publishes the paragraph for painting (the one published before is released after the store)
            and empties the caller's pointer. */
        void setGraf(std::shared_ptr<KivParagraph>& newGraf);
        /** Paints the published paragraph at (0, 0), when it holds laid-out text. */
        void skPaint(gfx::Canvas* canvas) override;

        ZYLAtomicSharedPtr<KivParagraph> graf;
    };

    /** Makes and installs the painter; appended text is {TextItalic, 14, white, Left} until the owner
        sets style. */
    KivTextBlock();
    ~KivTextBlock() override;

    /** Appends text in style, starting a new paragraph (without ellipsis) when there is none or the
        current one holds nothing yet. */
    void append(std::string text);

    std::shared_ptr<Painter> painter;
    std::shared_ptr<KivParagraph> graf;
    KivTextStyle style{KivTypeface::TextItalic, 14.0f, 0xFFFFFFFF, KivAlign::Left};
};

} // namespace juce
