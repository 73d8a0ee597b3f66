// The holder, the load-time choice of the kernel set and the control entry points.
#include "dsp/vector/ZYLSIMDWrapper.h"

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/vZYLControl.h"
#include "platform/cpu/ZYLCPUDetect.h"

#include <type_traits>

using namespace quandrel::simd;

constinit ZYLSIMDWrapper wrapper;
static_assert(std::is_trivially_destructible_v<ZYLSIMDWrapper>, "the holder must outlive the exit handlers");

namespace
{
const char* activeName = "none";

ZYLSIMD* createFor(int level, bool fma) noexcept
{
    const auto id = chooseBuiltKernelSet(level, fma);
    ZYLSIMD* set = id ? kernelSetInfo(*id).create() : nullptr;
    activeName = set != nullptr ? kernelSetInfo(*id).name : "none";
    return set;
}

ZYLSIMD* createForThisProcessor() noexcept
{
    return createFor(ZYLCPUDetect::instrset_detect(), ZYLCPUDetect::hasFMA());
}

// The load-time initialiser. It never throws: on a processor without SSE4.1 the holder stays empty
// and vZYL_vInit() reports it where the host can see an error.
struct LoadTimeChoice
{
    LoadTimeChoice() noexcept
    {
        if (wrapper.get() == nullptr)
            wrapper.reset(createForThisProcessor());
    }
} loadTimeChoice;
} // namespace

ZYLSIMD::ZYLSIMD() noexcept = default;
ZYLSIMD::~ZYLSIMD() = default;

void ZYLSIMDWrapper::reset(ZYLSIMD* s) noexcept
{
    delete simd;
    simd = s;
}

const ZYLSIMD* ZYLSIMDWrapper::installAtFirstUse() noexcept
{
    if (wrapper.simd == nullptr)
        wrapper.simd = createForThisProcessor();
    return wrapper.simd;
}

unsigned vZYL_alignment()
{
    // Without a kernel set (a processor below SSE4.1) arrays still get the largest alignment any set
    // uses, so a static array elsewhere cannot bring the host down before vZYL_vInit() reports it.
    const ZYLSIMD* set = wrapper.operator->();
    return set != nullptr ? set->getAlignment() : 64;
}

bool vZYL_isAligned(const void* p)
{
    return (static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)) & (vZYL_alignment() - 1)) == 0;
}

unsigned vZYL_getNumParallel(const float* p)
{
    const unsigned k = wrapper->getNumParallel(p);
    return k < 16 ? 16 : k;
}

unsigned vZYL_getNumParallel(const double* p)
{
    const unsigned k = wrapper->getNumParallel(p);
    return k < 8 ? 8 : k;
}

void vZYL_setDAZFTZ(bool on)
{
    wrapper->setDAZFTZ(on);
}

void vZYL_vInit()
{
    requireKernelSetFor(ZYLCPUDetect::instrset_detect());
    if (wrapper.get() == nullptr)
        wrapper.reset(createForThisProcessor());
}

bool vZYL_vSSETestInit(int level, bool fma)
{
    // A set the processor cannot run would stop the program at its first instruction.
    if (ZYLCPUDetect::instrset_detect() < level || (fma && !ZYLCPUDetect::hasFMA()))
        return false;
    wrapper.reset(nullptr);
    wrapper.reset(createFor(level, fma));
    return true;
}

void vZYL_wrapperReset()
{
    vZYL_vSSETestInit(ZYLCPUDetect::instrset_detect(), ZYLCPUDetect::hasFMA());
}

const char* vZYL_kernelSetName()
{
    return wrapper.get() != nullptr ? activeName : "none";
}
