// Instruction-set level of the processor (0 to 9) from CPUID and the register state the operating
// system has enabled (XGETBV), with the FMA and AVX-512F flags that pick the kernel set.
#pragma once

#include <cstdint>

/** Source of CPUID and XGETBV results. The processor's own answers come from hardwareCpuid(); tests
    inject recorded values to drive the level table. */
struct ZYLCpuidSource
{
    struct Regs
    {
        std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    };

    virtual ~ZYLCpuidSource() = default;
    /** CPUID with the given leaf and sub-leaf. */
    virtual Regs cpuid(std::uint32_t leaf, std::uint32_t subleaf) const = 0;
    /** XGETBV of the given extended control register. Only called when CPUID reports OSXSAVE. */
    virtual std::uint64_t xgetbv(std::uint32_t index) const = 0;
};

/** What the level detection finds: the level and the flags read on the way. */
struct ZYLCpuFeatures
{
    int level = 0;
    bool fma = false;
};

class ZYLCPUDetect
{
  public:
    /** The instruction-set level of this processor, computed on the first call and cached. */
    static int instrset_detect();

    /** True when the level is 7 or more and the processor has FMA3 (CPUID leaf 1 ECX bit 12). */
    static bool hasFMA();

    /** Level and FMA flag from any CPUID source, without caching. Level 9 needs the AVX-512F feature
        bit, the opmask and upper-ZMM components in the extended state, and the operating system's
        enabling of the opmask and ZMM state in XCR0. */
    static ZYLCpuFeatures detect(const ZYLCpuidSource& source);

    /** The processor's own CPUID and XGETBV. */
    static const ZYLCpuidSource& hardwareCpuid();
};
