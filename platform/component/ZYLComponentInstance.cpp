#include "platform/component/ZYLComponentInstance.h"

#include "platform/files/JsonDocument.h"

#include <cmath>
#include <cstring>
#include <string>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// The identity written into and checked in the saved-state dictionary.
constexpr const char* unitType = "aufx";
constexpr const char* unitSubType = "Qd17";
constexpr const char* unitManufacturer = "Vntr";
constexpr const char* unitName = "Vantrelle: Quandrel";
constexpr const char* stateKey = "jucePluginState";

/** Whether the framework's base64 text ("<size>.<characters>", as MemoryBlock::toBase64Encoding
    writes it) announces a size that its characters can fill. The framework's reader makes a block of
    the announced size before reading a character, and reads the size as an int: a crafted size asks
    for gigabytes, or wraps to a negative one that becomes a size no allocation can meet. */
bool isReadableBase64(const std::string& text)
{
    const auto dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 9)
        return false;
    std::size_t announced = 0;
    for (std::size_t i = 0; i < dot; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        announced = announced * 10 + std::size_t(text[i] - '0');
    }
    // Each character carries six bits; the writer writes (8 n + 5) / 6 characters for n bytes.
    const auto characters = text.size() - dot - 1;
    return announced <= characters * 6 / 8 + 1;
}

} // namespace

ZYLComponentInstance::ZYLComponentInstance()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_AudioUnit;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_AudioUnit);
    processor.reset(createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
}

ZYLComponentInstance::~ZYLComponentInstance()
{
    if (initialized)
        processor->releaseResources();
}

ZYLStatus ZYLComponentInstance::initialize()
{
    if (initialized)
        return kZYLNoErr;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(int(inputChannels)));
    layout.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(int(outputChannels)));
    if (!processor->checkBusesLayoutSupported(layout) || !processor->setBusesLayout(layout))
        return kZYLErrFormatNotSupported;

    try
    {
        processor->setRateAndBufferSizeDetails(sampleRate, int(maximumFrames));
        processor->prepareToPlay(sampleRate, int(maximumFrames));
        scratch.setSize(int(juce::jmax(inputChannels, outputChannels)), int(maximumFrames));
    }
    catch (...)
    {
        return kZYLErrFailedInitialization;
    }
    initialized = true;
    return kZYLNoErr;
}

ZYLStatus ZYLComponentInstance::uninitialize()
{
    if (initialized)
        processor->releaseResources();
    initialized = false;
    return kZYLNoErr;
}

ZYLStatus ZYLComponentInstance::reset()
{
    const juce::ScopedLock lock(processor->getCallbackLock());
    processor->reset();
    return kZYLNoErr;
}

juce::AudioProcessorParameter* ZYLComponentInstance::findParameter(uint32_t id) const
{
    const auto& parameters = processor->getParameters();
    return id < uint32_t(parameters.size()) ? parameters[int(id)] : nullptr;
}

ZYLStatus ZYLComponentInstance::getParameter(uint32_t parameter, float* value)
{
    auto* p = findParameter(parameter);
    if (p == nullptr || value == nullptr)
        return kZYLErrInvalidParameter;
    *value = p->getValue();
    return kZYLNoErr;
}

ZYLStatus ZYLComponentInstance::setParameter(uint32_t parameter, float value)
{
    auto* p = findParameter(parameter);
    if (p == nullptr || !std::isfinite(value))
        return kZYLErrInvalidParameter;
    p->setValue(juce::jlimit(0.0f, 1.0f, value));
    return kZYLNoErr;
}

ZYLStatus ZYLComponentInstance::render(uint32_t frames, const ZYLBufferList* input, ZYLBufferList* output) noexcept
{
    if (!initialized)
        return kZYLErrUninitialized;
    if (frames > maximumFrames)
        return kZYLErrTooManyFrames;
    if (input == nullptr || output == nullptr || input->numberBuffers != inputChannels
        || output->numberBuffers != outputChannels)
        return kZYLErrInvalidBuffers;
    for (uint32_t ch = 0; ch < inputChannels; ++ch)
        if (input->buffers[ch] == nullptr)
            return kZYLErrInvalidBuffers;
    for (uint32_t ch = 0; ch < outputChannels; ++ch)
        if (output->buffers[ch] == nullptr)
            return kZYLErrInvalidBuffers;

    for (uint32_t ch = 0; ch < inputChannels; ++ch)
        scratch.copyFrom(int(ch), 0, input->buffers[ch], int(frames));
    for (uint32_t ch = inputChannels; ch < uint32_t(scratch.getNumChannels()); ++ch)
        scratch.clear(int(ch), 0, int(frames));

    // A view of the first frames of the preallocated scratch buffer: no allocation here.
    juce::AudioBuffer<float> block(scratch.getArrayOfWritePointers(), scratch.getNumChannels(), int(frames));
    {
        const juce::ScopedLock lock(processor->getCallbackLock());
        if (processor->isSuspended())
            block.clear();
        else if (bypassed)
            processor->processBlockBypassed(block, midi);
        else
            processor->processBlock(block, midi);
    }
    midi.clear();

    for (uint32_t ch = 0; ch < outputChannels; ++ch)
        std::memcpy(output->buffers[ch], block.getReadPointer(int(ch)), frames * sizeof(float));
    return kZYLNoErr;
}

juce::MemoryBlock ZYLComponentInstance::getClassInfo()
{
    juce::MemoryBlock state;
    processor->getStateInformation(state);

    auto* dict = new juce::DynamicObject();
    dict->setProperty("version", int(JucePlugin_VersionCode));
    dict->setProperty("type", unitType);
    dict->setProperty("subtype", unitSubType);
    dict->setProperty("manufacturer", unitManufacturer);
    dict->setProperty("name", unitName);
    dict->setProperty(stateKey, state.toBase64Encoding());
    const auto text = juce::JSON::toString(juce::var(dict), true);
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

ZYLStatus ZYLComponentInstance::setClassInfo(const void* data, uint32_t size)
{
    if (data == nullptr || size == 0)
        return kZYLErrInvalidPropertyValue;
    // Read with the JSON library rather than the framework's reader, which walks text that is not
    // UTF-8 past its end, recurses once per level of nesting and adds up long numbers past the range
    // of its integers; the library refuses the first and reads long numbers safely, and nesting is
    // limited before it reads.
    const auto parsed = files::parseJson(std::string_view(static_cast<const char*>(data), size));
    if (!parsed.is_object())
        return kZYLErrInvalidState;
    const auto textOf = [&parsed](const char* key)
    {
        const auto found = parsed.find(key);
        return found != parsed.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    if (textOf("type") != unitType || textOf("subtype") != unitSubType || textOf("manufacturer") != unitManufacturer)
        return kZYLErrInvalidState;

    const auto encoded = parsed.find(stateKey);
    if (encoded == parsed.end() || encoded->is_null())
        return kZYLNoErr; // a dictionary without plug-in state restores nothing, like a fresh unit
    if (!encoded->is_string() || !isReadableBase64(encoded->get_ref<const std::string&>()))
        return kZYLErrInvalidState;
    juce::MemoryBlock state;
    if (!state.fromBase64Encoding(juce::String::fromUTF8(encoded->get_ref<const std::string&>().c_str())))
        return kZYLErrInvalidState;
    processor->setStateInformation(state.getData(), int(state.getSize()));
    return kZYLNoErr;
}
