// Replaces the global allocation functions of the test binary with ones that count per thread.
#include "core/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Both variables are per thread, so work on other threads does not disturb a count. tCount is
// never reset; counters take differences from it, which lets them nest.
thread_local bool tCounting = false;
thread_local std::size_t tCount = 0;

void* allocate(std::size_t size)
{
    if (tCounting)
        ++tCount;
    // malloc(0) may return null, which would look like exhausted memory, so a zero size asks for
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (tCounting)
        ++tCount;
    const auto align = static_cast<std::size_t>(alignment);
    void* p = nullptr;
    // posix_memalign requires at least pointer alignment, so a request for 4 becomes 8 on a 64-bit
    // platform. Its memory is released with free, which is why the aligned and plain deletes can
    // share one body.
    if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // A nothrow form must report failure as null, so the exception stops here. The failed attempt
    // has already been counted.
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace quandrel::test
{

// The previous state is saved so that the end of an inner counter leaves counting on for an outer
// one, which also sees the inner one's allocations.
AllocationCounter::AllocationCounter() noexcept : mStart(tCount), mWasCounting(tCounting)
{
    tCounting = true;
}

AllocationCounter::~AllocationCounter()
{
    tCounting = mWasCounting;
}

std::size_t AllocationCounter::allocations() const noexcept
{
    return tCount - mStart;
}

bool AllocationCounter::isActive()
{
    AllocationCounter probe;
    // A compiler may remove a matching new and delete; the volatile pointer keeps the pair. The
    // expected count is exactly 1 because deletes are not counted.
    int* volatile canary = new int(1);
    delete canary;
    return probe.allocations() == 1;
}

} // namespace quandrel::test
