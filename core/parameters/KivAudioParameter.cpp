// The host parameter: value exchange with the host and the editor, and the reaction to linked
// parameters. The value texts are in KivAudioParameterText.cpp.
#include "core/parameters/KivAudioParameter.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace juce
{

namespace
{
const KiParameter& recordOf(std::uint32_t id)
{
    return Ki_Parameters.at(id);
}
} // namespace

String KivAudioParameter::hostParameterId(std::uint32_t id)
{
    // LV2 names each parameter in Turtle, where a name cannot start with a digit: the framework would
    // turn every leading digit into "_" and so merge "0".."9" into one name. The LV2 build therefore
    // prefixes its IDs, and pads the index to two digits because LV2 hosts list parameters sorted by
    // their URI text ("p02" before "p10", where "p2" would come after "p19"). Every other format keeps
    // the decimal index its hosts' automation refers to. States store values under the index, never
    // under this ID, so the ID can change without touching saved states.
    if (PluginHostType::getPluginLoadedAs() == AudioProcessor::wrapperType_LV2)
        return "p" + String(id).paddedLeft('0', 2);
    return String(id);
}

KivAudioParameter::KivAudioParameter(std::uint32_t id, float initialRawValue)
    : AudioProcessorParameterWithID(ParameterID(hostParameterId(id)), String::fromUTF8(recordOf(id).name),
                                    AudioProcessorParameterWithIDAttributes()),
      KivMetaParameter(id, ZYL0717ParameterFloatValueToPercentage(id, initialRawValue)), mId(id),
      mStepCount(std::max(1, int(recordOf(id).stepCount))), mExcludedValues(recordOf(id).excludedValues),
      mHasExcludedValues(!mExcludedValues.empty()), mDefaultRawValue(initialRawValue),
      mAutomatable(recordOf(id).valueKind != KiValueKind::viewSetting), mRawValue(initialRawValue),
      mPreviousRawValue(initialRawValue)
{
}

KivAudioParameter::~KivAudioParameter() = default;

float KivAudioParameter::getValue() const
{
    return ZYL0717ParameterFloatValueToPercentage(mId, mRawValue.load(std::memory_order_relaxed));
}

float KivAudioParameter::storeNormalisedValue(float normalisedValue) noexcept
{
    return storeRawValue(ZYL0717PercentageToParameterFloatValue(mId, normalisedValue));
}

float KivAudioParameter::storeRawValue(float v) noexcept
{
    const float replaced = mRawValue.exchange(v);
    if (replaced != v)
        mPreviousRawValue.exchange(replaced);
    if (std::bit_cast<std::uint32_t>(replaced) != std::bit_cast<std::uint32_t>(v))
        sRawValueGeneration.fetch_add(1);
    mUpdated.exchange(true);
    return replaced;
}

void KivAudioParameter::setValue(float normalisedValue)
{
    if (!mSettable.load() || !mHostControl.load())
        return;
    acceptValue(ZYL0717PercentageToParameterFloatValue(mId, normalisedValue), normalisedValue);
}

void KivAudioParameter::setSnappedValueNotifyingHost(float snappedRawValue, float normalisedValue)
{
    if (mSettable.load() && mHostControl.load())
        acceptValue(snappedRawValue, normalisedValue);
    sendValueChangedMessageToListeners(normalisedValue);
}

void KivAudioParameter::acceptValue(float rawValue, float normalisedValue)
{
    const float replaced = storeRawValue(rawValue);
    if (mTargets.empty())
        return;
    storeLastChange({normalisedValue, replaced});
    for (auto& [metaId, target] : mTargets)
        target->handleMetaChange(mMetaId);
}

float KivAudioParameter::getDefaultValue() const
{
    return ZYL0717ParameterFloatValueToPercentage(mId, mDefaultRawValue.load(std::memory_order_relaxed));
}

int KivAudioParameter::getNumSteps() const
{
    return mStepCount;
}

bool KivAudioParameter::isDiscrete() const
{
    return recordOf(mId).valueKind == KiValueKind::discrete;
}

bool KivAudioParameter::isAutomatable() const
{
    return mAutomatable && mSettable.load() && mHostControl.load();
}

bool KivAudioParameter::isMetaParameter() const
{
    return !mTargets.empty();
}

float KivAudioParameter::getValueForText(const String& text) const
{
    // A typo must not move the value: a text with no usable number answers with the value in force.
    // A number is held to the range as a typed one is: a host sets what it gets, and outside the
    // range a law gives no normalised value in 0..1 (a frequency's logarithm of -5 Hz is NaN).
    const auto raw = getRawValueForText(mId, text);
    return raw.isValid() ? ZYL0717EnteredValueToPercentage(mId, raw.get()) : getValue();
}

bool KivAudioParameter::getValueIfUpdated(float& value)
{
    if (!mUpdated.exchange(false))
        return false;
    value = getValue();
    return true;
}

float KivAudioParameter::getValueForced()
{
    return getValue();
}

bool KivAudioParameter::isValueAllowed(float rawValue) const
{
    if (mHasExcludedValues)
    {
        const float index = std::round(rawValue);
        if (index >= 0.0f && index < float(mExcludedValues.size()) && mExcludedValues[std::size_t(index)])
            return false;
    }
    if (mDisallowedValues.count(rawValue) != 0)
        return false;
    const auto& row = ZYL0717KivDSP_Parameters[mId];
    return rawValue >= std::min(row.minValue, row.maxValue) &&
           rawValue <= std::max(row.minValue, row.maxValue);
}

void KivAudioParameter::setMetaValue(float normalisedValue, bool notifyHost)
{
    if (notifyHost)
        setValueNotifyingHost(normalisedValue);
    else
        setValue(normalisedValue);
}

void KivAudioParameter::handleMetaChange(std::uint32_t sourceMetaId)
{
    KivMetaParameter* const source = mSources.at(sourceMetaId);
    const auto firstSourceOfKind = [this](int kind) -> KivAudioParameter*
    {
        for (auto& [metaId, candidate] : mSources)
            if (candidate->getLinkKind() == kind)
                return dynamic_cast<KivAudioParameter*>(candidate);
        return nullptr;
    };

    switch (source->getLinkKind())
    {
    case LinkEngineHandled:
        if (auto engineHost = mEngineHost.lock())
            if (auto handler = engineMetaChangeHandler.load())
                handler(*engineHost, *this, *source);
        break;

    case LinkSwitch:
    {
        auto* const valueSource = firstSourceOfKind(LinkValueSource);
        auto* const switchParameter = dynamic_cast<KivAudioParameter*>(source);
        if (valueSource == nullptr || switchParameter == nullptr)
            break;
        const LastChange change = source->getLastChange();
        if (switchParameter->getRawValue() == change.replacedRawValue)
            break;
        if (change.normalisedValue == 0.0f)
        {
            // Control returns to the host before the value is set, or the set would be refused.
            mHostControl.store(true);
            setValueNotifyingHost(valueSource->getValue());
        }
        else
        {
            storeNormalisedValue(valueSource->getValue());
            mHostControl.store(false);
        }
        break;
    }

    case LinkValueSource:
    {
        auto* const switchParameter = firstSourceOfKind(LinkSwitch);
        if (switchParameter != nullptr && switchParameter->getLastChange().normalisedValue != 0.0f)
            storeNormalisedValue(source->getLastChange().normalisedValue);
        break;
    }

    default:
        break;
    }
}

} // namespace juce
