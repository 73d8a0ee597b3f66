// The holder of the active kernel set, `wrapper`, filled once at load from the processor's
// instruction-set level and read by every thread without a lock.
#pragma once

#include "dsp/vector/ZYLSIMD.h"

/** Owns one kernel set. Processing code calls kernels as wrapper->vAdd(a, b, out, n). The holder is
    filled by the library's load-time initialiser; a use before that (from another library's static
    initialiser) installs the set then. On a processor without SSE4.1 it stays empty: vZYL_vInit()
    reports that as an exception, and no kernel may be called. It has no destructor: the set it holds
    stays for the life of the process, since a host's audio thread may still call kernels while the
    exit handlers run. */
class ZYLSIMDWrapper
{
  public:
    constexpr ZYLSIMDWrapper() = default;
    ZYLSIMDWrapper(const ZYLSIMDWrapper&) = delete;
    ZYLSIMDWrapper& operator=(const ZYLSIMDWrapper&) = delete;

    const ZYLSIMD* operator->() const noexcept { return simd != nullptr ? simd : installAtFirstUse(); }
    const ZYLSIMD& operator*() const noexcept { return *operator->(); }

    /** The held set, null when none is installed. */
    const ZYLSIMD* get() const noexcept { return simd; }

    /** Deletes the held set and holds s (may be null). Only while no other thread uses the library. */
    void reset(ZYLSIMD* s) noexcept;

  private:
    static const ZYLSIMD* installAtFirstUse() noexcept;

    ZYLSIMD* simd = nullptr;
};

/** The library's one holder, ready before any load-time code runs. */
extern ZYLSIMDWrapper wrapper;
