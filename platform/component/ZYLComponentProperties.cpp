// Property access of the component instance: sizes, reads and writes of each property by scope.
#include "platform/component/ZYLComponentInstance.h"

#include <cstring>
#include <vector>

namespace
{
// Answers property queries and changes by copying plain bytes between the caller's memory and the
// instance's settings. Reads go through writeBytes, which also serves size queries, and
// getPropertyInfo relies on that by running getProperty without a destination. Writes go through
// readValue, are range-checked, and then change the settings that initialize() and render() use.
// Sample rate, channel counts and slice size can change only while the instance is uninitialized.
template <typename T>
ZYLStatus readValue(const void* data, uint32_t size, T& out)
{
    // The size must match exactly, so a 4-byte float offered as the sample rate, which is an
    // 8-byte double, is refused. Copying bytes afterwards puts no alignment demand on the caller's
    // pointer.
    if (data == nullptr || size != sizeof(T))
        return kZYLErrInvalidPropertyValue;
    std::memcpy(&out, data, sizeof(T));
    return kZYLNoErr;
}

// Follows a two-step protocol: with null data it only reports the needed size, otherwise *size is
// the capacity on entry and the bytes written on return. With count 4, a capacity of 16 succeeds
// and comes back as 4, while a capacity of 2 fails and leaves *size and the data untouched.
ZYLStatus writeBytes(void* data, uint32_t* size, const void* bytes, uint32_t count)
{
    if (size == nullptr)
        return kZYLErrInvalidParameter;
    if (data == nullptr)
    {
        *size = count;
        return kZYLNoErr;
    }
    if (*size < count)
        return kZYLErrInvalidPropertyValue;
    std::memcpy(data, bytes, count);
    *size = count;
    return kZYLNoErr;
}

// The static type of the value fixes the size the caller sees, so changing a member's type or
// dropping a cast at a call changes the interface.
template <typename T>
ZYLStatus writeValue(void* data, uint32_t* size, const T& value)
{
    return writeBytes(data, size, &value, sizeof(T));
}
} // namespace

ZYLStatus ZYLComponentInstance::getPropertyInfo(uint32_t property, uint32_t scope, uint32_t element,
                                                uint32_t* size, uint8_t* writable)
{
    uint32_t bytes = 0;
    // The size query also applies getProperty's scope and element checks, so their errors come
    // back from here too. For the class info it serialises the whole state just to measure it.
    const auto status = getProperty(property, scope, element, nullptr, &bytes);
    if (status != kZYLNoErr)
        return status;
    if (size != nullptr)
        *size = bytes;
    // This list has to agree with the cases that setProperty accepts; nothing ties the two
    // together.
    if (writable != nullptr)
        *writable = (property == kZYLPropertyClassInfo || property == kZYLPropertySampleRate
                     || property == kZYLPropertyChannelCount || property == kZYLPropertyMaximumFramesPerSlice
                     || property == kZYLPropertyBypassEffect)
                        ? 1
                        : 0;
    return kZYLNoErr;
}

ZYLStatus ZYLComponentInstance::getProperty(uint32_t property, uint32_t scope, uint32_t element, void* data,
                                            uint32_t* size)
{
    switch (property)
    {
    case kZYLPropertyClassInfo:
    {
        if (scope != kZYLScopeGlobal)
            return kZYLErrInvalidScope;
        const auto info = getClassInfo();
        return writeBytes(data, size, info.getData(), uint32_t(info.getSize()));
    }
    case kZYLPropertySampleRate:
        return writeValue(data, size, sampleRate);
    case kZYLPropertyParameterList:
    {
        // The ids are simply positions, 0 to n - 1, the same range that findParameter accepts.
        std::vector<uint32_t> ids(size_t(processor->getParameters().size()));
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = uint32_t(i);
        return writeBytes(data, size, ids.data(), uint32_t(ids.size() * sizeof(uint32_t)));
    }
    case kZYLPropertyParameterInfo:
    {
        // The element carries the parameter id for this property and for the value text.
        auto* p = findParameter(element);
        if (p == nullptr)
            return kZYLErrInvalidParameter;
        // Zeroed first, so the identifier stays empty for a parameter that has no string ID.
        ZYLParameterInfo info{};
        p->getName(int(sizeof(info.name)) - 1).copyToUTF8(info.name, sizeof(info.name));
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
            withId->paramID.copyToUTF8(info.identifier, sizeof(info.identifier));
        // The range is fixed because values cross this interface normalised; setParameter clamps
        // to the same 0 to 1.
        info.minValue = 0.0f;
        info.maxValue = 1.0f;
        info.defaultValue = p->getDefaultValue();
        info.numSteps = p->getNumSteps();
        info.flags = (p->isAutomatable() ? uint32_t(kZYLParameterFlagAutomatable) : 0u)
                     | (p->isDiscrete() ? uint32_t(kZYLParameterFlagDiscrete) : 0u)
                     | (p->isBoolean() ? uint32_t(kZYLParameterFlagBoolean) : 0u);
        return writeValue(data, size, info);
    }
    case kZYLPropertyParameterValueText:
    {
        auto* p = findParameter(element);
        // The size is checked here because this case dereferences it itself instead of leaving
        // that to writeBytes.
        if (p == nullptr || size == nullptr)
            return kZYLErrInvalidParameter;
        if (data == nullptr)
            return writeValue(data, size, ZYLParameterText{});
        if (*size < sizeof(ZYLParameterText))
            return kZYLErrInvalidPropertyValue;
        // The caller's block is both request and reply: its value is read first, clamped so that
        // 1.5 is shown as 1.0, and the text is then written beside it. This is why the data must
        // be filled in before the call.
        auto* request = static_cast<ZYLParameterText*>(data);
        p->getText(juce::jlimit(0.0f, 1.0f, request->value), int(sizeof(request->text)) - 1)
            .copyToUTF8(request->text, sizeof(request->text));
        *size = sizeof(ZYLParameterText);
        return kZYLNoErr;
    }
    case kZYLPropertyChannelCount:
        if (scope == kZYLScopeInput)
            return writeValue(data, size, inputChannels);
        if (scope == kZYLScopeOutput)
            return writeValue(data, size, outputChannels);
        return kZYLErrInvalidScope;
    case kZYLPropertyLatency:
        // Converts samples to seconds: 441 samples at 44100 Hz give 0.01. Both branches are
        // double, so the reported size is the same either way.
        return writeValue(data, size, sampleRate > 0.0 ? processor->getLatencySamples() / sampleRate : 0.0);
    case kZYLPropertyMaximumFramesPerSlice:
        return writeValue(data, size, maximumFrames);
    case kZYLPropertyTailTime:
        return writeValue(data, size, processor->getTailLengthSeconds());
    case kZYLPropertyBypassEffect:
        // Widened to a 32-bit 0 or 1, matching the type that the setter reads.
        return writeValue(data, size, uint32_t(bypassed ? 1 : 0));
    default:
        return kZYLErrInvalidProperty;
    }
}

ZYLStatus ZYLComponentInstance::setProperty(uint32_t property, uint32_t scope, uint32_t, const void* data,
                                            uint32_t size)
{
    switch (property)
    {
    case kZYLPropertyClassInfo:
        if (scope != kZYLScopeGlobal)
            return kZYLErrInvalidScope;
        return setClassInfo(data, size);
    case kZYLPropertySampleRate:
    {
        double rate = 0.0;
        if (auto status = readValue(data, size, rate); status != kZYLNoErr)
            return status;
        // Written as a negated range test so that NaN, which fails every comparison, is refused as
        // well.
        if (!(rate >= 8000.0 && rate <= 768000.0))
            return kZYLErrInvalidPropertyValue;
        // initialize() has already handed the rate to the processor, so a new one has to wait for
        // uninitialize(). The value is checked first, so a bad rate is reported as such even while
        // initialized.
        if (initialized)
            return kZYLErrInitialized;
        sampleRate = rate;
        return kZYLNoErr;
    }
    case kZYLPropertyChannelCount:
    {
        uint32_t count = 0;
        if (auto status = readValue(data, size, count); status != kZYLNoErr)
            return status;
        if (scope != kZYLScopeInput && scope != kZYLScopeOutput)
            return kZYLErrInvalidScope;
        // Only the count is judged here; whether the processor supports the input and output pair
        // is decided in initialize(), so the two scopes can be set one after the other.
        if (count == 0 || count > kZYLMaxChannels)
            return kZYLErrFormatNotSupported;
        if (initialized)
            return kZYLErrInitialized;
        (scope == kZYLScopeInput ? inputChannels : outputChannels) = count;
        return kZYLNoErr;
    }
    case kZYLPropertyMaximumFramesPerSlice:
    {
        uint32_t frames = 0;
        if (auto status = readValue(data, size, frames); status != kZYLNoErr)
            return status;
        if (frames == 0 || frames > 65536)
            return kZYLErrInvalidPropertyValue;
        // render() checks its frames against this limit and copies into a scratch buffer sized
        // from it in initialize(); raising it in between would let a block overrun that buffer.
        if (initialized)
            return kZYLErrInitialized;
        maximumFrames = frames;
        return kZYLNoErr;
    }
    case kZYLPropertyBypassEffect:
    {
        uint32_t flag = 0;
        if (auto status = readValue(data, size, flag); status != kZYLNoErr)
            return status;
        // Allowed while initialized, since render() looks at the flag on each call. Any non-zero
        // value counts as on, so writing 2 reads back as 1.
        bypassed = flag != 0;
        return kZYLNoErr;
    }
    // Known but read-only properties get their own status, which lets a caller tell them from ids
    // that don't exist here.
    case kZYLPropertyParameterList:
    case kZYLPropertyParameterInfo:
    case kZYLPropertyParameterValueText:
    case kZYLPropertyLatency:
    case kZYLPropertyTailTime:
        return kZYLErrPropertyNotWritable;
    default:
        return kZYLErrInvalidProperty;
    }
}
