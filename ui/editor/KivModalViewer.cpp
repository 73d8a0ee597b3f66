#include "ui/editor/KivModalViewer.h"

#include "ui/controls/KivTextButton.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <cmath>

namespace juce
{

void KivModalViewer::Painter::skPaint(gfx::Canvas* canvas)
{
    const auto colour = scaffold->findColorInPalette(backdropColourId);
    const float amount = dim.load(std::memory_order_relaxed);
    // Rounded to the nearest integer, ties to even: 0.925 gives 236.
    const auto alpha = amount <= 0.0f ? 0u : amount >= 1.0f ? 255u : std::uint32_t(std::nearbyint(amount * 255.0f));
    canvas->drawColor((alpha << 24) | (colour.getARGB() & 0x00FFFFFFu), gfx::BlendMode::src);
}

KivModalViewer::KivModalViewer()
{
    // Nothing below can be clicked while the viewer shows; its dialog and close button can.
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);

    closeButton = std::make_shared<KivTextButton>(0, 1);
    AttributedString glyph;
    glyph.append(String::charToString(juce_wchar(0xE906)), Font(KivLookAndFeel::symbolsFace, 24.0f, Font::plain),
                 scaffold->findColorInPalette(closeGlyphColourId));
    closeButton->setButtonText(glyph, false);
    closeButton->replaceTooltipText("Dismiss");
    // A bare glyph: no outline, no hand-drawn frame, only the pop on hover.
    closeButton->cyclesOnClick = false;
    closeButton->handCursor = true;
    {
        auto look = closeButton->editPainterData();
        look.staged.drawOutline = false;
        look.staged.style = KivTextButton::Painter::roundedRectangle;
    }
    closeButton->clicked.connectWithArgs(&KivModalViewer::xButtonPressed, this);

    painter = std::make_shared<Painter>(this);
    setPainter(painter);
}

KivModalViewer::~KivModalViewer()
{
    cancelPendingUpdate();
    removeAllChildren();
    mChildren.clear();
}

void KivModalViewer::setModalSettings(ModalSettings s)
{
    settings = std::move(s);
    closeButton->setVisible(settings.closable);
    repaint();
    skiaRepaint();
}

void KivModalViewer::removeModal()
{
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent(i);
    mChildren.clear();
    settings = ModalSettings();
    retiredModals.push_back(currentModal);
    triggerAsyncUpdate();
    currentModal.reset();
}

void KivModalViewer::showDialog(std::shared_ptr<KivComponent> dialog, ModalSettings s, int width, int height)
{
    removeModal();
    painter->dim.store(0.925f);
    skiaRepaint();
    const bool closable = s.closable;
    setModalSettings(std::move(s));

    currentModal = std::move(dialog);
    addKivComponent(currentModal, true);
    if (currentModal != nullptr && !getLocalBounds().isEmpty())
        currentModal->setBounds(getLocalBounds());

    if (closable)
    {
        // A button left mid-animation or hovered by the last dialog starts settled and plain.
        for (auto& animation : closeButton->painter->animations)
        {
            animation.running = false;
            animation.progress = 1.0f;
        }
        closeButton->editPainterData().staged.hover = false;
        closeButton->handCursor = true;
        addKivComponent(closeButton, true);
    }

    setBounds(0, 0, width, height);
    closeButton->setBounds(width - 32, 4, 28, 28);
    setVisible(true);
    showing.store(true);
}

void KivModalViewer::hideModal()
{
    setVisible(false);
    showing.store(false);
    removeModal();
}

void KivModalViewer::xButtonPressed()
{
    closeRequested();
}

void KivModalViewer::focusDialog()
{
    if (currentModal != nullptr)
        currentModal->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void KivModalViewer::mouseDown(const MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        KivMetaComponentWithBackground::mouseDown(e);
        return;
    }
    // Handed on, the press would reach the editor's, which takes the keyboard focus for the window
    // (or clears it when keys are entered on a double click): the dialog would lose its keys.
    if (!hasKeyboardFocus(true))
        focusDialog();
}

bool KivModalViewer::keyPressed(const KeyPress& key)
{
    if (settings.closable && key.getKeyCode() == KeyPress::escapeKey)
    {
        closeRequested();
        return true;
    }
    return currentModal != nullptr && currentModal->keyPressed(key);
}

void KivModalViewer::resized()
{
    if (getNumChildComponents() > 0)
        getChildComponent(0)->setBounds(0, 0, getWidth(), getHeight());
}

void KivModalViewer::handleAsyncUpdate()
{
    while (!retiredModals.empty())
        retiredModals.pop_back();
}

} // namespace juce
