// Scope guard that switches denormals-are-zero and flush-to-zero on for the calling thread and puts the
// control register back afterwards, writing it only when it had to change it.
#pragma once

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <cstdint>

/** Holds DAZ (0x40) and FTZ (0x8000) set in MXCSR for its lifetime. Construct on the thread that
    processes; the register belongs to that thread. */
class vZYL_dazftzSentry
{
  public:
    vZYL_dazftzSentry() noexcept : found(wrapper->getCSR()), written(found | 0x8040u)
    {
        if (written != found)
            wrapper->setCSR(written);
    }

    ~vZYL_dazftzSentry()
    {
        if (written != found)
            wrapper->setCSR(found);
    }

    vZYL_dazftzSentry(const vZYL_dazftzSentry&) = delete;
    vZYL_dazftzSentry& operator=(const vZYL_dazftzSentry&) = delete;

  private:
    std::uint32_t found;
    std::uint32_t written;
};
