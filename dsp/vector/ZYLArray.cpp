// Prefaulting of large set-up buffers: one madvise request instead of a fault per page.
#include "dsp/vector/ZYLArray.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace
{
// Pages below this count are left to fault in one by one: the request would save nothing.
constexpr std::size_t fewestPages = 4;
} // namespace

void zylPrefault(void* data, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const std::size_t page = []
    {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? std::size_t(size) : std::size_t(4096);
    }();
    if (data == nullptr || bytes < fewestPages * page)
        return;
    // Only pages wholly inside the range: the partial pages at either end may belong to other
    // allocations, and are resident already or fault in when the caller writes them.
    const std::uintptr_t begin = (std::uintptr_t(data) + page - 1) & ~std::uintptr_t(page - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + bytes) & ~std::uintptr_t(page - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}
