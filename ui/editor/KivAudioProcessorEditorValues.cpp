// KivAudioProcessorEditor: parameter values, dimming, locks and A/B requests to the controls, the
// controls' availability, and the factory's geometry rules.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/presets/KivPresetController.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace juce
{

void KivAudioProcessorEditor::recountSectionSources()
{
    // The pairs are those of every control's dim targets that are section switches listing it as a
    // source. Each flag was set from its source's dimmed state by the last pass, so while no dimmed
    // state changed since that pass began, this one would change nothing.
    const auto dimmedChanges = KivControl::dimmedChanges();
    if (dimmedChanges == sectionPassDimmedChanges)
        return;
    sectionPassDimmedChanges = dimmedChanges;
    // A switch whose flags changed takes its new dimmed state once, not once per flag; it takes it
    // before the pass reads it as another switch's source, so that pair sees what it saw when the
    // switch was updated at each flag.
    std::uint64_t pending = 0;
    const auto settle = [this](unsigned section) { controls[section]->updateDim(); };
    for (const auto& pair : sectionSources)
    {
        if (pair.source < 64 && (pending >> pair.source & 1u) != 0)
        {
            pending &= ~(std::uint64_t(1) << pair.source);
            settle(pair.source);
        }
        const bool counts = !controls[pair.source]->mDimmed.load();
        // Only the message thread writes these flags: a plain store when one changes instead of a
        // locked exchange for each.
        if (pair.counts->load(std::memory_order_relaxed) == counts)
            continue;
        pair.counts->store(counts, std::memory_order_release);
        if (pair.section < 64)
            pending |= std::uint64_t(1) << pair.section;
        else
            settle(pair.section);
    }
    for (unsigned section = 0; pending != 0; ++section, pending >>= 1)
        if ((pending & 1u) != 0)
            settle(section);
}

void KivAudioProcessorEditor::setUpPageSlide(KivAnimationController& slide) noexcept
{
    slide.endFraction = 0.001f;
    slide.setDuration(500.0f);
    // The step as 1 / (rate x time / 1000), exactly 1/30: thirty of them reach 1 (a step from
    // time x 0.001f falls short by a rounding and would take a 31st tick).
    slide.step = 1.0f / (slide.framesPerSecond * 500.0f / 1000.0f);
    slide.decay = std::pow(slide.endFraction, slide.step.load());
    slide.skipStart = true;
}

void KivAudioProcessorEditor::updateParameter(unsigned index, float value, bool)
{
    auto& control = *controls.at(index);
    const auto& record = control.mRecord;

    // The message thread is the only writer of the flags and values below, so each is read first
    // and written with a plain store: a locked exchange per value costs more than the control's
    // own update.
    const bool changed = control.updateParameterValue(value);
    if (changed)
        control.mNeedsUpdate.store(true, std::memory_order_release);

    // The sketch host's value is written even when it is the same; only a change raises its flag.
    auto& shown = sketchHost.values.at(index);
    const bool sketchValueChanged = shown.load(std::memory_order_relaxed) != value;
    shown.store(value, std::memory_order_release);
    if (sketchValueChanged)
        sketchHost.valuesChanged.store(true, std::memory_order_release);

    // The value in parameter units serves the head-up panel and the rules below; most parameters
    // have none of them and skip the conversion.
    const bool alternates = !record.shownByValue.empty() && !record.hiddenByValue.empty();
    const bool dims = !record.dimsByValue.empty();
    const bool hud = hudControl != nullptr && hudControl->showsParameter(index);
    if (alternates || dims || hud)
    {
        const float x = ZYL0717PercentageToParameterFloatValue(index, value);
        if (hud)
            hudControl->parameterChanged(index, x);

        // Controls shown or hidden by this parameter's value (alternates swap places).
        if (alternates)
        {
            const auto k = std::size_t(int(x));
            if (x >= 0.0f && k < record.shownByValue.size() && k < record.hiddenByValue.size())
            {
                for (const auto id : record.hiddenByValue[k])
                    controls.at(id)->setVisible(false);
                for (const auto id : record.shownByValue[k])
                    controls.at(id)->setVisible(true);
            }
        }

        // Controls this parameter dims at its current value (the key's list as bits: "power" dims 56).
        if (dims)
        {
            const auto found = record.dimsByValue.find(x);
            std::uint64_t listed = 0;
            if (found != record.dimsByValue.end())
                for (const auto id : found->second)
                    if (id < 57)
                        listed |= std::uint64_t(1) << id;
            for (const auto target : record.dimmedParameters)
            {
                const bool dim = target < 57 && (listed >> target & 1u) != 0;
                auto& dimmed = *controls.at(target);
                auto& flag = dimmed.mDimFlags.at(index);
                if (flag.load(std::memory_order_relaxed) == dim)
                    continue;
                flag.store(dim, std::memory_order_release);
                dimmed.updateDim();
            }
        }
    }

    // In a batch the section switches are recounted and the preset's dirty check made once, after
    // its last value (see endValueBatch).
    if (batchingValues)
        pendingDirtyCheck = std::pair{index, value};
    else
    {
        recountSectionSources();
        presetController->PossibleDirtyChange(ZYLChecked<unsigned>(index), ZYLChecked<float>(value));
    }

    // A change the closed pane hides makes its button pulse.
    if (!advancedPaneOpen && changed && (record.pane == 2 || record.pane == 3) && taskButtons != nullptr)
        if (auto* button = taskButtons->findButton(AdvancedControls))
            button->startPulse();
}

void KivAudioProcessorEditor::endValueBatch()
{
    batchingValues = false;
    if (!pendingDirtyCheck)
        return;
    // The section switches count their sources as the batch left them: every flag the batch
    // changed was followed by its control's update, so one pass here leaves what a pass after each
    // value would.
    recountSectionSources();
    // The batch's last dirty check is the one whose result stays (each check rescans every
    // parameter's current value), so the toolbar shows the flag one check per value would leave.
    if (const auto last = std::exchange(pendingDirtyCheck, std::nullopt))
        presetController->PossibleDirtyChange(ZYLChecked<unsigned>(last->first),
                                              ZYLChecked<float>(last->second));
}

void KivAudioProcessorEditor::shareLockWithAlternates(std::array<bool, 57>& locks, unsigned index, bool value)
{
    for (const auto& record : Ki_Parameters)
        for (std::size_t k = 0; k < record.shownByValue.size() && k < record.hiddenByValue.size(); ++k)
            for (std::size_t j = 0; j < record.shownByValue[k].size() && j < record.hiddenByValue[k].size();
                 ++j)
                if (record.shownByValue[k][j] == index)
                    locks.at(record.hiddenByValue[k][j]) = value;
}

void KivAudioProcessorEditor::toggleParameterLockState(unsigned index)
{
    if (!controls.at(index)->mLockable)
        return;
    auto& state = audioProcessor.getPluginState();
    auto locks = state.getParameterLockStates();
    const bool locked = !locks.at(index);
    locks.at(index) = locked;
    shareLockWithAlternates(locks, index, locked);
    state.setParameterLockStates(locks);
    const auto stored = state.getParameterLockStates();
    for (std::size_t j = 0; j < stored.size() && j < controls.size(); ++j)
        controls[j]->setLocked(stored[j]);
}

void KivAudioProcessorEditor::handleABAction(KivControl::ABAction action)
{
    if (action == KivControl::ToggleAB)
        toolbarButtonClicked(ToggleA, 0);
    else if (action == KivControl::CopyAB)
        toolbarButtonClicked(CopyAB, 0);
}

void KivAudioProcessorEditor::runAvailabilityPass()
{
    // A parameter is in use once the processor has built an engine and wired the parameters to it.
    const bool inUse = audioProcessor.getEngineHost() != nullptr;
    bool anyChanged = false;
    for (auto& control : controls)
    {
        auto& parameter = control->mParameter;
        auto& own = control->mDimFlags.at(control->mParameterIndex);
        bool ownChanged = false;
        if (inUse)
        {
            const bool enabled = parameter.isSettable() && parameter.hasHostControl();
            if (enabled != control->mParameterActive.load())
            {
                control->mParameterActive.store(enabled);
                control->setEnabled(enabled);
                ownChanged = own.exchange(!enabled) != !enabled;
            }
        }
        else if (control->mParameterActive.load())
        {
            control->mParameterActive.store(false);
            control->setEnabled(false);
            ownChanged = own.exchange(true) != true;
        }
        if (ownChanged)
        {
            control->updateDim();
            anyChanged = true;
        }
    }
    // The values reached the section switches while their sources still waited dimmed for the
    // engine: without a recount a switch whose section is in use would stay dimmed until one of its
    // sources changed value.
    if (anyChanged)
        recountSectionSources();
}

Rectangle<float> KivAudioProcessorEditor::numberValueArea(const KiParameter& record) noexcept
{
    const auto& inner = record.activeArea;
    const float w = inner.width;
    const float h = inner.height;
    if (h > 20.0f)
    {
        const float width = 2.0f * std::sqrt((h / 2.0f) * (h / 2.0f) - 100.0f) + (w - h);
        return {inner.x + (w - width) / 2.0f, inner.y + (h - 20.0f) / 2.0f, width, 20.0f};
    }
    return {inner.x + h / 2.0f, inner.y, w - h, h};
}

} // namespace juce
