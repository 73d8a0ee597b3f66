// Value types shared by the vector library's interfaces: interleaved and split complex values and a
// two-bound range.
#pragma once

/** One complex value stored interleaved: real part, then imaginary part. An array of them is the
    interleaved complex format (stride 2 in units of T). */
template <typename T> struct ZYLComplex
{
    T real;
    T imag;
};

/** A split complex vector: the real parts in one array, the imaginary parts in another. Passed as
    const it still lets kernels write the arrays it points to. */
template <typename T> struct ZYLSplitComplex
{
    T* realp;
    T* imagp;
};

/** Two bounds, first then second: a value range (lower, upper) or, over unsigned int, the half-open
    index range [first, second). Passed by value. */
template <typename T> struct ZYLRange
{
    T first;
    T second;
};
