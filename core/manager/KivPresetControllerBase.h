// What the parameter manager and the plug-in state need of the preset controller: the preset list,
// selection, the dirty flag and the signals through which preset changes are announced.
#pragma once

#include "core/signals/KivSignals.h"

#include <juce_core/juce_core.h>

/** Base of the preset controller. The controller derives from it, implements the list and selection
    operations, and emits the signals declared here; the parameter manager, the processor and the
    plug-in state connect to them. Used on the message thread. */
class KivPresetControllerBase
{
public:
    /** Whether a selection announces itself with the preset-change start and end signals. */
    enum SelectionBroadcast : int
    {
        NoBroadcast = 0,
        Broadcast = 1
    };

    virtual ~KivPresetControllerBase() = default;

    /** The preset list, in list order. */
    virtual unsigned int getNumPresets() const = 0;
    virtual juce::String getPresetName(unsigned int position) const = 0;
    virtual juce::String getPresetUUID(unsigned int position) const = 0;

    /** Makes the preset at the position the current one; applies its values only when apply is true.
        With Broadcast (and a preset selected before) the change is bracketed by the preset-change start
        (previous preset's UUID) and end (new preset's UUID) signals. */
    virtual void SetCurrentSelection(unsigned int position, SelectionBroadcast broadcast, bool apply) = 0;

    /** False after a selection, true once a value differs from the selected preset. Setting the flag
        emits nothing; whoever changes it emits mDirtyChanged when it changed. */
    bool isDirty() const noexcept { return mDirty; }
    void setDirty(bool dirty) noexcept { mDirty = dirty; }

    /** Bracket of a preset selection: the UUID of the preset selected before, then of the new one. */
    KivSignals::Signal<void(juce::String)> mPresetChangeStart;
    KivSignals::Signal<void(juce::String)> mPresetChangeEnd;
    /** The UUID of the preset just made current; the plug-in state records it as "LastPresetRecorded". */
    KivSignals::Signal<void(const juce::String&)> mLastPreset;
    /** A preset's name and a flag, for the preset bar. */
    KivSignals::Signal<void(const juce::String&, bool)> mPresetName;
    /** The new dirty flag, emitted when it changes. */
    KivSignals::Signal<void(bool)> mDirtyChanged;
    /** The favourite (default) preset changed. */
    KivSignals::Signal<void()> mFavoriteChanged;

protected:
    bool mDirty = false;
};
