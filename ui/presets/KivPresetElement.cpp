// KivPresetElement: the row's signals, dirty mark and painting.
#include "ui/presets/KivPresetElement.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KivTextCache.h"

namespace juce
{

// Draws one row of the preset list and keeps its marks in step with the controller. Controller
// signals reach the row's slots, which store the selected and favourite indices in the painter's
// atomics, and skPaint compares them with the row's own index. Mouse events travel the other way,
// leaving through raise with the preset's uuid. The dirty mark is kept in the row itself, and a
// change of it discards the measured text size.
KivPresetElement::Painter::Painter(KivSkiaComponent* component, std::uint32_t presetIndex)
    : PainterBase(component, 0), mPresetIndex(presetIndex)
{
}

Colour KivPresetElement::Painter::barColour(Colour highlight)
{
    constexpr float darken = 0.8333333f;
    // The casts truncate: a channel of 255 gives 212.49 and is stored as 212.
    return Colour(std::uint8_t(float(highlight.getRed()) * darken), std::uint8_t(float(highlight.getGreen()) * darken),
                  std::uint8_t(float(highlight.getBlue()) * darken), std::uint8_t(255));
}

void KivPresetElement::Painter::skPaint(gfx::Canvas* canvas)
{
    const float w = float(scaffold->data.bounds.getWidth());
    const float h = float(scaffold->data.bounds.getHeight());
    const auto text = scaffold->findColorInPalette(KivLookAndFeel::textColorId);
    if (mCurrentPresetIndex.load() == mPresetIndex)
    {
        const auto highlight = scaffold->findColorInPalette(KivLookAndFeel::highlightColorId);
        canvas->drawRect(gfx::Rect::makeWH(w, h), gfx::Paint(highlight.getARGB()));
        // Drawn over the highlight, so the bar replaces its leftmost 4 units.
        canvas->drawRect(gfx::Rect::makeWH(4.0f, h), gfx::Paint(barColour(highlight).getARGB()));
    }
    if (mFavoriteIndex.load() == mPresetIndex)
        KivDrawSymbol(canvas, gfx::Rect::makeWH(32.0f, 20.0f), "\xEE\xA4\x87", 18.0f, text.getARGB(),
                      KivAlign::Centre);
    // The local pointer keeps the paragraph alive while it paints, even if another is swapped in
    // meanwhile. Text starts at 32, just right of the favourite symbol's box.
    if (auto paragraph = mParagraph.load(); paragraph != nullptr && paragraph->laidOut && paragraph->paragraph)
        paragraph->paragraph->paint(canvas, 32.0f, 1.25f);
}

KivPresetElement::KivPresetElement(std::shared_ptr<KivPresetController> controller, const KivPreset& preset,
                                   std::uint32_t presetIndex)
    : mController(std::move(controller)), mPreset(preset), mPresetIndex(presetIndex)
{
    mDirtyMark = dirtyMarkNow();
    // Created before the signals are connected, because the selection and favourite slots write
    // through this pointer.
    mPainter = std::make_shared<Painter>(this, mPresetIndex);
    setPainter(mPainter);
    setWantsKeyboardFocus(true);
    mController->OnDirtyChanged.connectWithArgs(&KivPresetElement::dirtyChanged, this);
    mController->OnSelectionChanged.connectWithArgs(&KivPresetElement::setCurrentPresetIndex, this,
                                                    ArgPlaceholder<1>());
    mController->OnFavoriteChanged.connectWithArgs(&KivPresetElement::setCurrentFaveIndex, this);
    // The signals tell only of later changes, so the present indices are copied here once.
    mPainter->mFavoriteIndex.exchange(mController->mFavoriteIndex);
    // An empty list has no selection; no row then shows the highlight (index past every row).
    mPainter->mCurrentPresetIndex.exchange(mController->mCurrentSelection.isValid() ? mController->mCurrentSelection.get()
                                                                                    : ~std::uint32_t(0));
}

KivPresetElement::~KivPresetElement() = default;

bool KivPresetElement::dirtyMarkNow() const
{
    // The controller's selection is unset while it lists nothing; reading it then would throw out of
    // a signal handler, so an unset selection marks nothing.
    const auto& selection = mController->mCurrentSelection;
    // Validity is tested first, so get() is not reached on an unset selection.
    return selection.isValid() && selection.get() == mPresetIndex && mController->mIsDirty;
}

void KivPresetElement::raise(const MouseEvent& e, bool mouseUp)
{
    mMouseSignal(mPreset.uuid.toStdString(), e, mouseUp);
}

void KivPresetElement::mouseDown(const MouseEvent& e)
{
    raise(e, false);
}

void KivPresetElement::mouseDrag(const MouseEvent& e)
{
    raise(e, false);
}

void KivPresetElement::mouseUp(const MouseEvent& e)
{
    raise(e, true);
}

void KivPresetElement::resized()
{
    mTextLayoutWidth = 0;
    mTextHeight = 0;
}

void KivPresetElement::dirtyChanged()
{
    const bool mark = dirtyMarkNow();
    // The signal reaches every row. When preset 2 turns dirty, only row 2 gets past this test and
    // repaints.
    if (mark == mDirtyMark)
        return;
    mDirtyMark = mark;
    // Called for its effect on the layout fields, as the row's size has not changed.
    resized();
    skiaRepaint();
}

void KivPresetElement::setCurrentPresetIndex(unsigned index)
{
    mPainter->mCurrentPresetIndex.exchange(index);
}

void KivPresetElement::setCurrentFaveIndex()
{
    mPainter->mFavoriteIndex.exchange(mController->mFavoriteIndex);
}

} // namespace juce
