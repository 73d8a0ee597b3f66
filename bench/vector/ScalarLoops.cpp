// The reference loops without vectorisation: g++ vectorises plain loops at -O2 and -O3, so this file
// switches the vectoriser off for itself.
#pragma GCC optimize("no-tree-vectorize", "no-tree-slp-vectorize")

#include "bench/vector/ReferenceLoops.h"

namespace scalar_loops
{
#include "bench/vector/ReferenceLoops.inc"
}
