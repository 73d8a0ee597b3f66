// KivControl: construction, the per-frame tick, display preferences and the dim, lock and covered
// states.
#include "ui/controls/KivControl.h"

#include "ui/controls/KivClock.h"
#include "ui/controls/KivControlPainter.h"

#include <algorithm>
#include <string>

namespace juce
{
namespace
{

/** Latin-1 bytes as UTF-8 text: each byte at or above 0x80 becomes two bytes. */
String latin1ToString(const char* latin1)
{
    std::string utf8;
    for (const char* p = latin1 != nullptr ? latin1 : ""; *p != 0; ++p)
    {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80)
            utf8 += char(b);
        else
        {
            // The top two bits go into the lead byte and the low six into the continuation byte:
            // 0xE9 becomes 0xC3 0xA9.
            utf8 += char(0xC0 | (b >> 6));
            utf8 += char(0x80 | (b & 0x3F));
        }
    }
    return String::fromUTF8(utf8.data(), int(utf8.size()));
}

/** An 8-bit step of a channel, as a float again. */
float quantised(float channel)
{
    return float(ZYLRGBColor::toByte(channel)) / 255.0f;
}

} // namespace

void KivControl::TextInput::set(const String& newText)
{
    if (newText == mText)
        return;
    // Stored before the callback runs, so a handler that calls get() already sees the new text.
    mText = newText;
    if (onChange)
        onChange(mText);
}

KivControl::KivControl(KivAudioParameter& parameter, std::uint32_t parameterIndex, KivControlConfig config)
    : KivControl(parameter, parameterIndex, config, Ki_Parameters.at(parameterIndex))
{
}

KivControl::KivControl(KivAudioParameter& parameter, std::uint32_t parameterIndex, KivControlConfig config,
                       const KiParameter& record)
    : mFocusRing(std::make_shared<KivFocusRing::Data>()), mParameter(parameter),
      mParameterIndex(parameterIndex), mConfig(config), mRecord(record)
{
    mFocusRing->parameterIndex = parameterIndex;

    mSeparateSuffix = mRecord.controlKind == 12;
    const auto& row = ZYL0717KivDSP_Parameters.at(parameterIndex);
    // Both comparisons are strict: a range of -24 to 24 can be bipolar, one of 0 to 100 cannot,
    // and a non-zero choiceFont rules it out.
    mBipolar = mRecord.choiceFont == 0 && row.minValue < 0.0f && row.maxValue > 0.0f;
    mLockable = mRecord.index != 0 && mRecord.shownByValue.empty() && mRecord.hiddenByValue.empty();

    for (auto& flag : mDimFlags)
        flag.store(false);
    mValue.store(mParameter.getValue());

    mTextInput.onChange = [this](const String& text) { onTextChange(text); };

    // A stage switch learns which parameters belong to its stage: those that it dims.
    if (mRecord.dimRule == 1)
        for (std::uint32_t i = 1; i < ZYL0717ParameterCount; ++i)
            for (const auto& [value, dimmed] : Ki_Parameters[i].dimsByValue)
                if (std::find(dimmed.begin(), dimmed.end(), mRecord.index) != dimmed.end())
                {
                    // operator[] creates the entry, so the map holds members alone and updateDim
                    // need not test other parameters. One matching value is enough, hence the
                    // break.
                    mGroupMembers[i].store(true);
                    break;
                }

    replaceTooltipText(latin1ToString(mRecord.name));

    // The painter gets the caller's record, not the copy in mRecord, so that record has to outlive
    // it. It is made before updateDim and requestTextRebuild run below, since both reach through
    // mPainter.
    mPainter = std::make_shared<Painter>(this, 6, &record, mValue.load());
    setPainter(mPainter);

    mParameterActive.store(mParameter.isSettable() && mParameter.hasHostControl());
    setEnabled(mParameterActive.load());
    const bool ownFlag = !isEnabled();
    if (mDimFlags[mParameterIndex].exchange(ownFlag) != ownFlag)
        updateDim();

    setWantsKeyboardFocus(true);
    requestTextRebuild();
}

KivControl::~KivControl() = default;

void KivControl::requestTextRebuild()
{
    mPainter->mTextRebuild.exchange(true);
    mTextNeedsRebuild.exchange(true);
}

bool KivControl::isShownInWindow() const
{
    // Component::isShowing also asks the window system whether the window is minimised, a round
    // trip to the X server on every call; the tick runs for every control every 16 ms, so this walks
    // the visibility flags alone.
    const Component* c = this;
    for (; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return c->isVisible() && c->isOnDesktop();
}

bool KivControl::update(bool force)
{
    // Leaves before mNeedsUpdate is consumed, so a change made while hidden is still drawn once
    // the control shows again.
    if (!force && !isShownInWindow())
        return false;

    // The exchange stands left of the || so that a forced tick clears the flag too; the other way
    // round it would be skipped and cause a second redraw.
    const bool redraw = mNeedsUpdate.exchange(false) || force;
    auto& animations = mPainter->animations;
    if (redraw || animations[Painter::dimAnimation].running.load())
    {
        auto& data = mPainter->mDataMover.getStaged();
        // The staged dimAmount is both the last result and the next starting point, so a reversal
        // continues from the current shade. At the controller's default duration decay is about
        // 0.574: dimming from 0 gives 0.426, then 0.670, and the exact target once progress is 1.
        data.dimAmount =
            animations[Painter::dimAnimation].ease(mDimmed.load() ? 1.0f : 0.0f, data.dimAmount);
        const bool dark = data.darkMode == KivUserPrefs::DarkMode::On;
        const ZYLRGBColor colour = dark ? mRecord.darkColor : mRecord.color;
        mFocusRing->colour = {quantised(colour.red), quantised(colour.green), quantised(colour.blue), 1.0f};
        mPainter->mDataMover.performUpdate();
    }

    // The text colour depends on the covered state, so the shaped texts are renewed while this run
    // is under way.
    if (animations[Painter::coveredAnimation].running.load())
        requestTextRebuild();

    bool typing = false;
    if (mConfig.entryMode == 2)
    {
        // With the last key at 200 ms, the first tick past 450 ms commits. The flag is cleared
        // before parsing so that later ticks do not commit again.
        if (mTypedCommitPending && KivClock::steadyNanoseconds() - mLastKeyTime > 250'000'000)
        {
            mTypedCommitPending = false;
            parseTextInput();
        }
    }
    else if (mConfig.entryMode != 0)
        typing = !mTextInput.isEmpty();

    const bool animating = std::any_of(animations.begin(), animations.end(),
                                       [](const KivAnimationController& a) { return a.running.load(); });
    if (!redraw && !typing && !animating)
        return false;

    updateControl();
    skiaRepaint();
    // This also clears skipStart, which begins set: until a tick first gets this far, starts jump
    // to their end; later ones run from 0 while animates is set.
    for (auto& animation : animations)
        animation.collectFinished();
    return true;
}

void KivControl::setDisplayPrefs(DisplayPrefs prefs)
{
    {
        auto data = mPainter->mDataMover.write();
        data->language = prefs.language;
        data->darkMode = prefs.darkMode;
        data->hoverMarkers = prefs.hoverMarkers;
        if (!prefs.hoverMarkers)
            data->hover = false;
    }
    requestTextRebuild();
    mNeedsUpdate.exchange(true);
}

void KivControl::updateDim()
{
    bool dimmed = false;
    if (mRecord.dimRule != 1)
        dimmed = std::any_of(mDimFlags.begin(), mDimFlags.end(), [](const auto& f) { return f.load(); });
    else
    {
        // A stage switch goes dark with the master switch or its own flag, and while every member
        // of its stage is switched off by something.
        dimmed = mDimFlags[0].load() || mDimFlags[mParameterIndex].load();
        if (!dimmed)
        {
            // A member counts as on while its own dim flag is clear. With members 5 and 6, flag 5
            // alone leaves the switch lit, while both flags dim it; a stage without members is
            // dimmed.
            bool memberOn = false;
            for (auto member = mGroupMembers.begin(); member != mGroupMembers.end() && !memberOn; ++member)
                memberOn = member->second.load() && member->first < mDimFlags.size() &&
                           !mDimFlags[member->first].load();
            dimmed = !memberOn;
        }
    }
    if (mDimmed.exchange(dimmed) != dimmed)
    {
        sDimmedChanges.fetch_add(1, std::memory_order_relaxed);
        // mNeedsUpdate is not raised, because update publishes and draws for as long as this
        // animation is running.
        mPainter->animations[Painter::dimAnimation].start();
    }
}

void KivControl::setLocked(bool locked)
{
    if (!mLockable || mPainter->mDataMover.getStaged().locked == locked)
        return;
    mPainter->mDataMover.write()->locked = locked;
    // Locking starts no animation, so the redraw has to be asked for here.
    mNeedsUpdate.exchange(true);
}

void KivControl::setCoveredByModal(bool covered)
{
    if (mPainter->mDataMover.getStaged().covered == covered)
        return;
    mPainter->mDataMover.write()->covered = covered;
    // While this animation runs, update draws and requests the texts again by itself, so neither
    // is requested here.
    mPainter->animations[Painter::coveredAnimation].start();
}

bool KivControl::updateParameterValue(float normalisedValue)
{
    if (normalisedValue == mValue.load())
        return false;
    // Stored and written to the painter data before onParameterUpdate, so that a kind's override
    // finds the new value in mValue.
    mValue.store(normalisedValue);
    mPainter->mDataMover.write()->value = normalisedValue;
    mPainter->animations[Painter::valueAnimation].start();
    onParameterUpdate();
    requestTextRebuild();
    return true;
}

void KivControl::setVisible(bool shouldBeVisible)
{
    Component::setVisible(shouldBeVisible);
}

} // namespace juce
