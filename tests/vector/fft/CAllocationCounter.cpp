// Counting definitions of the C allocation functions (calls and bytes), forwarding to the C library's
// allocator. Weak, so that another counting definition in the test binary may take their place; a
// canary allocation tells the tests whether these are the ones in use. Visible outside the binary, so
// that the plug-in libraries the tests load call them too (tests/CMakeLists.txt exports them).
#include "vector/fft/CAllocationCounter.h"

#include <cstddef>
#include <cstdlib>

#if QUANDREL_C_ALLOCATION_COUNTING

// The C library's own entry points behind its replaceable allocation functions.
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);
    void __libc_free(void*);
}

extern "C"
{
    __attribute__((weak, visibility("default"))) void* malloc(size_t n)
    {
        ++cAllocationCount();
        cAllocatedBytes() += n;
        return __libc_malloc(n);
    }
    __attribute__((weak, visibility("default"))) void* calloc(size_t n, size_t size)
    {
        ++cAllocationCount();
        cAllocatedBytes() += (unsigned long long)n * size;
        return __libc_calloc(n, size);
    }
    __attribute__((weak, visibility("default"))) void* realloc(void* p, size_t n)
    {
        ++cAllocationCount();
        cAllocatedBytes() += n;
        return __libc_realloc(p, n);
    }
    __attribute__((weak, visibility("default"))) int posix_memalign(void** out, size_t alignment, size_t n)
    {
        ++cAllocationCount();
        cAllocatedBytes() += n;
        void* p = __libc_memalign(alignment, n);
        if (p == nullptr)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }
    __attribute__((weak, visibility("default"))) void* aligned_alloc(size_t alignment, size_t n)
    {
        ++cAllocationCount();
        cAllocatedBytes() += n;
        return __libc_memalign(alignment, n);
    }
    __attribute__((weak, visibility("default"))) void* memalign(size_t alignment, size_t n)
    {
        ++cAllocationCount();
        cAllocatedBytes() += n;
        return __libc_memalign(alignment, n);
    }
    __attribute__((weak, visibility("default"))) void free(void* p)
    {
        if (p != nullptr)
            ++cFreeCount();
        __libc_free(p);
    }
}

#endif

bool cAllocationCountingActive()
{
    const long before = cAllocationCount();
    void* volatile canary = std::malloc(16);
    std::free(canary);
    return cAllocationCount() == before + 1;
}
