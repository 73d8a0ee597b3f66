// KivAudioParameter: the host parameter of one parameter id, holding the snapped raw value for the
// block routine and producing every value text of the plug-in; KivAudioParameterUI: the side the
// editor polls.
#pragma once

#include "core/parameters/KivLanguage.h"
#include "core/parameters/KivMetaParameter.h"
#include "core/parameters/ZYLChecked.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace juce
{

/** What the editor holds per parameter: a flag that every accepted change raises, polled on the
    message thread. */
class KivAudioParameterUI
{
  public:
    virtual ~KivAudioParameterUI() = default;

    /** Takes and clears the updated flag; when it was set, writes the current normalised value to
        value. Several changes between two polls are reported once, with the latest value. */
    virtual bool getValueIfUpdated(float& value) = 0;
    /** The current normalised value, whether or not it changed. */
    virtual float getValueForced() = 0;

  protected:
    std::atomic<bool> mUpdated{false};
};

/** The parameter the host sees: a normalised value 0..1 with the parameter ID "0".."56", the name of
    its record, a step count and the plug-in's value texts. Inside it holds the raw value in the
    parameter's unit, snapped in fine mode on every change; setting and reading the value take no
    lock and allocate nothing, so the host may call them on the audio thread. */
class KivAudioParameter : public AudioProcessorParameterWithID,
                          public KivAudioParameterUI,
                          public KivMetaParameter
{
  public:
    /** Who a text is for: a control (short forms) or the host. */
    enum StringMode : int
    {
        Control = 0,
        Host = 1
    };

    /** Builds the parameter of an id (0..56) whose raw value, previous raw value and default raw
        value all start at initialRawValue (in the parameter's unit). */
    KivAudioParameter(std::uint32_t id, float initialRawValue);

    /** The parameter ID hosts see: the index in decimal ("0" to "56"); under LV2, whose parameter
        names cannot start with a digit, "p0" to "p56". */
    static String hostParameterId(std::uint32_t id);
    ~KivAudioParameter() override;

    // Host side.
    float getValue() const override;
    void setValue(float normalisedValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    String getText(float normalisedValue, int maximumStringLength) const override;
    /** The normalised value of a text: its raw value (getRawValueForText) snapped and held to the
        range (ZYL0717EnteredValueToPercentage), always in 0..1; a text that gives no value leaves the
        value as it is: the result is the current value. */
    float getValueForText(const String& text) const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;

    // Editor side.
    bool getValueIfUpdated(float& value) override;
    float getValueForced() override;

    // Links.
    void handleMetaChange(std::uint32_t sourceMetaId) override;
    void setMetaValue(float normalisedValue, bool notifyHost) override;

    std::uint32_t getId() const noexcept { return mId; }
    /** The snapped raw value in the parameter's unit; what the block routine reads. */
    float getRawValue() const noexcept { return mRawValue.load(std::memory_order_relaxed); }
    /** The raw value before the last change that altered it. */
    float getPreviousRawValue() const noexcept { return mPreviousRawValue.load(std::memory_order_relaxed); }
    /** Counts the raw value changes of every parameter in the process, each counted after its value is
        stored: a reader that finds the same count as before it last read the values reads them
        unchanged. */
    static std::uint64_t rawValueGeneration() noexcept
    {
        return sRawValueGeneration.load(std::memory_order_acquire);
    }
    float getDefaultRawValue() const noexcept { return mDefaultRawValue.load(std::memory_order_relaxed); }

    /** Sets the default raw value (the favourite preset's value, or the record's default). */
    void setDefaultRawValue(float rawValue) noexcept { mDefaultRawValue.store(rawValue); }
    /** While false, the host and the controls cannot change the value (a channel layout fixes it). */
    void setSettable(bool settable) noexcept { mSettable.store(settable); }
    bool isSettable() const noexcept { return mSettable.load(); }
    /** The raw values not available in the current channel layout; set only while preparing. */
    void setDisallowedValues(std::unordered_set<float> values) { mDisallowedValues = std::move(values); }

    /** setValueNotifyingHost for a value already snapped and limited (ZYL0717CoerceValue's result)
        given with its normalised value: setValue would read exactly snappedRawValue back from
        normalisedValue, so it is stored as it stands, and the host is told normalisedValue. */
    void setSnappedValueNotifyingHost(float snappedRawValue, float normalisedValue);

    /** Whether a raw value is available: not an excluded choice, not disallowed, within the range. */
    bool isValueAllowed(float rawValue) const;

    /** The value text, a blank and the unit suffix, as the host sees them. The flag and the language
        do not change the result. */
    String getStringValueRepresentation(float rawValue, bool flag, KivLanguage::Language language) const;

    /** The text of a raw value of an id, without its unit. labelForm asks for a choice list's own
        text even where a one-choice toggle would say "On"/"Off". */
    static String getStringForValue(std::uint32_t id, float rawValue, bool labelForm,
                                    KivLanguage::Language language, StringMode mode);
    /** The unit suffix of a raw value of an id ("%", "dB", "Hz", "kHz", "°"), possibly empty. */
    static String getSuffixForValue(std::uint32_t id, float rawValue, StringMode mode);

    /** Reads a typed or host-entered text back as a raw value: a choice's text, or the leading
        number (ValueText::leadingNumber) with a "k" multiplier after it on frequency parameters,
        held to the float range. Neither snapped nor clamped. Empty for a text that names no choice
        and holds no number ("abc", "", "--", "inf"). */
    static ZYLChecked<float> getRawValueForText(std::uint32_t id, const String& text);

  private:
    // Stores the snapped raw form of a normalised value without the checks of setValue; returns the
    // raw value it replaced.
    float storeNormalisedValue(float normalisedValue) noexcept;
    // Stores a snapped raw value; returns the raw value it replaced.
    float storeRawValue(float rawValue) noexcept;
    // setValue's work once the value is known to be accepted: store it and tell linked parameters.
    void acceptValue(float rawValue, float normalisedValue);

    const std::uint32_t mId;
    const int mStepCount;
    const std::vector<bool> mExcludedValues;
    const bool mHasExcludedValues;
    std::atomic<float> mDefaultRawValue;
    std::unordered_set<float> mDisallowedValues;
    const bool mAutomatable;
    std::atomic<bool> mSettable{true};
    std::atomic<float> mRawValue;
    std::atomic<float> mPreviousRawValue;
    static inline std::atomic<std::uint64_t> sRawValueGeneration{0};

    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KivAudioParameter)
};

} // namespace juce
