// Kernel set table and choice rule. Adding a set: build its folder (layer + one source instantiating
// KernelSet over it) and put its factory into the table below.
#include "dsp/vector/KernelSetRegistry.h"

#include "dsp/vector/avx/ZYLAVX.h"
#include "dsp/vector/avx2fma/ZYLAVX2FMA.h"
#include "dsp/vector/avx512f/ZYLAVX512F.h"
#include "dsp/vector/avxfma/ZYLAVXFMA.h"
#include "dsp/vector/sse41/ZYLSSE41.h"
#include "platform/cpu/ZYLCPUDetect.h"

#include <array>
#include <stdexcept>

namespace quandrel::simd
{
namespace
{
// kernelSetInfo() indexes this table by the id's numeric value, so the entries must stand in
// enumerator order. A null factory marks a set that cannot be created; chooseBuiltKernelSet() and
// runnableKernelSets() pass over it.
const std::array<KernelSetInfo, 5> kSets{{
    {KernelSetId::SSE41, "ZYLSSE41", &createZYLSSE41},
    {KernelSetId::AVX, "ZYLAVX", &createZYLAVX},
    {KernelSetId::AVXFMA, "ZYLAVXFMA", &createZYLAVXFMA},
    {KernelSetId::AVX2FMA, "ZYLAVX2FMA", &createZYLAVX2FMA},
    {KernelSetId::AVX512F, "ZYLAVX512F", &createZYLAVX512F},
}};
} // namespace

const KernelSetInfo& kernelSetInfo(KernelSetId id)
{
    return kSets[static_cast<std::size_t>(id)];
}

std::optional<KernelSetId> chooseKernelSet(int level, bool fma)
{
    if (level >= 9 && fma)
        return KernelSetId::AVX512F;
    // Level 9 without FMA also lands here and gets AVX, since the wider sets all require FMA.
    if (level >= 8)
        return fma ? KernelSetId::AVX2FMA : KernelSetId::AVX;
    if (level == 7)
        return fma ? KernelSetId::AVXFMA : KernelSetId::AVX;
    if (level >= 5)
        return KernelSetId::SSE41;
    return std::nullopt;
}

// Starts at the preferred set and steps down the table to the first one with a factory: level 8
// with FMA tries AVX2FMA, then AVXFMA, AVX and SSE41. Empty when the level is below 5 or no
// factory is left.
std::optional<KernelSetId> chooseBuiltKernelSet(int level, bool fma)
{
    auto id = chooseKernelSet(level, fma);
    if (!id)
        return id;
    // Each set runs wherever the sets below it in the table run.
    for (int i = static_cast<int>(*id); i >= 0; --i)
        if (kSets[static_cast<std::size_t>(i)].create != nullptr)
            return kSets[static_cast<std::size_t>(i)].id;
    return std::nullopt;
}

void requireKernelSetFor(int level)
{
    // FMA only decides which set is chosen, not whether there is one, so false gives the same
    // answer for any CPU.
    if (!chooseKernelSet(level, false))
        throw std::runtime_error("vZYL: CPU does not support SSE3");
}

bool kernelSetRunsHere(KernelSetId id)
{
    const int level = ZYLCPUDetect::instrset_detect();
    const bool fma = ZYLCPUDetect::hasFMA();
    // Tests each set's own minimum instead of the preferred choice, because one CPU can run
    // several: level 8 with FMA passes all but AVX512F.
    switch (id)
    {
    case KernelSetId::SSE41:
        return level >= 5;
    case KernelSetId::AVX:
        return level >= 7;
    case KernelSetId::AVXFMA:
        return level >= 7 && fma;
    case KernelSetId::AVX2FMA:
        return level >= 8 && fma;
    case KernelSetId::AVX512F:
        return level >= 9 && fma;
    }
    return false;
}

std::vector<KernelSetId> runnableKernelSets()
{
    std::vector<KernelSetId> ids;
    for (const auto& s : kSets)
        if (s.create != nullptr && kernelSetRunsHere(s.id))
            ids.push_back(s.id);
    return ids;
}

} // namespace quandrel::simd
