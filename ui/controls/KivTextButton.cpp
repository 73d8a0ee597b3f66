// KivTextButton: states and their contents, clicks, keys, hover and the per-frame update.
#include "ui/controls/KivTextButton.h"

#include "ui/controls/KivKeyboardFocusKeeper.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
// Keeps the button's state on the message thread and hands the painter what it needs through two
// channels: the scoped writes of its data and the stored content of the current state. Setters and
// input handlers change the state, publish the result and set needsUpdate; update() turns that
// flag, or a running animation, into a repaint. Clicks and Return meet in performClick, which goes
// through setValue before it signals. New content goes through syncButtonCaches, so the per-state
// list and the painter's copy of the current entry stay in step.
constexpr std::size_t stateChange = 0;
// These two indices must match the painter's records, which it addresses by number: it reads
// record 0 for the pop and the colour blend.
constexpr std::size_t pulse = 1;
constexpr float stateChangeMs = 125.0f;
constexpr float pulseMs = 500.0f;
} // namespace

// The vectors are sized from the clamped member, not the argument, so even a request for 0 states
// leaves one entry and stateAlpha[0] exists. This relies on numStates being declared before them
// in the class. The content entries start out null.
KivTextButton::KivTextButton(std::uint32_t idIn, std::uint32_t numStatesIn)
    : id(idIn), numStates(std::max<std::uint32_t>(numStatesIn, 1)),
      painter(std::make_shared<Painter>(this)), stateData(numStates), stateAlpha(numStates, 1.0f)
{
    const bool multiState = numStates >= 2;
    scaffold->setColorInPalette(offBackgroundColourId, Colour());
    scaffold->setColorInPalette(offOutlineColourId, Colour());
    // A button with one state never leaves state 0, so its "on" colours stay transparent.
    scaffold->setColorInPalette(onBackgroundColourId, multiState ? Colour(0x66000000u) : Colour());
    scaffold->setColorInPalette(onOutlineColourId, multiState ? Colour(0x40000000u) : Colour());
    scaffold->setColorInPalette(hoverBackgroundColourId, Colour(0x1A000000u));
    scaffold->setColorInPalette(hoverOutlineColourId, Colour());
    setPainter(painter);
    {
        // The block ends the scoped write, which is what publishes these values.
        auto look = painter->data.write();
        look->stateAlpha = stateAlpha[0];
        look->pulseAlpha = 1.0f;
    }
    auto& change = painter->animations[stateChange];
    change.setDuration(stateChangeMs);
    change.start(); // lands at its end: nothing moves before the first update
    auto& pulsing = painter->animations[pulse];
    pulsing.setDuration(pulseMs);
    pulsing.skipStart = false; // the first pulse already animates
    pulsing.finished.connectWithArgs(&KivTextButton::pulseAnimationFinished, this);
    setMouseClickGrabsKeyboardFocus(false);
    needsUpdate = true;
}

KivTextButton::~KivTextButton() = default;

std::unique_ptr<KivTextCache> KivTextButton::createTextCache(const AttributedString& text)
{
    auto cache = std::make_unique<KivTextCache>();
    cache->runs.reserve(1);
    cache->setCacheInternal(text, KivTextCache::Justification::Symbol, false, 0);
    return cache;
}

void KivTextButton::setButtonText(const AttributedString& text, bool animate)
{
    // A fresh ButtonData is made for each change instead of editing the old one, because the
    // painter may still be drawing from that one.
    auto content = std::make_shared<ButtonData>();
    content->textCache = createTextCache(text);
    for (auto& entry : stateData)
        entry = content;
    // The list is already filled; this call is needed to publish the entry of the current state
    // and start the animation.
    syncButtonCaches(value, content, animate);
    needsUpdate = true;
}

void KivTextButton::setButtonText(std::uint32_t state, const AttributedString& text, bool animate)
{
    if (state >= stateData.size())
        return;
    auto content = std::make_shared<ButtonData>();
    content->textCache = createTextCache(text);
    syncButtonCaches(state, std::move(content), animate);
}

void KivTextButton::setButtonDrawable(std::uint32_t state, const KivDrawableComposite& drawable, bool animate)
{
    if (state >= stateData.size())
        return;
    auto content = std::make_shared<ButtonData>();
    content->drawable = std::make_unique<KivDrawableComposite>(drawable);
    syncButtonCaches(state, std::move(content), animate);
}

bool KivTextButton::setButtonParagraph(KivParagraph&& paragraph, bool animate)
{
    // The painter centres a paragraph by the width it was laid out for; one without a layout has
    // none and would stop the render thread, so it never gets there.
    if (!paragraph.laidOut || paragraph.paragraph == nullptr)
        return false;
    auto content = std::make_shared<ButtonData>();
    // The move comes after the check, so a refused paragraph is left intact with the caller.
    content->paragraph = std::make_unique<KivParagraph>(std::move(paragraph));
    for (auto& entry : stateData)
        entry = content;
    syncButtonCaches(value, content, animate);
    needsUpdate = true;
    return true;
}

void KivTextButton::syncButtonCaches(std::uint32_t state, std::shared_ptr<ButtonData> content, bool animate)
{
    if (state >= stateData.size())
        return;
    stateData[state] = content;
    if (state == value)
        painter->buttonData.store(std::move(content));
    // Independent of the test above: new content for a state that is not showing also starts the
    // animation, which then plays on the visible content.
    if (animate)
        painter->animations[stateChange].start();
    needsUpdate = true;
}

void KivTextButton::setValue(std::uint32_t state, bool animate)
{
    if (state >= numStates)
        return;
    if (animate)
        painter->animations[stateChange].start();
    // Setting the current state again publishes nothing; at most it restarts the animation.
    if (state != value)
    {
        value = state;
        painter->buttonData.store(stateData[value]);
        {
            auto look = painter->data.write();
            look->isOn = value != 0;
            look->stateAlpha = stateAlpha[value];
        }
        // Whether clicks are taken depends on the current state, so the rule is applied again
        // after each change of value.
        applyMouseRule();
        needsUpdate = true;
    }
}

void KivTextButton::setDisabledForValue(std::uint32_t state)
{
    if (std::find(disabledValues.begin(), disabledValues.end(), state) == disabledValues.end())
        disabledValues.push_back(state);
    // The state just added may be the current one, so the rule must take effect at once.
    applyMouseRule();
    needsUpdate = true;
}

void KivTextButton::applyMouseRule()
{
    const bool takesClicks =
        std::find(disabledValues.begin(), disabledValues.end(), value) == disabledValues.end();
    setInterceptsMouseClicks(takesClicks, takesClicks);
}

void KivTextButton::startPulse()
{
    painter->animations[pulse].start();
}

void KivTextButton::pulseAnimationFinished()
{
    pulseFinished(id);
}

void KivTextButton::performClick()
{
    // With 3 states the value runs 0, 1, 2 and back to 0. With one state it stays 0, yet setValue
    // still plays the animation.
    const auto next = cyclesOnClick ? (value + 1) % numStates : value;
    setValue(next, true);
    clicked(value, id);
}

void KivTextButton::mouseEnter(const MouseEvent&)
{
    // The temporary write lasts for this statement, so the hover flag is published straight away.
    painter->data.write()->hover = true;
    if (handCursor)
        setMouseCursor(MouseCursor::PointingHandCursor);
    tooltipPointerEntered(showTooltips);
    needsUpdate = true;
}

void KivTextButton::mouseExit(const MouseEvent&)
{
    mouseExit();
}

void KivTextButton::mouseExit()
{
    painter->data.write()->hover = false;
    auto* parent = getParentComponent();
    setMouseCursor(parent != nullptr ? parent->getMouseCursor() : MouseCursor::NormalCursor);
    needsUpdate = true;
}

void KivTextButton::mouseDown(const MouseEvent& e)
{
    // A click never takes the keyboard focus for the button: the editor takes it when it wants it,
    // otherwise nobody keeps it.
    if (!(getWantsKeyboardFocus() && isEnabled()))
    {
        // Walks up to the nearest enclosing plugin editor and stops there; with none among the
        // ancestors the focus is left as it is.
        for (auto* ancestor = getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
        {
            if (dynamic_cast<AudioProcessorEditor*>(ancestor) == nullptr)
                continue;
            KivKeyboardFocusKeeper::give(
                *this, ancestor->getWantsKeyboardFocus() && ancestor->isEnabled() ? ancestor : nullptr);
            break;
        }
    }

    mouseOver = false;
    tooltipPressed();

    if (e.mods.isPopupMenu())
    {
        // A popup click is passed to the parent in the parent's coordinates and never counts as a
        // click of this button.
        if (auto* parent = getParentComponent())
            parent->mouseDown(e.getEventRelativeTo(parent));
        return;
    }
    // The pressed mouse button is part of the modifiers and would make both comparisons fail. The
    // match is exact, so Shift alone, or Command together with Alt, ends up as a plain click.
    const auto mods = e.mods.withoutMouseButtons();
    if (mods == ModifierKeys(ModifierKeys::commandModifier))
        commandClicked(id);
    else if (mods == ModifierKeys(ModifierKeys::altModifier))
        optionClicked(id);
    else
        performClick();
}

bool KivTextButton::keyPressed(const KeyPress& key)
{
    if (key.getKeyCode() == KeyPress::returnKey)
    {
        // Returning false leaves the key unhandled, so it can travel on to the parents.
        if (!isEnabled())
            return false;
        performClick();
        return true;
    }
    if (key.getKeyCode() == KeyPress::tabKey)
    {
        // Exactly Shift moves backwards; Tab with any other modifiers moves forwards.
        moveKeyboardFocusToSibling(key.getModifiers().withoutMouseButtons() != ModifierKeys(ModifierKeys::shiftModifier));
        return true;
    }
    if (key.getTextCharacter() == '`')
    {
        moveKeyboardFocusToSibling(false);
        return true;
    }
    return false;
}

void KivTextButton::focusGained(FocusChangeType)
{
    // The painter lays the hover colours over a focused button, so a focus change alters its look.
    needsUpdate = true;
}

void KivTextButton::focusLost(FocusChangeType)
{
    needsUpdate = true;
}

void KivTextButton::resized()
{
    // A button of no area has nothing to show, so its content needs no pop.
    const double area = double(getWidth()) * double(getHeight());
    // A 100 × 25 button gives 5 / 50 = 0.1, so its content peaks at 1.1 times its size. Dividing
    // by the root of the area keeps the growth near 5 units for large and small buttons alike.
    painter->data.write()->popAmount = area > 0.0 ? float(5.0 / std::sqrt(area)) : 0.0f;
}

bool KivTextButton::update(bool force)
{
    auto& change = painter->animations[stateChange];
    auto& pulsing = painter->animations[pulse];
    const bool repaint = needsUpdate || change.running.load() || pulsing.running.load() || force;
    // Cleared before the steps below, so a request raised while they run is kept for the next
    // tick.
    needsUpdate = false;
    if (pulsing.running.load())
    {
        const float p = pulsing.progress.load();
        const float c = std::cos(3.1415927f * p);
        // The squared cosine gives 1 at progress 0, 0.675 at a quarter, 0.35 at half and 1 again
        // at the end, so one pulse is a single dip.
        painter->data.write()->pulseAlpha = 0.35f + 0.65f * c * c;
    }
    change.collectFinished();
    pulsing.collectFinished();
    if (repaint)
        skiaRepaint();
    return repaint;
}

} // namespace juce
