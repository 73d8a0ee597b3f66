// Forced into the sanitizer build of the drawing tests: the JSON library's internal assertions (a const
// operator[] on a missing key, for one) stop the run even though the build defines NDEBUG.
#pragma once

#include <cstdlib>

#define JSON_ASSERT(condition) ((condition) ? void(0) : std::abort())
