// The plug-in state reader as hosts reach it: setStateInformation of a real processor, with a small stack. A
// refused state changes nothing; an accepted one leaves every parameter finite and inside its range, and the
// state the processor then saves is accepted again and restores the same values and plug-in state.
#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "core/state/KivStateSerializer.h"
#include "support/FuzzSupport.h"
#include "ui/presets/KivPresetLocations.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** No preset files: the processor starts from the records' defaults and reads nothing but the state. */
KivPresetLocations noPresetFiles()
{
    KivPresetLocations locations;
    locations.homeFolder = juce::File((fuzz::scratchFolder() / "home").string());
    return locations;
}

struct Values
{
    std::array<float, ZYL0717ParameterCount> normalised{};
    std::array<float, ZYL0717ParameterCount> raw{};

    // Compared bit for bit, so that a value that became NaN never passes for unchanged.
    bool operator==(const Values& other) const
    {
        return std::memcmp(this, &other, sizeof(Values)) == 0;
    }
};

Values valuesOf(const juce::KivAudioProcessor& processor)
{
    Values values;
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        values.normalised[id] = processor.getKivParameter(id).getValue();
        values.raw[id] = processor.getKivParameter(id).getRawValue();
    }
    return values;
}

void checkInRange(const juce::KivAudioProcessor& processor)
{
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const auto& parameter = processor.getKivParameter(id);
        const float value = parameter.getValue();
        FUZZ_CHECK(std::isfinite(value) && value >= 0.0f && value <= 1.0f);
        const float raw = parameter.getRawValue();
        const auto& record = Ki_Parameters[id];
        FUZZ_CHECK(std::isfinite(raw));
        FUZZ_CHECK(raw >= std::min(record.minValue, record.maxValue) && raw <= std::max(record.minValue, record.maxValue));
    }
}

bool samePluginState(juce::KivAudioProcessor& a, juce::KivAudioProcessor& b)
{
    return a.getPluginState().createCopy()->isEquivalentTo(b.getPluginState().createCopy().get(), false);
}

void readState(const std::uint8_t* data, int size)
{
    juce::KivAudioProcessor processor(noPresetFiles());
    // Values away from the defaults, so that a refused state that reset them would show.
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        processor.getKivParameter(id).setValueNotifyingHost(float(id % 7) / 7.0f + 0.05f);
    const auto before = valuesOf(processor);
    const auto pluginStateBefore = processor.getPluginState().createCopy();

    const bool accepted = juce::KivStateSerializer::decode(data, size) != nullptr;
    processor.setStateInformation(data, size);
    if (!accepted)
    {
        FUZZ_CHECK(valuesOf(processor) == before);
        FUZZ_CHECK(processor.getPluginState().createCopy()->isEquivalentTo(pluginStateBefore.get(), false));
        return;
    }
    checkInRange(processor);
    // Everything of the plug-in state that the editor and the preset controller read.
    const auto& pluginState = processor.getPluginState();
    (void)pluginState.getParameterLockStates();
    (void)pluginState.isAdvancedPaneOpen();
    (void)pluginState.getLastPresetRecorded();
    (void)pluginState.getInstantiationVersion();

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    FUZZ_CHECK(juce::KivStateSerializer::decode(saved.getData(), int(saved.getSize())) != nullptr);
    juce::KivAudioProcessor restored(noPresetFiles());
    restored.setStateInformation(saved.getData(), int(saved.getSize()));
    FUZZ_CHECK(valuesOf(restored) == valuesOf(processor));
    FUZZ_CHECK(samePluginState(restored, processor));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > std::size_t(std::numeric_limits<int>::max()))
        return 0;
    readState(data, int(size));
    return 0;
}
