// KivPresetController: the preset list of one plug-in instance, built from the user and factory
// preset files, with the current selection, the favourite (default) preset and the dirty flag, and
// the operations that save presets into the user file.
#pragma once

#include "core/manager/KivPresetControllerBase.h"
#include "core/parameters/KivAudioParameter.h"
#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/ZYLChecked.h"
#include "core/signals/KivSignals.h"
#include "ui/presets/KivPreset.h"
#include "ui/presets/KivPresetLocations.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** The outcome of an operation that writes the user preset file. */
struct KivPresetWriteResult
{
    /** Failed when the file could not be read, parsed, changed or written (nothing was written
        then), or when the saved preset cannot be read back from the file. */
    juce::Result result = juce::Result::ok();
    /** The uuid the saved preset carries (empty when nothing was saved). */
    juce::String uuid;

    bool wasOk() const noexcept { return result.wasOk(); }
};

/** Owns the preset list. Everything runs on the message thread. Operations that write the user file
    report failures by value, so that a damaged file or a full disk never throws out of an event
    handler; look-ups of a uuid that names no preset answer "nothing" instead of throwing. */
class KivPresetController : public KivPresetControllerBase, public KivSignals::Trackable
{
  public:
    /** What the controller needs of the processor that owns it. */
    class Host
    {
      public:
        virtual ~Host() = default;
        /** The processor: its first 57 host parameters in id order and its first buses. */
        virtual juce::AudioProcessor& getPresetProcessor() = 0;
        /** The plug-in state's "LastPresetRecorded" (empty: none). */
        virtual juce::String getLastPresetRecorded() const = 0;
        /** The plug-in state's lock flags: a locked parameter keeps its value when a preset is chosen. */
        virtual std::array<bool, ZYL0717ParameterCount> getParameterLockStates() const = 0;
        /** The processor's own parameters in id order, when its first host parameters are they:
            the dirty check then reads their raw values and converts only those that changed
            since it last looked. Null (the default) for other processors: it reads getValue(). */
        virtual const std::array<juce::KivAudioParameter*, ZYL0717ParameterCount>* getOwnParameters()
        {
            return nullptr;
        }
    };

    using Values = std::array<float, ZYL0717ParameterCount>;

    /** The uuid of the default preset, answered when no preset has been recorded. */
    static constexpr const char* defaultPresetUuid = "25e8cf5b-5cb3-40b1-bc75-ab7674308593";

    explicit KivPresetController(Host& host, KivPresetLocations locations = KivPresetLocations::standard());
    ~KivPresetController() override;

    /** The user file and then the factory file, in reading order. */
    static std::vector<PresetFile> standardPresetFiles();

    // Loading and look-ups.
    void ReparseCurrentFiles();
    ZYLChecked<KivPreset> GetPreset(unsigned index) const;
    /** The name of the first preset with the uuid; "None" when there is none or its name is empty. */
    ZYLChecked<juce::String> GetPresetNameForUUID(const juce::String& uuid) const;
    /** The note of the first preset with the uuid; invalid when no preset has it. */
    ZYLChecked<juce::String> GetPresetNoteForUUID(const juce::String& uuid) const;
    /** "LastPresetRecorded", or the default preset's uuid when none is recorded. */
    juce::String GetCurrentPresetUUID() const;
    /** The parameters' default raw values that the favourite preset gives: its stored value in the
        parameter's units where it stores one (not clamped), the record's default elsewhere and for
        all parameters when there is no favourite preset. */
    std::array<float, ZYL0717ParameterCount> GetFavoriteDefaults() const;

    // The preset list as the parameter manager and the state snapshots see it.
    unsigned int getNumPresets() const override;
    juce::String getPresetName(unsigned int position) const override;
    juce::String getPresetUUID(unsigned int position) const override;

    // Selection, dirty state and favourite.
    /** Makes the preset at the index the current one (see SelectPresetAt). */
    void SetCurrentSelection(unsigned int index, SelectionBroadcast broadcast, bool applyValues) override;
    /** Makes the preset at the index the current one: with `applyValues` its stored values go to the
        host parameters (locked ones left alone) and the dirty flag clears; with Broadcast and a
        preset selected before, the change is one undo step. Returns false, doing nothing, for an
        index outside the list and for the current preset while it is clean. */
    bool SelectPresetAt(unsigned int index, SelectionBroadcast broadcast, bool applyValues);
    /** Selects the first preset with the uuid, broadcast and with its values; false when none has it. */
    bool SetCurrentSelection(const std::string& uuid);
    /** Selects the preset after the current one; false without a selection or past the last one
        unless `wrap`. */
    bool SelectNextPreset(bool wrap);
    void PossibleDirtyChange(ZYLChecked<unsigned> changedParameter, ZYLChecked<float> normalisedValue);
    bool IsValueDirty(unsigned parameter, float normalisedValue) const;
    juce::Result SetFavoritePreset(unsigned index);
    juce::Result SetFavoritePreset(const juce::String& uuid, bool favorite);

    // Saving. The values are plain values in parameter order, snapped to their steps.
    KivPresetWriteResult SavePreset(const juce::String& name, const juce::String& note,
                                    const juce::String& url, const juce::String& uuid, const Values& values);
    KivPresetWriteResult SaveCurrent(const juce::String& name, const juce::String& note,
                                     const juce::String& url, const Values& values);
    KivPresetWriteResult ReplacePreset(const juce::String& uuid, const juce::String& name,
                                       const juce::String& note, const juce::String& url,
                                       const Values& values);
    KivPresetWriteResult UpdatePresetSettings(const juce::String& uuid, const juce::String& url,
                                              const Values& values);

    /** The user preset file as the file list names it (none when the list holds no user file). */
    juce::File getUserPresetFile() const;

    // The signals. Those the core connects to live in the base; these names refer to them.
    KivSignals::Signal<void()>& OnFavoriteChanged = mFavoriteChanged;
    KivSignals::Signal<void(bool)>& OnDirtyChanged = mDirtyChanged;
    KivSignals::Signal<void(juce::String const&, bool)>& OnPresetNameChanged = mPresetName;
    KivSignals::Signal<void(juce::String const&)>& OnPresetUUIDChanged = mLastPreset;
    KivSignals::Signal<void(juce::String)>& OnPresetChangeStart = mPresetChangeStart;
    KivSignals::Signal<void(unsigned)> OnSelectionChanged;
    KivSignals::Signal<void(unsigned)> OnSectionOpened;
    KivSignals::Signal<void(juce::String)>& OnPresetChangeEnd = mPresetChangeEnd;
    KivSignals::Signal<void()> OnPresetsReloaded;

    Host& mProcessor;
    std::uint32_t mFavoriteIndex = 0;
    ZYLChecked<std::uint32_t> mCurrentSelection;
    /** The dirty flag of the base: whether the parameters differ from the current preset. */
    bool& mIsDirty = mDirty;
    std::vector<KivSectionHeader> mSections;
    std::vector<KivPreset> mPresets;
    std::vector<PresetFile> mPresetFiles;

  private:
    std::optional<unsigned> findPreset(const juce::String& uuid) const;
    std::uint32_t firstFactoryIndex() const;
    bool hasSelection() const;
    KivChannelLayout channelLayout() const;
    void appendFile(const PresetFile& file, std::vector<juce::String>& favorites);
    /** Re-reads the files after a write and selects the saved preset as an undoable change. */
    KivPresetWriteResult selectSaved(const juce::String& uuid);

    /** The last (current, stored) pair of normalised values IsValueDirty compared for a parameter,
        by their bits, and its answer: a rescan mostly meets the pairs it met before, and comparing
        their plain values again would repeat two conversions per parameter. */
    struct ComparedPair
    {
        std::uint32_t current = 0;
        std::uint32_t stored = 0;
        bool known = false;
        bool differ = false;
    };
    mutable std::array<ComparedPair, ZYL0717ParameterCount> mComparedPairs{};
    /** The last raw value (its bits) a rescan read from an own parameter, with the stored value it
        compared against and the answer: an unchanged raw value gives the same normalised value,
        so the rescan skips its conversion and comparison. */
    struct ReadPair
    {
        std::uint32_t raw = 0;
        std::uint32_t stored = 0;
        bool known = false;
        bool differ = false;
    };
    mutable std::array<ReadPair, ZYL0717ParameterCount> mReadPairs{};
    /** Whether the host's current value of a parameter differs from the stored one, read through
        an own parameter where there is one. */
    bool hostValueDiffers(unsigned parameter, const juce::AudioProcessorParameter& hostParameter,
                          const juce::KivAudioParameter* own,
                          const std::vector<ZYLChecked<float>>& stored) const;
    /** IsValueDirty against the given stored values (the selected preset's). */
    bool differsFromPreset(unsigned parameter, float normalisedValue,
                           const std::vector<ZYLChecked<float>>& stored) const;

    KivPresetLocations mLocations;

    JUCE_DECLARE_NON_COPYABLE(KivPresetController)
};
