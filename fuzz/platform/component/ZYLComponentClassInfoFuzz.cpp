// The component layer's class-info state, set the way a host sets it: through the factory's instance and its
// set-property call, with a small stack. A refused dictionary changes nothing; after any dictionary every
// parameter is finite and inside 0..1, and the dictionary the instance then gives is accepted by another
// instance and restores the same values there.
#include "platform/component/ZYLComponentAPI.h"
#include "support/FuzzSupport.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

extern "C" ZYLComponentPlugInInterface* ZYL07173Factory(const ZYLComponentDescription* description);

namespace
{
constexpr std::uint32_t parameterCount = 57;

/** One opened unit, reached through the factory and its method look-up. */
class Unit
{
  public:
    Unit() : mSelf(ZYL07173Factory(nullptr))
    {
        FUZZ_CHECK(mSelf != nullptr);
        mSelf->Open(mSelf, nullptr);
    }
    ~Unit() { mSelf->Close(mSelf); }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    ZYLStatus setClassInfo(const void* data, std::uint32_t size)
    {
        return method<ZYLSetPropertyProc>(kZYLSelectSetProperty)(mSelf, kZYLPropertyClassInfo, kZYLScopeGlobal, 0,
                                                                  data, size);
    }

    std::vector<char> classInfo()
    {
        std::uint32_t size = 0;
        auto get = method<ZYLGetPropertyProc>(kZYLSelectGetProperty);
        FUZZ_CHECK(get(mSelf, kZYLPropertyClassInfo, kZYLScopeGlobal, 0, nullptr, &size) == kZYLNoErr);
        std::vector<char> bytes(size);
        FUZZ_CHECK(get(mSelf, kZYLPropertyClassInfo, kZYLScopeGlobal, 0, bytes.data(), &size) == kZYLNoErr);
        return bytes;
    }

    std::array<float, parameterCount> values()
    {
        std::array<float, parameterCount> out{};
        auto get = method<ZYLGetParameterProc>(kZYLSelectGetParameter);
        for (std::uint32_t id = 0; id < parameterCount; ++id)
            FUZZ_CHECK(get(mSelf, id, kZYLScopeGlobal, 0, &out[id]) == kZYLNoErr);
        return out;
    }

    void setValue(std::uint32_t id, float value)
    {
        method<ZYLSetParameterProc>(kZYLSelectSetParameter)(mSelf, id, kZYLScopeGlobal, 0, value, 0);
    }

  private:
    template <typename Proc>
    Proc method(std::int16_t selector) const
    {
        return reinterpret_cast<Proc>(mSelf->Lookup(selector));
    }

    ZYLComponentPlugInInterface* mSelf;
};

bool sameBits(const std::array<float, parameterCount>& a, const std::array<float, parameterCount>& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

void readClassInfo(const std::uint8_t* data, std::uint32_t size)
{
    // Two units for the whole run, never closed: making one reads the factory presets, which would
    // cost more than the dictionary itself. Each input starts from the same dictionary, with values away from the
    // defaults, so that a refused dictionary that reset them would show.
    static Unit& unit = *new Unit;
    static Unit& fresh = *new Unit;
    static const std::vector<char> start = [] {
        for (std::uint32_t id = 0; id < parameterCount; ++id)
            unit.setValue(id, float(id % 5) / 5.0f + 0.1f);
        return unit.classInfo();
    }();
    FUZZ_CHECK(unit.setClassInfo(start.data(), std::uint32_t(start.size())) == kZYLNoErr);
    const auto before = unit.values();

    const auto status = unit.setClassInfo(data, size);
    const auto after = unit.values();
    if (status != kZYLNoErr)
        FUZZ_CHECK(sameBits(after, before));
    for (const float value : after)
        FUZZ_CHECK(std::isfinite(value) && value >= 0.0f && value <= 1.0f);

    const auto saved = unit.classInfo();
    FUZZ_CHECK(fresh.setClassInfo(saved.data(), std::uint32_t(saved.size())) == kZYLNoErr);
    FUZZ_CHECK(sameBits(fresh.values(), after));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > std::size_t(std::numeric_limits<std::uint32_t>::max()))
        return 0;
    readClassInfo(data, std::uint32_t(size));
    return 0;
}
