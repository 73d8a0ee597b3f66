// The loop scheme every array kernel follows: blocks of U vectors over the largest multiple of the
// block length, aligned loads and stores only when every array is aligned, then a scalar tail.
// Everything here is a template over the set's element layer D, so each kernel set gets its own copy
// compiled with its own instruction flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quandrel::simd
{

/** True for the layer's vectors, false for its scalars (the tail): a kernel body written once for both
    picks its block or its tail formula with it where a set's formulas differ by position. */
template <class D, class X> constexpr bool isVector = !std::is_same_v<std::remove_cvref_t<X>, typename D::T>;

/** x, kept in a register where the layer can hold it there (an operand used twice is then loaded once,
    not folded into both instructions as a memory operand). */
template <class D, class X> inline X inRegister(X x)
{
    if constexpr (requires { D::inRegister(x); })
        return D::inRegister(x);
    else
        return x;
}

/** a*b - c by the layer's mulAdd, rounded once where it fuses; a layer with an instruction for it
    states mulSub. */
template <class D, class X> inline X mulSub(X a, X b, X c)
{
    if constexpr (requires { D::mulSub(a, b, c); })
        return D::mulSub(a, b, c);
    else
        return D::mulAdd(a, b, D::neg(c));
}

/** True when the layer's set computes its kernels by their fused formulas (a multiply-add rounded
    once where the formula fuses it). A layer states kFused only when it fuses. */
template <class D> constexpr bool fusedSet()
{
    if constexpr (requires { D::kFused; })
        return D::kFused;
    else
        return false;
}

/** True when every pointer is a multiple of the layer's vector size. */
template <class D, class... P> inline bool allAligned(const P*... p)
{
    return ((reinterpret_cast<std::uintptr_t>(p) | ...) & (D::A - 1)) == 0;
}

/** Number of elements covered by whole blocks of U vectors. Unsigned, so counts of 2^31 or more
    still stay inside the arrays. */
template <class D, unsigned U> inline unsigned blockedCount(unsigned n)
{
    constexpr unsigned B = U * D::W;
    return n / B * B;
}

/** Runs the blocks [0, nb) of out = op(in...): all loads of a block come before its stores, so an
    output may be one of the inputs. PerPass blocks go through the loop together (by default two of one
    vector) to keep the vector units busy; that changes no block boundary and, every lane being
    independent, no result. */
template <class D, unsigned U, bool Aligned, unsigned PerPass = (U == 1 ? 2 : 1), class Op, class... P>
inline void runBlocks(const Op& op, unsigned nb, typename D::T* out, const P*... in)
{
    constexpr std::size_t W = D::W, B = U * D::W;
    constexpr std::size_t kPerPass = PerPass;
    std::size_t i = 0;
    for (; i + kPerPass * B <= nb; i += kPerPass * B)
    {
        typename D::V r[kPerPass * U];
        for (std::size_t u = 0; u < kPerPass * U; ++u)
            r[u] = op(D::template load<Aligned>(in + i + u * W)...);
        for (std::size_t u = 0; u < kPerPass * U; ++u)
            D::template store<Aligned>(out + i + u * W, r[u]);
    }
    for (; i < nb; i += B)
    {
        typename D::V r[U];
        for (std::size_t u = 0; u < U; ++u)
            r[u] = op(D::template load<Aligned>(in + i + u * W)...);
        for (std::size_t u = 0; u < U; ++u)
            D::template store<Aligned>(out + i + u * W, r[u]);
    }
}

/** The whole blocks of out[i] = op(in[i]...) by the loop scheme, aligned when every array is; returns
    the count they cover. The kernel computes the rest. */
template <class D, unsigned U, unsigned PerPass = (U == 1 ? 2 : 1), class Op, class... P>
inline unsigned mapBlocks(unsigned n, const Op& op, typename D::T* out, const P*... in)
{
    const unsigned nb = blockedCount<D, U>(n);
    if (allAligned<D>(out, in...))
        runBlocks<D, U, true, PerPass>(op, nb, out, in...);
    else
        runBlocks<D, U, false, PerPass>(op, nb, out, in...);
    return nb;
}

/** out[i] = op(in[i]...) for i < n by the loop scheme. op is called with vectors in blocks and with
    scalars in the tail; where a set's formula differs between the two, op tells them apart with
    isVector. */
template <class D, unsigned U, class Op, class... P>
inline void mapKernel(unsigned n, const Op& op, typename D::T* out, const P*... in)
{
    const unsigned nb = mapBlocks<D, U>(n, op, out, in...);
    for (unsigned i = nb; i < n; ++i)
        out[i] = op(in[i]...);
}

} // namespace quandrel::simd
