// Loads the built component library the way a host does (dlopen + the exported factory) and drives it.
#include "platform/component/ZYLComponentAPI.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Library
{
    // RTLD_NOW resolves undefined functions at load time, so a missing one makes dlopen fail here
    // and not in the middle of a test. RTLD_LOCAL keeps the library's symbols out of the global
    // lookup, so they are reached through the handle.
    Library() { handle = dlopen(quandrel::test::componentLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL); }
    ~Library()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    // The cast is unchecked: T must be the exact function pointer type of the exported symbol. An
    // unknown name gives null, which callers test for.
    template <typename T>
    T symbol(const char* name) const
    {
        return reinterpret_cast<T>(dlsym(handle, name));
    }
    void* handle = nullptr;
};

Library& library()
{
    // Loaded on first use and closed at program exit, so function pointers and units taken from it
    // stay valid across tests.
    static Library lib;
    return lib;
}

/** One opened unit, reached through the factory and Lookup. */
class Unit
{
public:
    // Passes no description to the factory, then opens the instance, which the destructor closes
    // again. If the factory is missing or refuses, self stays null and neither call is made.
    Unit()
    {
        auto factory = library().symbol<ZYLFactoryProc>("ZYL07173Factory");
        self = factory != nullptr ? factory(nullptr) : nullptr;
        if (self != nullptr)
            self->Open(self, nullptr);
    }
    ~Unit()
    {
        if (self != nullptr)
            self->Close(self);
    }
    // Looks the method up on every call. Proc must match the selector, because the compiler cannot
    // check the cast, and self must not be null.
    template <typename Proc>
    Proc method(int16_t selector) const
    {
        return reinterpret_cast<Proc>(self->Lookup(selector));
    }
    ZYLStatus setU32(uint32_t property, uint32_t scope, uint32_t value)
    {
        return method<ZYLSetPropertyProc>(kZYLSelectSetProperty)(self, property, scope, 0, &value, sizeof value);
    }
    // Both scopes are set even if the input is refused; the first error is the one returned.
    ZYLStatus setChannels(uint32_t in, uint32_t out)
    {
        const auto a = setU32(kZYLPropertyChannelCount, kZYLScopeInput, in);
        const auto b = setU32(kZYLPropertyChannelCount, kZYLScopeOutput, out);
        return a != kZYLNoErr ? a : b;
    }
    ZYLStatus initialize() { return method<ZYLInitializeProc>(kZYLSelectInitialize)(self); }
    ZYLStatus uninitialize() { return method<ZYLUninitializeProc>(kZYLSelectUninitialize)(self); }
    // The lists point straight into the vectors, so nothing is copied and output lands in out. The
    // buffer count comes from the vectors but frames is passed separately, so the caller must
    // supply channels at least that long.
    ZYLStatus render(uint32_t frames, std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out)
    {
        ZYLBufferList inList{}, outList{};
        inList.numberBuffers = uint32_t(in.size());
        outList.numberBuffers = uint32_t(out.size());
        for (size_t c = 0; c < in.size(); ++c)
            inList.buffers[c] = in[c].data();
        for (size_t c = 0; c < out.size(); ++c)
            outList.buffers[c] = out[c].data();
        return method<ZYLRenderProc>(kZYLSelectRender)(self, frames, &inList, &outList);
    }
    float parameter(uint32_t id)
    {
        // The status is dropped; -1 is what comes back if the call writes nothing.
        float v = -1.0f;
        method<ZYLGetParameterProc>(kZYLSelectGetParameter)(self, id, kZYLScopeGlobal, 0, &v);
        return v;
    }
    ZYLStatus setParameter(uint32_t id, float value)
    {
        return method<ZYLSetParameterProc>(kZYLSelectSetParameter)(self, id, kZYLScopeGlobal, 0, value, 0);
    }
    // Asks twice: a null buffer first to learn the size, then a buffer of that size to receive the
    // bytes.
    std::vector<char> classInfo()
    {
        uint32_t size = 0;
        auto get = method<ZYLGetPropertyProc>(kZYLSelectGetProperty);
        get(self, kZYLPropertyClassInfo, kZYLScopeGlobal, 0, nullptr, &size);
        std::vector<char> bytes(size);
        get(self, kZYLPropertyClassInfo, kZYLScopeGlobal, 0, bytes.data(), &size);
        return bytes;
    }
    ZYLStatus setClassInfo(const std::vector<char>& bytes)
    {
        return method<ZYLSetPropertyProc>(kZYLSelectSetProperty)(self, kZYLPropertyClassInfo, kZYLScopeGlobal, 0,
                                                                 bytes.data(), uint32_t(bytes.size()));
    }

    ZYLComponentPlugInInterface* self = nullptr;
};

// Each channel has its own frequency and a small offset (channel 0 starts at 0, channel 1 at
// 0.001), so swapped or duplicated channels show up in a comparison.
std::vector<std::vector<float>> signal(size_t channels, size_t frames)
{
    std::vector<std::vector<float>> s(channels, std::vector<float>(frames));
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            s[c][i] = 0.5f * std::sin(0.031f * float(i) * float(c + 1)) + 1.0e-3f * float(c);
    return s;
}
} // namespace

TEST(ZYLComponent, ExportsBothEntryPointsAndRefusesOtherUnits)
{
    ASSERT_NE(library().handle, nullptr) << dlerror();
    auto factory = library().symbol<ZYLFactoryProc>("ZYL07173Factory");
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(library().symbol<ZYLEntryProc>("ZYL07173Entry"), nullptr);

    // Unit passes null and gets an instance; a description that names a different unit must get
    // none.
    const ZYLComponentDescription other{ 0x61756678u /* aufx */, 0x58585858u, 0, 0, 0 };
    EXPECT_EQ(factory(&other), nullptr);
}

TEST(ZYLComponent, Publishes57ParametersWithDecimalIds)
{
    Unit unit;
    ASSERT_NE(unit.self, nullptr);
    uint32_t size = 0;
    auto get = unit.method<ZYLGetPropertyProc>(kZYLSelectGetProperty);
    ASSERT_EQ(get(unit.self, kZYLPropertyParameterList, kZYLScopeGlobal, 0, nullptr, &size), kZYLNoErr);
    // With a null buffer the call only reports the size in bytes: 57 ids of four bytes each make
    // 228.
    EXPECT_EQ(size, 57u * sizeof(uint32_t));

    // The element argument carries the parameter id here; 0 and 56 are the two ends of the range,
    // and 57 below is the first id outside it.
    for (uint32_t id : { 0u, 1u, 25u, 56u })
    {
        ZYLParameterInfo info{};
        uint32_t infoSize = sizeof info;
        ASSERT_EQ(get(unit.self, kZYLPropertyParameterInfo, kZYLScopeGlobal, id, &info, &infoSize), kZYLNoErr);
        EXPECT_EQ(std::string(info.identifier), std::to_string(id));
        EXPECT_GT(std::strlen(info.name), 0u);
    }
    ZYLParameterInfo info{};
    uint32_t infoSize = sizeof info;
    EXPECT_EQ(get(unit.self, kZYLPropertyParameterInfo, kZYLScopeGlobal, 57, &info, &infoSize),
              kZYLErrInvalidParameter);
    EXPECT_EQ(unit.setParameter(57, 0.5f), kZYLErrInvalidParameter);
}

TEST(ZYLComponent, AcceptsTheThreeLayoutsUnderThisInterface)
{
    struct Case
    {
        uint32_t in, out;
        bool accepted;
    };
    const Case cases[] = { { 1, 1, true }, { 1, 2, true }, { 2, 2, true }, { 2, 1, false }, { 6, 6, false } };
    for (const auto& c : cases)
    {
        Unit unit;
        // Setting the channel counts succeeds even for layouts that are not accepted, as each
        // scope is set on its own; the refusal comes from initialize(), which sees the pair.
        ASSERT_EQ(unit.setChannels(c.in, c.out), kZYLNoErr);
        EXPECT_EQ(unit.initialize() == kZYLNoErr, c.accepted) << c.in << " -> " << c.out;
    }
}

TEST(ZYLComponent, RenderRefusesUninitialisedUseLongSlicesAndMismatchedBuffers)
{
    Unit unit;
    // The buffers hold 2048 frames, more than any slice tried below, so the refusal of 513 frames
    // comes from the limit and not from short buffers.
    auto in = signal(2, 2048), out = signal(2, 2048);
    EXPECT_EQ(unit.render(64, in, out), kZYLErrUninitialized);

    ASSERT_EQ(unit.setU32(kZYLPropertyMaximumFramesPerSlice, kZYLScopeGlobal, 512), kZYLNoErr);
    ASSERT_EQ(unit.initialize(), kZYLNoErr);
    // The limit is fixed while the unit is initialised, so 512 still applies to the renders that
    // follow.
    EXPECT_EQ(unit.setU32(kZYLPropertyMaximumFramesPerSlice, kZYLScopeGlobal, 1024), kZYLErrInitialized);
    EXPECT_EQ(unit.render(513, in, out), kZYLErrTooManyFrames);
    EXPECT_EQ(unit.render(512, in, out), kZYLNoErr);
    EXPECT_EQ(unit.render(0, in, out), kZYLNoErr);

    // One input buffer where the unit, left in its default layout, has just rendered with two.
    auto mono = signal(1, 512);
    EXPECT_EQ(unit.render(64, mono, out), kZYLErrInvalidBuffers);
}

// Bypassed from the start, the unit gives its input delayed by the latency it reports (in seconds at
// the default 44.1 kHz), bit for bit; unbypassed half way through, it colours the signal.
TEST(ZYLComponent, BypassedUnitGivesTheInputDelayedByItsReportedLatency)
{
    struct Case
    {
        uint32_t in, out;
    };
    const Case cases[] = { { 1, 1 }, { 2, 2 }, { 1, 2 } };
    for (const auto& c : cases)
    {
        Unit unit;
        ASSERT_EQ(unit.setChannels(c.in, c.out), kZYLNoErr);
        ASSERT_EQ(unit.initialize(), kZYLNoErr);
        double seconds = -1.0;
        uint32_t size = sizeof seconds;
        ASSERT_EQ(unit.method<ZYLGetPropertyProc>(kZYLSelectGetProperty)(unit.self, kZYLPropertyLatency,
                                                                          kZYLScopeGlobal, 0, &seconds, &size),
                  kZYLNoErr);
        // Four samples are about 0.0000907 seconds. Rounding matters because the product may land
        // just under 4, which a plain cast would turn into 3.
        const auto latency = static_cast<uint32_t>(std::lround(seconds * 44100.0));
        EXPECT_EQ(latency, 4u);
        auto in = signal(c.in, 2048);
        bool coloured = false;
        for (uint32_t offset = 0; offset < 2048; offset += 256)
        {
            // Eight blocks of 256 frames: bypass is on for the first four and switched off at
            // frame 1024 while the unit stays initialised.
            if (offset == 0 || offset == 1024)
            {
                ASSERT_EQ(unit.setU32(kZYLPropertyBypassEffect, kZYLScopeGlobal, offset == 0 ? 1u : 0u), kZYLNoErr);
            }
            // The output starts at 9, far outside the signal's range of roughly plus or minus 0.5,
            // so a sample that render() leaves unwritten cannot pass as correct.
            std::vector<std::vector<float>> inBlock, outBlock(c.out, std::vector<float>(256, 9.0f));
            for (auto& ch : in)
                inBlock.emplace_back(ch.begin() + offset, ch.begin() + offset + 256);
            ASSERT_EQ(unit.render(256, inBlock, outBlock), kZYLNoErr);
            // One input channel feeds both outputs.
            for (uint32_t ch = 0; ch < c.out; ++ch)
                for (uint32_t i = 0; i < 256; ++i)
                {
                    const uint32_t frame = offset + i;
                    // The first four frames are silence. Frame 256, the first of the second block,
                    // expects input frame 252, so the delay must carry samples from one call to
                    // the next.
                    const float want = frame < latency ? 0.0f : in[c.in == 1 ? 0 : ch][frame - latency];
                    // While bypassed every sample must match exactly; afterwards a single
                    // differing sample is enough to show that processing has resumed.
                    if (offset < 1024)
                        ASSERT_EQ(outBlock[ch][i], want)
                            << c.in << " -> " << c.out << ", channel " << ch << ", frame " << frame;
                    else
                        coloured = coloured || outBlock[ch][i] != want;
                }
        }
        EXPECT_TRUE(coloured) << c.in << " -> " << c.out;
    }
}

TEST(ZYLComponent, ClassInfoRestoresParametersIntoAFreshInstance)
{
    std::vector<char> saved;
    float expected = 0.0f;
    {
        // This scope closes the first unit before the fresh one is opened, so only the saved bytes
        // link the two.
        Unit unit;
        ASSERT_EQ(unit.setParameter(1, 0.25f), kZYLNoErr);
        // Read back instead of assuming 0.25, so the comparison is with the value the unit itself
        // reports.
        expected = unit.parameter(1);
        saved = unit.classInfo();
        ASSERT_FALSE(saved.empty());
        const std::string text(saved.begin(), saved.end());
        EXPECT_NE(text.find("jucePluginState"), std::string::npos);
    }
    Unit fresh;
    const float before = fresh.parameter(1);
    // Bytes that are no valid state must be refused without touching the parameter. This runs
    // before the real restore, so before still holds the fresh unit's starting value.
    EXPECT_EQ(fresh.setClassInfo({ 'n', 'o', 't' }), kZYLErrInvalidState);
    EXPECT_EQ(fresh.parameter(1), before);
    ASSERT_EQ(fresh.setClassInfo(saved), kZYLNoErr);
    EXPECT_EQ(fresh.parameter(1), expected);
}

// Drives one unit through the single entry function. Open puts the instance into storage, the
// calls after it find it there, and close sets storage back to null.
TEST(ZYLComponent, EntryDispatchesSelectorsToTheSameInstance)
{
    auto entry = library().symbol<ZYLEntryProc>("ZYL07173Entry");
    ASSERT_NE(entry, nullptr);
    void* storage = nullptr;
    ZYLComponentParameters p{};
    p.what = kZYLSelectOpen;
    ASSERT_EQ(entry(&p, &storage), kZYLNoErr);
    ASSERT_NE(storage, nullptr);

    // Cleared before each call so that no argument of the previous selector is left behind.
    p = {};
    p.what = kZYLSelectInitialize;
    EXPECT_EQ(entry(&p, &storage), kZYLNoErr);

    double latency = -1.0;
    uint32_t size = sizeof latency;
    p = {};
    p.what = kZYLSelectGetProperty;
    // The slots follow the argument order of the GetProperty method after the instance: property
    // in 0, data in 3, size in 4. Slots 1 and 2, scope and element, keep the zero from the reset.
    p.params[0] = kZYLPropertyLatency;
    p.params[3] = reinterpret_cast<intptr_t>(&latency);
    p.params[4] = reinterpret_cast<intptr_t>(&size);
    EXPECT_EQ(entry(&p, &storage), kZYLNoErr);
    EXPECT_DOUBLE_EQ(latency, 4.0 / 44100.0);

    p = {};
    // An unknown selector must give an error and leave the instance in place, as the close below
    // still needs it.
    p.what = 99;
    EXPECT_EQ(entry(&p, &storage), kZYLErrUnknownSelector);

    p = {};
    p.what = kZYLSelectClose;
    EXPECT_EQ(entry(&p, &storage), kZYLNoErr);
    EXPECT_EQ(storage, nullptr);
}
