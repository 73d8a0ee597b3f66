// A scope that lowers this process's address-space limit to a little above what it already uses, so
// that a large allocation fails, for tests of what happens when memory runs out.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <string>

/** Lowers the limit on construction (when the system allows) and restores it on destruction. */
class AddressSpaceLimit
{
  public:
    explicit AddressSpaceLimit(size_t headroomBytes)
    {
        getrlimit(RLIMIT_AS, &mSaved);
        std::ifstream status("/proc/self/status");
        std::string key;
        size_t kb = 0;
        while (status >> key)
            if (key == "VmSize:")
            {
                status >> kb;
                break;
            }
        rlimit lowered = mSaved;
        lowered.rlim_cur = kb * 1024 + headroomBytes;
        mActive = kb > 0 && setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &mSaved); }
    bool active() const { return mActive; }

  private:
    rlimit mSaved{};
    bool mActive = false;
};
