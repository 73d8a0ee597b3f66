// Exported control entry points of the vector library: alignment and lane queries, denormal mode, and
// the choice of the kernel set.
#pragma once

#include <cstdint>

/** Alignment in bytes of the active kernel set (16, 32 or 64). */
unsigned vZYL_alignment();

/** True when p has no bits set below the active alignment. */
bool vZYL_isAligned(const void* p);

/** Elements per vector of the active set, but never less than 16 floats or 8 doubles. */
unsigned vZYL_getNumParallel(const float*);
unsigned vZYL_getNumParallel(const double*);

/** Sets (on) or clears (off) denormals-are-zero and flush-to-zero on the calling thread. */
void vZYL_setDAZFTZ(bool on);

/** Checks that a kernel set is installed; throws std::runtime_error "vZYL: CPU does not support SSE3"
    on a processor without SSE4.1. Call it where an error can be reported (the processor's
    constructor); the choice itself happens at load and never throws. */
void vZYL_vInit();

/** Replaces the active kernel set by the one for the given level and FMA flag (the best built set at
    or below it); a level below 5 leaves none. Returns false and changes nothing when the processor
    does not reach the level. Only while no other thread uses the library. */
bool vZYL_vSSETestInit(int level, bool fma);

/** Re-creates the set the load-time choice makes. */
void vZYL_wrapperReset();

/** Name of the active kernel set ("ZYLSSE41", ...), or "none". */
const char* vZYL_kernelSetName();
