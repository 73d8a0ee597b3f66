/*
 * Collects text into a paragraph, which setGraf publishes through an atomic pointer for skPaint to
 * draw.
 */
#include "ui/graphics/KivTextBlock.h"

namespace juce
{

void KivTextBlock::Painter::setGraf(std::shared_ptr<KivParagraph>& newGraf)
{
    graf.store(newGraf);
    newGraf.reset();
}

void KivTextBlock::Painter::skPaint(gfx::Canvas* canvas)
{
    // The local copy keeps this paragraph alive through the paint even if setGraf publishes
    // another meanwhile.
    const auto published = graf.load();
    if (published != nullptr && !published->empty && published->paragraph != nullptr)
        published->paragraph->paint(canvas, 0.0f, 0.0f);
}

KivTextBlock::KivTextBlock()
{
    painter = std::make_shared<Painter>(this);
    setPainter(painter);
}

KivTextBlock::~KivTextBlock() = default;

void KivTextBlock::append(std::string text)
{
    if (graf == nullptr)
    {
        graf = std::make_shared<KivParagraph>();
        graf->reset(false);
    }
    else if (graf->empty)
        graf->reset(false);
    graf->append(std::move(text), style);
}

} // namespace juce
