// The plug-in's component interface: a small C interface modelled on the classic effect-unit calls
// (factory, open/close, initialise, reset, render, parameters and properties), exported by the
// component library as ZYL07173Factory and ZYL07173Entry. Hosts include only this header.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ZYLStatus;

/** Results of every call; 0 is success. */
enum
{
    kZYLNoErr = 0,
    kZYLErrInvalidParameter = -1,   // a null pointer or an unknown parameter id
    kZYLErrInvalidProperty = -2,    // an unknown property, or one not available in that scope
    kZYLErrInvalidScope = -3,
    kZYLErrPropertyNotWritable = -4,
    kZYLErrInvalidPropertyValue = -5, // wrong size or value out of range
    kZYLErrUninitialized = -6,      // render before initialise
    kZYLErrInitialized = -7,        // a format change while initialised
    kZYLErrFormatNotSupported = -8, // the channel layout is refused
    kZYLErrTooManyFrames = -9,      // a render longer than the maximum frames per slice
    kZYLErrInvalidBuffers = -10,    // buffer lists that do not match the channel counts
    kZYLErrInvalidState = -11,      // class-info data that cannot be read
    kZYLErrUnknownSelector = -12,
    kZYLErrFailedInitialization = -13
};

/** Scopes of properties and parameters. */
enum
{
    kZYLScopeGlobal = 0,
    kZYLScopeInput = 1,
    kZYLScopeOutput = 2
};

/** Properties. The type of each value is given beside it. */
enum
{
    kZYLPropertyClassInfo = 0,            // bytes: the saved state dictionary (global)
    kZYLPropertySampleRate = 2,           // double, Hz (global; not while initialised)
    kZYLPropertyParameterList = 3,        // uint32_t[]: the parameter ids (global, read only)
    kZYLPropertyParameterInfo = 4,        // ZYLParameterInfo, element = parameter id (read only)
    kZYLPropertyChannelCount = 8,         // uint32_t, input or output scope (not while initialised)
    kZYLPropertyLatency = 12,             // double, seconds (read only)
    kZYLPropertyMaximumFramesPerSlice = 14, // uint32_t (global; not while initialised)
    kZYLPropertyTailTime = 20,            // double, seconds (read only)
    kZYLPropertyBypassEffect = 21,        // uint32_t, 0 or 1 (global)
    kZYLPropertyParameterValueText = 100  // ZYLParameterText, element = parameter id (read only)
};

/** What kind of unit a description asks the factory for. */
typedef struct ZYLComponentDescription
{
    uint32_t componentType;         // 'aufx'
    uint32_t componentSubType;      // 'Qd17'
    uint32_t componentManufacturer; // 'Vntr'
    uint32_t componentFlags;
    uint32_t componentFlagsMask;
} ZYLComponentDescription;

typedef struct ZYLParameterInfo
{
    char name[64];       // the parameter's name, zero-terminated
    char identifier[16]; // the parameter's ID text ("0" to "56")
    float minValue;      // the host sees normalised values: 0
    float maxValue;      // 1
    float defaultValue;  // normalised
    int32_t numSteps;
    uint32_t flags;      // ZYLParameterFlag bits
} ZYLParameterInfo;

enum
{
    kZYLParameterFlagAutomatable = 1u << 0,
    kZYLParameterFlagDiscrete = 1u << 1,
    kZYLParameterFlagBoolean = 1u << 2
};

typedef struct ZYLParameterText
{
    float value;     // in: normalised value
    char text[128];  // out: the plug-in's text for it, zero-terminated
} ZYLParameterText;

/** Non-interleaved float buffers, one per channel. */
typedef struct ZYLBufferList
{
    uint32_t numberBuffers;
    float* buffers[8];
} ZYLBufferList;

enum
{
    kZYLMaxChannels = 8
};

/** Method selectors, for Lookup and for the component entry. */
enum
{
    kZYLSelectOpen = -1,
    kZYLSelectClose = -2,
    kZYLSelectInitialize = 1,
    kZYLSelectUninitialize = 2,
    kZYLSelectGetPropertyInfo = 3,
    kZYLSelectGetProperty = 4,
    kZYLSelectSetProperty = 5,
    kZYLSelectGetParameter = 6,
    kZYLSelectSetParameter = 7,
    kZYLSelectReset = 9,
    kZYLSelectRender = 14
};

typedef ZYLStatus (*ZYLInitializeProc)(void* self);
typedef ZYLStatus (*ZYLUninitializeProc)(void* self);
typedef ZYLStatus (*ZYLResetProc)(void* self, uint32_t scope, uint32_t element);
typedef ZYLStatus (*ZYLGetPropertyInfoProc)(void* self, uint32_t property, uint32_t scope, uint32_t element,
                                            uint32_t* outDataSize, uint8_t* outWritable);
typedef ZYLStatus (*ZYLGetPropertyProc)(void* self, uint32_t property, uint32_t scope, uint32_t element,
                                        void* outData, uint32_t* ioDataSize);
typedef ZYLStatus (*ZYLSetPropertyProc)(void* self, uint32_t property, uint32_t scope, uint32_t element,
                                        const void* data, uint32_t dataSize);
typedef ZYLStatus (*ZYLGetParameterProc)(void* self, uint32_t parameter, uint32_t scope, uint32_t element,
                                         float* outValue);
typedef ZYLStatus (*ZYLSetParameterProc)(void* self, uint32_t parameter, uint32_t scope, uint32_t element,
                                         float value, uint32_t bufferOffsetInFrames);
typedef ZYLStatus (*ZYLRenderProc)(void* self, uint32_t frames, const ZYLBufferList* input,
                                   ZYLBufferList* output);

/** The object the factory returns; Open binds it to its host, Close destroys it. */
typedef struct ZYLComponentPlugInInterface ZYLComponentPlugInInterface;
struct ZYLComponentPlugInInterface
{
    ZYLStatus (*Open)(void* self, void* hostInstance);
    ZYLStatus (*Close)(void* self);
    void* (*Lookup)(int16_t selector);
    void* reserved;
};

/** The factory: a new, unopened instance, or null when the description names another unit. */
typedef ZYLComponentPlugInInterface* (*ZYLFactoryProc)(const ZYLComponentDescription* description);

/** The component entry for older hosts: one call per selector; the arguments follow in order. */
typedef struct ZYLComponentParameters
{
    int16_t what;       // selector
    uint8_t paramSize;  // number of meaningful params
    uint8_t flags;
    intptr_t params[8]; // the selector's arguments, in order
} ZYLComponentParameters;

/** storage is the instance made by kZYLSelectOpen (stored by the host), or null for that call. */
typedef ZYLStatus (*ZYLEntryProc)(ZYLComponentParameters* parameters, void** storage);

#ifdef __cplusplus
}
#endif
