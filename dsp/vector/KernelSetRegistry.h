// The five kernel sets by name, which of them are built into this library, which this processor can
// run, and the rule that picks one from the instruction-set level and the FMA flag.
#pragma once

#include <optional>
#include <vector>

class ZYLSIMD;

namespace quandrel::simd
{

enum class KernelSetId
{
    SSE41,
    AVX,
    AVXFMA,
    AVX2FMA,
    AVX512F
};

struct KernelSetInfo
{
    KernelSetId id;
    const char* name;
    /** Creates the set on the heap; null when the set is not built into this library. */
    ZYLSIMD* (*create)();
};

/** Name and factory of a set. */
const KernelSetInfo& kernelSetInfo(KernelSetId id);

/** The set for an instruction-set level and FMA flag: level 9 with FMA AVX-512F; level 8 or 9 AVX2+FMA
    with FMA, AVX without; level 7 AVX+FMA with FMA, AVX without; level 5 or 6 SSE4.1; nothing below. */
std::optional<KernelSetId> chooseKernelSet(int level, bool fma);

/** The chosen set, or the best built set below it when the chosen one is not built. */
std::optional<KernelSetId> chooseBuiltKernelSet(int level, bool fma);

/** Throws std::runtime_error "vZYL: CPU does not support SSE3" when no set serves the level. */
void requireKernelSetFor(int level);

/** True when this processor (and its operating system) can run the set. */
bool kernelSetRunsHere(KernelSetId id);

/** Every built set this processor can run, SSE4.1 first. */
std::vector<KernelSetId> runnableKernelSets();

} // namespace quandrel::simd
