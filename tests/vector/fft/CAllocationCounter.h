// Counts calls of the C allocation functions (malloc and its family) on the calling thread, for tests
// that check code meant for the audio thread. FFTW and aligned arrays allocate through these, not
// through operator new. The counting definitions live in CAllocationCounter.cpp.
#pragma once

/** This thread's count of C allocation calls. */
inline long& cAllocationCount()
{
    static thread_local long count = 0;
    return count;
}

/** True when the counting definitions are the ones in use in this binary. */
bool cAllocationCountingActive();
