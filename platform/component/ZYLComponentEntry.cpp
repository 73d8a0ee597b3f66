// The component library's two exported entry points: the factory (ZYL07173Factory) and the older
// selector-dispatching entry (ZYL07173Entry). Both reach the same instance methods; no exception
// leaves either of them.
#include "platform/component/ZYLComponentInstance.h"

#include <cstring>

// Creates, drives and destroys component instances for a host that reaches them through C-linkage
// calls. The factory hands out a record holding open, close and lookup functions, and lookup turns
// a selector into a function pointer; the dispatching entry instead unpacks an argument array and
// calls the same do* functions itself. Those functions take the instance as an untyped pointer,
// refuse null and forward to the instance. An instance lives from its creation until one close,
// and its pointer must not be used afterwards.
#define ZYL_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// Packs four characters with the first in the highest byte, so "aufx" becomes 0x61756678. The
// array length of 5 counts the terminator, so a literal of another length does not compile. Going
// through uint8_t keeps a negative char from spreading sign bits into the other bytes.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16)
           | (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

ZYLComponentInstance* cast(void* self)
{
    return static_cast<ZYLComponentInstance*>(self);
}

// Runs a call on the instance after the null check and turns anything thrown into
// kZYLErrFailedInitialization, whichever operation threw it. That status therefore doesn't prove
// that initialize() was the call that failed.
template <typename Call>
ZYLStatus guarded(void* self, Call&& call)
{
    if (self == nullptr)
        return kZYLErrInvalidParameter;
    try
    {
        return call(*cast(self));
    }
    catch (...)
    {
        return kZYLErrFailedInitialization;
    }
}

ZYLStatus doInitialize(void* self)
{
    return guarded(self, [](auto& c) { return c.initialize(); });
}
ZYLStatus doUninitialize(void* self)
{
    return guarded(self, [](auto& c) { return c.uninitialize(); });
}
// The two unnamed arguments are accepted to fit the call's signature and ignored: the reset covers
// the whole processor.
ZYLStatus doReset(void* self, uint32_t, uint32_t)
{
    return guarded(self, [](auto& c) { return c.reset(); });
}
ZYLStatus doGetPropertyInfo(void* self, uint32_t property, uint32_t scope, uint32_t element, uint32_t* size,
                            uint8_t* writable)
{
    return guarded(self, [&](auto& c) { return c.getPropertyInfo(property, scope, element, size, writable); });
}
ZYLStatus doGetProperty(void* self, uint32_t property, uint32_t scope, uint32_t element, void* data,
                        uint32_t* size)
{
    return guarded(self, [&](auto& c) { return c.getProperty(property, scope, element, data, size); });
}
ZYLStatus doSetProperty(void* self, uint32_t property, uint32_t scope, uint32_t element, const void* data,
                        uint32_t size)
{
    return guarded(self, [&](auto& c) { return c.setProperty(property, scope, element, data, size); });
}
ZYLStatus doGetParameter(void* self, uint32_t parameter, uint32_t, uint32_t, float* value)
{
    return guarded(self, [&](auto& c) { return c.getParameter(parameter, value); });
}
ZYLStatus doSetParameter(void* self, uint32_t parameter, uint32_t, uint32_t, float value, uint32_t)
{
    return guarded(self, [&](auto& c) { return c.setParameter(parameter, value); });
}
// Needs no try block because render() is itself noexcept; the null check is all that has to happen
// before the call.
ZYLStatus doRender(void* self, uint32_t frames, const ZYLBufferList* input, ZYLBufferList* output)
{
    return self == nullptr ? kZYLErrInvalidParameter : cast(self)->render(frames, input, output);
}

// The instance is already built when the factory returns its record, so opening has nothing left
// to construct.
ZYLStatus doOpen(void* self, void*)
{
    return self == nullptr ? kZYLErrInvalidParameter : kZYLNoErr;
}
ZYLStatus doClose(void* self)
{
    // Ends the life of the instance and of the interface record inside it. Deleting null does
    // nothing, so a null self still reports success.
    delete cast(self);
    return kZYLNoErr;
}

// The signature is lost in the void pointer, so the caller must cast back to the exact one that
// belongs to the selector. Open and close are not found here and give null; they are reached
// through the record's own fields.
void* lookup(int16_t selector)
{
    switch (selector)
    {
    case kZYLSelectInitialize: return reinterpret_cast<void*>(&doInitialize);
    case kZYLSelectUninitialize: return reinterpret_cast<void*>(&doUninitialize);
    case kZYLSelectGetPropertyInfo: return reinterpret_cast<void*>(&doGetPropertyInfo);
    case kZYLSelectGetProperty: return reinterpret_cast<void*>(&doGetProperty);
    case kZYLSelectSetProperty: return reinterpret_cast<void*>(&doSetProperty);
    case kZYLSelectGetParameter: return reinterpret_cast<void*>(&doGetParameter);
    case kZYLSelectSetParameter: return reinterpret_cast<void*>(&doSetParameter);
    case kZYLSelectReset: return reinterpret_cast<void*>(&doReset);
    case kZYLSelectRender: return reinterpret_cast<void*>(&doRender);
    default: return nullptr;
    }
}

ZYLComponentInstance* makeInstance()
{
    try
    {
        auto* instance = new ZYLComponentInstance();
        // The order follows the record's fields: open, close, lookup, then one left null.
        instance->interface = { &doOpen, &doClose, &lookup, nullptr };
        return instance;
    }
    catch (...)
    {
        return nullptr;
    }
}

// A null description, or a zero field in one, matches anything. Type 0 with subtype "Qd17" and
// manufacturer 0 is accepted, while one non-zero field that differs refuses the whole description.
bool describesThisUnit(const ZYLComponentDescription* d)
{
    return d == nullptr
           || ((d->componentType == 0 || d->componentType == fourCC("aufx"))
               && (d->componentSubType == 0 || d->componentSubType == fourCC("Qd17"))
               && (d->componentManufacturer == 0 || d->componentManufacturer == fourCC("Vntr")));
}
} // namespace

ZYL_EXPORT ZYLComponentPlugInInterface* ZYL07173Factory(const ZYLComponentDescription* description)
{
    if (!describesThisUnit(description))
        return nullptr;
    auto* instance = makeInstance();
    // The caller gets the address of a member, not a separate object; passing that same pointer to
    // the record's close function is what frees the instance.
    return instance != nullptr ? &instance->interface : nullptr;
}

ZYL_EXPORT ZYLStatus ZYL07173Entry(ZYLComponentParameters* p, void** storage)
{
    if (p == nullptr || storage == nullptr)
        return kZYLErrInvalidParameter;
    const auto arg = [p](int i) { return p->params[i]; };
    // Null until an open has succeeded, in which case the do* calls below answer
    // kZYLErrInvalidParameter.
    void* self = *storage;
    switch (p->what)
    {
    case kZYLSelectOpen:
        *storage = makeInstance();
        return *storage != nullptr ? kZYLNoErr : kZYLErrFailedInitialization;
    case kZYLSelectClose:
        // Clearing the storage after the delete makes a second close harmless and lets later calls
        // meet the null check instead of a dangling pointer.
        delete cast(self);
        *storage = nullptr;
        return kZYLNoErr;
    case kZYLSelectInitialize: return doInitialize(self);
    case kZYLSelectUninitialize: return doUninitialize(self);
    case kZYLSelectReset: return doReset(self, uint32_t(arg(0)), uint32_t(arg(1)));
    case kZYLSelectGetPropertyInfo:
        return doGetPropertyInfo(self, uint32_t(arg(0)), uint32_t(arg(1)), uint32_t(arg(2)),
                                 reinterpret_cast<uint32_t*>(arg(3)), reinterpret_cast<uint8_t*>(arg(4)));
    case kZYLSelectGetProperty:
        return doGetProperty(self, uint32_t(arg(0)), uint32_t(arg(1)), uint32_t(arg(2)),
                             reinterpret_cast<void*>(arg(3)), reinterpret_cast<uint32_t*>(arg(4)));
    case kZYLSelectSetProperty:
        return doSetProperty(self, uint32_t(arg(0)), uint32_t(arg(1)), uint32_t(arg(2)),
                             reinterpret_cast<const void*>(arg(3)), uint32_t(arg(4)));
    case kZYLSelectGetParameter:
        return doGetParameter(self, uint32_t(arg(0)), uint32_t(arg(1)), uint32_t(arg(2)),
                              reinterpret_cast<float*>(arg(3)));
    case kZYLSelectSetParameter:
    {
        float value = 0.0f;
        // The slot carries the float's bit pattern, not its numeric value, so the bits are copied
        // rather than converted: 0x3F000000 becomes 0.5, where a conversion would give 1056964608.
        const auto bits = uint32_t(arg(3));
        std::memcpy(&value, &bits, sizeof(value));
        return doSetParameter(self, uint32_t(arg(0)), uint32_t(arg(1)), uint32_t(arg(2)), value,
                              uint32_t(arg(4)));
    }
    case kZYLSelectRender:
        return doRender(self, uint32_t(arg(0)), reinterpret_cast<const ZYLBufferList*>(arg(1)),
                        reinterpret_cast<ZYLBufferList*>(arg(2)));
    default:
        return kZYLErrUnknownSelector;
    }
}
