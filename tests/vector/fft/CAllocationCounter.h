// Counts calls of the C allocation functions (malloc and its family) and of free on the calling
// thread, for tests that check code meant for the audio thread. FFTW and aligned arrays allocate
// through these, not through operator new. The counting definitions live in CAllocationCounter.cpp.
#pragma once

/** This thread's count of C allocation calls. */
inline long& cAllocationCount()
{
    static thread_local long count = 0;
    return count;
}

/** The bytes this thread asked the C allocation functions for, in all (what realloc asks for counts
    whole: a bound on what the calls took). */
inline unsigned long long& cAllocatedBytes()
{
    static thread_local unsigned long long bytes = 0;
    return bytes;
}

/** This thread's count of C frees of a block (free of a null pointer is not counted). */
inline long& cFreeCount()
{
    static thread_local long count = 0;
    return count;
}

/** True when the counting definitions are the ones in use in this binary. */
bool cAllocationCountingActive();

// A sanitizer owns malloc and free: replacing them with the C library's own would take memory past
// it, so sanitizer builds count nothing and the tests that need the count are skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUANDREL_C_ALLOCATION_COUNTING 0
#else
#define QUANDREL_C_ALLOCATION_COUNTING 1
#endif

/** In a test: skips it with a message in a sanitizer build, else fails it unless the counting
    definitions are in use. */
#define REQUIRE_C_ALLOCATION_COUNTING()                                                                  \
    do                                                                                                  \
    {                                                                                                   \
        if (!QUANDREL_C_ALLOCATION_COUNTING)                                                            \
            GTEST_SKIP() << "C allocations are not counted in a sanitizer build";                        \
        ASSERT_TRUE(cAllocationCountingActive());                                                       \
    } while (false)
