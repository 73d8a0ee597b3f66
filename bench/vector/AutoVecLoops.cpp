// The reference loops as the compiler vectorises them with the project's flags.
#include "bench/vector/ReferenceLoops.h"

namespace autovec_loops
{
#include "bench/vector/ReferenceLoops.inc"
}
