// Attributes that build a function for a wider instruction set as well as the baseline; the loader
// picks the variant the processor runs. A ThreadSanitizer build takes the plain path: the loader runs
// the clones' resolver before the sanitizer's runtime is ready, which ends the process at load.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QUANDREL_CLONES_AVX
#define QUANDREL_CLONES_AVX2
#else
#define QUANDREL_CLONES_AVX __attribute__((target_clones("avx", "default")))
#define QUANDREL_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#endif
