// Level detection over CPUID and XGETBV: each level needs every level below it plus its own features.
#include "platform/cpu/ZYLCPUDetect.h"

#include <cpuid.h>

namespace
{
// Bits of CPUID leaf 1.
constexpr std::uint32_t kLevel1Edx = 0x3808001; // x87, CMOV, MMX, FXSAVE, SSE
constexpr std::uint32_t kSse2Edx = 1u << 26;
constexpr std::uint32_t kSse3Ecx = 1u << 0;
constexpr std::uint32_t kSsse3Ecx = 1u << 9;
constexpr std::uint32_t kSse41Ecx = 1u << 19;
constexpr std::uint32_t kSse42PopcntEcx = 0x900000;
constexpr std::uint32_t kFmaEcx = 1u << 12;
constexpr std::uint32_t kOsxsaveEcx = 1u << 27;
constexpr std::uint32_t kAvxEcx = 1u << 28;
// Leaf 7 sub-leaf 0 EBX.
constexpr std::uint32_t kAvx2Ebx = 1u << 5;
constexpr std::uint32_t kAvx512fEbx = 1u << 16;
// XCR0: XMM and YMM state; opmask, upper halves of ZMM0-15 and ZMM16-31.
constexpr std::uint64_t kXcr0Ymm = 0x6;
constexpr std::uint64_t kXcr0Zmm = 0xE0;
// Leaf 0xD sub-leaf 0 EAX: the processor's extended state covers opmask and upper ZMM.
constexpr std::uint32_t kXsaveZmmEax = 0x60;

struct HardwareCpuid final : ZYLCpuidSource
{
    Regs cpuid(std::uint32_t leaf, std::uint32_t subleaf) const override
    {
        Regs r;
        __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }

    std::uint64_t xgetbv(std::uint32_t index) const override
    {
        std::uint32_t lo = 0, hi = 0;
        // xgetbv without requiring -mxsave for this file; only called once OSXSAVE is reported.
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
        return (std::uint64_t(hi) << 32) | lo;
    }
};

int levelOf(const ZYLCpuidSource& src, std::uint32_t& leaf1Ecx)
{
    leaf1Ecx = 0;
    if (src.cpuid(0, 0).eax == 0)
        return 0;
    const auto l1 = src.cpuid(1, 0);
    leaf1Ecx = l1.ecx;
    if ((l1.edx & kLevel1Edx) != kLevel1Edx)
        return 0;
    if (!(l1.edx & kSse2Edx))
        return 1;
    if (!(l1.ecx & kSse3Ecx))
        return 2;
    if (!(l1.ecx & kSsse3Ecx))
        return 3;
    if (!(l1.ecx & kSse41Ecx))
        return 4;
    if ((l1.ecx & kSse42PopcntEcx) != kSse42PopcntEcx)
        return 5;
    if (!(l1.ecx & kOsxsaveEcx))
        return 6;
    const auto xcr0 = src.xgetbv(0);
    if ((xcr0 & kXcr0Ymm) != kXcr0Ymm)
        return 6;
    if (!(l1.ecx & kAvxEcx))
        return 6;
    if (!(src.cpuid(7, 0).ebx & kAvx2Ebx))
        return 7;
    // AVX-512F is usable only when the processor has it and the operating system saves its state.
    const bool zmmState = (src.cpuid(0xD, 0).eax & kXsaveZmmEax) == kXsaveZmmEax;
    const bool avx512f = (src.cpuid(7, 0).ebx & kAvx512fEbx) != 0;
    const bool osZmm = (xcr0 & kXcr0Zmm) == kXcr0Zmm;
    if (!(zmmState && avx512f && osZmm))
        return 8;
    return 9;
}
} // namespace

ZYLCpuFeatures ZYLCPUDetect::detect(const ZYLCpuidSource& source)
{
    ZYLCpuFeatures f;
    std::uint32_t ecx = 0;
    f.level = levelOf(source, ecx);
    f.fma = f.level >= 7 && (ecx & kFmaEcx) != 0;
    return f;
}

const ZYLCpuidSource& ZYLCPUDetect::hardwareCpuid()
{
    static const HardwareCpuid hardware;
    return hardware;
}

int ZYLCPUDetect::instrset_detect()
{
    static const int iset = detect(hardwareCpuid()).level;
    return iset;
}

bool ZYLCPUDetect::hasFMA()
{
    static const bool fma = detect(hardwareCpuid()).fma;
    return fma;
}
