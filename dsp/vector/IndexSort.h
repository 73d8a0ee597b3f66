// The index sort behind every kernel set's vSortIndex. It is compiled once, with the library's baseline
// flags: the standard sort's code then belongs to no kernel set, and no set's instruction flags reach
// it through the linker's choice among copies.
#pragma once

namespace quandrel::simd
{
/** Orders index[0..n) (any permutation) by values[index[i]], ascending or descending, not stable. NaN
    keys go after every number in both directions: the comparison stays a strict weak order, so the sort
    is defined and stays within the n indices whatever the keys. */
void sortIndices(const float* values, int* index, unsigned n, bool ascending);
void sortIndices(const double* values, int* index, unsigned n, bool ascending);
} // namespace quandrel::simd
