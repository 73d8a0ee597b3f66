// Level table of the processor detection driven by recorded CPUID and XGETBV values.
#include "platform/cpu/ZYLCPUDetect.h"
#include "dsp/vector/KernelSetRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
/** A processor described by its CPUID leaves and XCR0. Starts as one with everything up to AVX-512F
    and FMA, enabled by the operating system; rows then take single bits away. */
struct FakeCpu final : ZYLCpuidSource
{
    std::uint32_t maxLeaf = 0xD;
    // Bits 0, 9, 12 and 19 are SSE3, SSSE3, FMA and SSE4.1. The constant 0x900000 sets bits 20 and
    // 23, the latter being POPCNT; 27 is OSXSAVE and 28 AVX.
    std::uint32_t l1ecx =
        (1u << 0) | (1u << 9) | (1u << 12) | (1u << 19) | 0x900000 | (1u << 27) | (1u << 28);
    std::uint32_t l1edx = 0x3808001 | (1u << 26);
    // Bit 5 is AVX2 and bit 16 AVX-512F, so a row that sets this to 0 takes away both.
    std::uint32_t l7ebx = (1u << 5) | (1u << 16);
    std::uint32_t lDeax = 0xE7;
    // Bits 1 and 2 stand for the XMM and YMM state, 5 for the opmask registers, 6 and 7 for the
    // ZMM state. The value 0x7 thus keeps YMM but drops everything AVX-512 needs.
    std::uint64_t xcr0 = 0xE7;
    // Mutable because xgetbv() is const and still has to count its calls.
    mutable int xgetbvCalls = 0;

    // The subleaf is ignored: one recorded value per leaf is enough for the rows.
    Regs cpuid(std::uint32_t leaf, std::uint32_t) const override
    {
        Regs r;
        if (leaf == 0)
            r.eax = maxLeaf;
        else if (leaf == 1)
        {
            r.ecx = l1ecx;
            r.edx = l1edx;
        }
        else if (leaf == 7)
            r.ebx = l7ebx;
        else if (leaf == 0xD)
            r.eax = lDeax;
        return r;
    }

    std::uint64_t xgetbv(std::uint32_t) const override
    {
        ++xgetbvCalls;
        return xcr0;
    }
};

struct Row
{
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(FakeCpu&);
    int level;
    bool fma;
    const char* set; // the set the choice table gives, or "" for none
};

// Levels form a ladder that ends at the first missing step, even if higher bits are still set:
// without SSE3 the result is 2 although SSE4.1 is reported. FMA is separate. Losing it keeps level
// 9 but moves the choice down to ZYLAVX, and it counts as absent when the YMM state is not usable,
// even with its bit set.
const Row rows[] = {
    {"everything", [](FakeCpu&) {}, 9, true, "ZYLAVX512F"},
    {"no FMA", [](FakeCpu& c) { c.l1ecx &= ~(1u << 12); }, 9, false, "ZYLAVX"},
    {"no AVX-512F feature bit", [](FakeCpu& c) { c.l7ebx &= ~(1u << 16); }, 8, true, "ZYLAVX2FMA"},
    {"ZMM state not enabled by the OS", [](FakeCpu& c) { c.xcr0 = 0x7; }, 8, true, "ZYLAVX2FMA"},
    {"opmask not enabled by the OS", [](FakeCpu& c) { c.xcr0 &= ~0x20ull; }, 8, true, "ZYLAVX2FMA"},
    {"no ZMM in the extended state", [](FakeCpu& c) { c.lDeax = 0x7; }, 8, true, "ZYLAVX2FMA"},
    {"no AVX2", [](FakeCpu& c) { c.l7ebx = 0; }, 7, true, "ZYLAVXFMA"},
    {"no AVX2, no FMA",
     [](FakeCpu& c)
     {
         c.l7ebx = 0;
         c.l1ecx &= ~(1u << 12);
     },
     7, false, "ZYLAVX"},
    {"YMM state not enabled by the OS", [](FakeCpu& c) { c.xcr0 = 0x3; }, 6, false, "ZYLSSE41"},
    {"no OSXSAVE", [](FakeCpu& c) { c.l1ecx &= ~(1u << 27); }, 6, false, "ZYLSSE41"},
    {"no AVX", [](FakeCpu& c) { c.l1ecx &= ~(1u << 28); }, 6, false, "ZYLSSE41"},
    {"no POPCNT", [](FakeCpu& c) { c.l1ecx &= ~(1u << 23); }, 5, false, "ZYLSSE41"},
    {"no SSE4.1", [](FakeCpu& c) { c.l1ecx &= ~(1u << 19); }, 4, false, ""},
    {"no SSSE3", [](FakeCpu& c) { c.l1ecx &= ~(1u << 9); }, 3, false, ""},
    {"no SSE3", [](FakeCpu& c) { c.l1ecx &= ~1u; }, 2, false, ""},
    {"no SSE2", [](FakeCpu& c) { c.l1edx &= ~(1u << 26); }, 1, false, ""},
    {"no CMOV", [](FakeCpu& c) { c.l1edx &= ~(1u << 15); }, 0, false, ""},
    {"no leaf above 0", [](FakeCpu& c) { c.maxLeaf = 0; }, 0, false, ""},
};
} // namespace

TEST(ZYLCPUDetectTest, LevelTableFromRecordedCpuid)
{
    for (const auto& r : rows)
    {
        // A fresh processor for each row, so the changes do not add up.
        FakeCpu cpu;
        r.change(cpu);
        const auto f = ZYLCPUDetect::detect(cpu);
        EXPECT_EQ(f.level, r.level) << r.what;
        EXPECT_EQ(f.fma, r.fma) << r.what;
        const auto id = quandrel::simd::chooseKernelSet(f.level, f.fma);
        // The choice can be empty, so it is tested before the name is looked up.
        EXPECT_EQ(std::string(id ? quandrel::simd::kernelSetInfo(*id).name : ""), r.set) << r.what;
    }
}

TEST(ZYLCPUDetectTest, XgetbvOnlyAfterOsxsave)
{
    FakeCpu cpu;
    // Without OSXSAVE the real XGETBV instruction raises an invalid-opcode fault, so the detection
    // must check this bit before it asks for XCR0.
    cpu.l1ecx &= ~(1u << 27);
    ZYLCPUDetect::detect(cpu);
    EXPECT_EQ(cpu.xgetbvCalls, 0);
}

TEST(ZYLCPUDetectTest, ThisProcessorReachesSSE41AndIsCached)
{
    const int level = ZYLCPUDetect::instrset_detect();
    // Makes a demand on the machine that runs the test: level 5 is the lowest in the table above
    // that still gets a kernel set.
    EXPECT_GE(level, 5);
    EXPECT_EQ(ZYLCPUDetect::instrset_detect(), level);
    // Runs the detection again on the real processor, so the value from instrset_detect() is
    // checked against a direct result.
    EXPECT_EQ(ZYLCPUDetect::detect(ZYLCPUDetect::hardwareCpuid()).level, level);
}
