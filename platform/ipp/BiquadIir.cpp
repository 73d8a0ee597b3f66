// Block biquad cascades: sections run in groups of up to four over the whole block with their
// coefficients and delays in registers, so the recurrences of neighbouring sections overlap in the
// pipeline. Each section does the same operations in the same order as the sample-by-sample cascade,
// so the two give identical results.
#include "platform/ipp/BiquadIir.h"
#include "platform/TargetClones.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace iir
{

template <typename T> struct BiquadState
{
    int numStages;
    T* coefs;  // b0, b1, b2, a1, a2 per section, a0 divided out
    T* delays; // s1, s2 per section
    unsigned long long stamp; // given by initBiquad, one per state made
};

namespace
{

constexpr size_t kAlign = 64;

// Stamps for the states initBiquad makes: a state's stamp changes whenever its coefficients may have.
// Atomic, as cascades may be set up on several threads; 0 is never given.
std::atomic<unsigned long long> nextStamp{1};

constexpr size_t roundUp(size_t v)
{
    return (v + kAlign - 1) & ~(kAlign - 1);
}

template <typename T, int S> void runGroup(T* x, int n, const T* c, T* d)
{
    T b0[S], b1[S], b2[S], a1[S], a2[S], s1[S], s2[S];
    for (int st = 0; st < S; ++st)
    {
        b0[st] = c[5 * st];
        b1[st] = c[5 * st + 1];
        b2[st] = c[5 * st + 2];
        a1[st] = c[5 * st + 3];
        a2[st] = c[5 * st + 4];
        s1[st] = d[2 * st];
        s2[st] = d[2 * st + 1];
    }
    for (int i = 0; i < n; ++i)
    {
        T v = x[i];
        for (int st = 0; st < S; ++st)
        {
            const T y = b0[st] * v + s1[st];
            s1[st] = b1[st] * v + s2[st] - a1[st] * y;
            s2[st] = b2[st] * v - a2[st] * y;
            v = y;
        }
        x[i] = v;
    }
    for (int st = 0; st < S; ++st)
    {
        d[2 * st] = s1[st];
        d[2 * st + 1] = s2[st];
    }
}

// Two lanes of one SSE2 vector, one per cascade. Each lane rounds every product and sum on its own as
// the scalar code does (no fused operations), so a lane gives the scalar result bit for bit.
template <typename T> struct Lanes2;

template <> struct Lanes2<double>
{
    using V = __m128d;
    static V set(double a, double b) { return _mm_set_pd(b, a); }
    static V load(const double* at) { return _mm_load_pd(at); }
    static V zero() { return _mm_setzero_pd(); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V keepLane(int lane) { return _mm_castsi128_pd(lane == 0 ? _mm_set_epi64x(0, -1) : _mm_set_epi64x(-1, 0)); }
    // mask ? a : b, lane by lane.
    static V select(V mask, V a, V b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
    static void get(V v, double* a, double* b)
    {
        _mm_store_sd(a, v);
        _mm_storeh_pd(b, v);
    }
};

template <> struct Lanes2<float>
{
    using V = __m128;
    static V set(float a, float b) { return _mm_setr_ps(a, b, 0.0f, 0.0f); }
    static V load(const float* at) { return _mm_load_ps(at); }
    static V zero() { return _mm_setzero_ps(); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V keepLane(int lane) { return _mm_castsi128_ps(_mm_setr_epi32(lane == 0 ? -1 : 0, lane == 1 ? -1 : 0, 0, 0)); }
    static V select(V mask, V a, V b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    static void get(V v, float* a, float* b)
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, v);
        *a = lanes[0];
        *b = lanes[1];
    }
};

// Two cascades of S0 and S1 sections, one sample of each per step in the two lanes of a vector: the
// same operations in the same order as runGroup for each. A section only one cascade has runs in its
// lane alone; the other lane's signal passes it untouched. With Packed the coefficients come from
// packed, laid out as PairRun keeps them, read where the loop uses them (c0 and c1 are not read): the
// locals they would be copied into do not fit the registers for longer cascades and spill in every call.
template <typename T, int S0, int S1, bool Packed = false>
void runPair(T* x0, T* x1, int n, const T* c0, T* d0, const T* c1, T* d1, const T* packed = nullptr)
{
    using L = Lanes2<T>;
    using V = typename L::V;
    constexpr int S = S0 > S1 ? S0 : S1;
    constexpr int count[2] = {S0, S1};
    const T* c[2] = {c0, c1};
    T* d[2] = {d0, d1};
    V b0[S], b1[S], b2[S], a1[S], a2[S], s1[S], s2[S];
    for (int st = 0; st < S; ++st)
    {
        T lane[7][2];
        for (int k = 0; k < 2; ++k)
        {
            const bool has = st < count[k];
            if constexpr (!Packed)
                for (int j = 0; j < 5; ++j)
                    lane[j][k] = has ? c[k][5 * st + j] : T(0);
            lane[5][k] = has ? d[k][2 * st] : T(0);
            lane[6][k] = has ? d[k][2 * st + 1] : T(0);
        }
        if constexpr (!Packed)
        {
            b0[st] = L::set(lane[0][0], lane[0][1]);
            b1[st] = L::set(lane[1][0], lane[1][1]);
            b2[st] = L::set(lane[2][0], lane[2][1]);
            a1[st] = L::set(lane[3][0], lane[3][1]);
            a2[st] = L::set(lane[4][0], lane[4][1]);
        }
        s1[st] = L::set(lane[5][0], lane[5][1]);
        s2[st] = L::set(lane[6][0], lane[6][1]);
    }
    // Coefficient j (b0, b1, b2, a1, a2) of section st.
    const auto coef = [&](int st, int j) __attribute__((always_inline)) -> V
    {
        if constexpr (Packed)
            return L::load(packed + PairRun<T>::at(st, j));
        else
            switch (j)
            {
            case 0:
                return b0[st];
            case 1:
                return b1[st];
            case 2:
                return b2[st];
            case 3:
                return a1[st];
            default:
                return a2[st];
            }
    };
    // The lane that runs a section only one cascade has.
    const V keep = L::keepLane(S0 > S1 ? 0 : 1);
    constexpr int both = S0 < S1 ? S0 : S1;
    for (int i = 0; i < n; ++i)
    {
        V v = L::set(x0[i], x1[i]);
        for (int st = 0; st < S; ++st)
        {
            const V y = L::add(L::mul(coef(st, 0), v), s1[st]);
            const V n1 = L::sub(L::add(L::mul(coef(st, 1), v), s2[st]), L::mul(coef(st, 3), y));
            const V n2 = L::sub(L::mul(coef(st, 2), v), L::mul(coef(st, 4), y));
            if (st < both)
            {
                s1[st] = n1;
                s2[st] = n2;
                v = y;
            }
            else
            {
                s1[st] = L::select(keep, n1, s1[st]);
                s2[st] = L::select(keep, n2, s2[st]);
                v = L::select(keep, y, v);
            }
        }
        L::get(v, x0 + i, x1 + i);
    }
    for (int st = 0; st < S; ++st)
    {
        T p1[2], p2[2];
        L::get(s1[st], p1, p1 + 1);
        L::get(s2[st], p2, p2 + 1);
        for (int k = 0; k < 2; ++k)
            if (st < count[k])
            {
                d[k][2 * st] = p1[k];
                d[k][2 * st + 1] = p2[k];
            }
    }
}

// Two pairs at once, cascades 0 and 1 in the lanes of one vector and 2 and 3 in another, 0 and 2
// with S0 sections, 1 and 3 with S1: the same operations as runPair on each pair, the two pairs'
// recurrences interleaved so that they overlap in the pipeline.
template <typename T, int S0, int S1> void runTwoPairs(T* const* x, int n, const T* const* c, T* const* d)
{
    using L = Lanes2<T>;
    using V = typename L::V;
    constexpr int S = S0 > S1 ? S0 : S1;
    constexpr int count[2] = {S0, S1};
    V b0[2][S], b1[2][S], b2[2][S], a1[2][S], a2[2][S], s1[2][S], s2[2][S];
    for (int p = 0; p < 2; ++p)
        for (int st = 0; st < S; ++st)
        {
            T lane[7][2];
            for (int k = 0; k < 2; ++k)
            {
                const bool has = st < count[k];
                const T* ck = c[2 * p + k];
                const T* dk = d[2 * p + k];
                for (int j = 0; j < 5; ++j)
                    lane[j][k] = has ? ck[5 * st + j] : T(0);
                lane[5][k] = has ? dk[2 * st] : T(0);
                lane[6][k] = has ? dk[2 * st + 1] : T(0);
            }
            b0[p][st] = L::set(lane[0][0], lane[0][1]);
            b1[p][st] = L::set(lane[1][0], lane[1][1]);
            b2[p][st] = L::set(lane[2][0], lane[2][1]);
            a1[p][st] = L::set(lane[3][0], lane[3][1]);
            a2[p][st] = L::set(lane[4][0], lane[4][1]);
            s1[p][st] = L::set(lane[5][0], lane[5][1]);
            s2[p][st] = L::set(lane[6][0], lane[6][1]);
        }
    const V keep = L::keepLane(S0 > S1 ? 0 : 1);
    constexpr int both = S0 < S1 ? S0 : S1;
    for (int i = 0; i < n; ++i)
    {
        V v[2] = {L::set(x[0][i], x[1][i]), L::set(x[2][i], x[3][i])};
        for (int st = 0; st < S; ++st)
            for (int p = 0; p < 2; ++p)
            {
                const V y = L::add(L::mul(b0[p][st], v[p]), s1[p][st]);
                const V n1 = L::sub(L::add(L::mul(b1[p][st], v[p]), s2[p][st]), L::mul(a1[p][st], y));
                const V n2 = L::sub(L::mul(b2[p][st], v[p]), L::mul(a2[p][st], y));
                if (st < both)
                {
                    s1[p][st] = n1;
                    s2[p][st] = n2;
                    v[p] = y;
                }
                else
                {
                    s1[p][st] = L::select(keep, n1, s1[p][st]);
                    s2[p][st] = L::select(keep, n2, s2[p][st]);
                    v[p] = L::select(keep, y, v[p]);
                }
            }
        L::get(v[0], x[0] + i, x[1] + i);
        L::get(v[1], x[2] + i, x[3] + i);
    }
    for (int p = 0; p < 2; ++p)
        for (int st = 0; st < S; ++st)
        {
            T p1[2], p2[2];
            L::get(s1[p][st], p1, p1 + 1);
            L::get(s2[p][st], p2, p2 + 1);
            for (int k = 0; k < 2; ++k)
                if (st < count[k])
                {
                    d[2 * p + k][2 * st] = p1[k];
                    d[2 * p + k][2 * st + 1] = p2[k];
                }
        }
}

// Four pairs at once: two channels of two blended cascades for each of two filters, cascades 4g to
// 4g + 3 in the four lanes of one vector for g = 0 and 1. Lanes 0 and 2 hold S0 sections, lanes 1 and 3
// S1; a section only the longer cascades have runs in their lanes alone (a blend keeps the other lanes
// as they were). Every lane does runGroup's operations in its order, unfused, so it gives the scalar
// result bit for bit. Eight independent recurrences in two vectors keep the pipeline full where two
// pairs of two lanes leave it waiting on their latency.
template <typename T> struct Lanes4;

template <> struct Lanes4<double>
{
    typedef double V __attribute__((vector_size(32)));
    /** V read from memory that holds T. */
    typedef double Aliased __attribute__((vector_size(32), may_alias));
    /** Two lanes. */
    typedef double Pair __attribute__((vector_size(16)));
};

template <> struct Lanes4<float>
{
    typedef float V __attribute__((vector_size(16)));
    typedef float Aliased __attribute__((vector_size(16), may_alias));
    typedef float Pair __attribute__((vector_size(8)));
};

// The packed coefficients' place for group g, section st and coefficient j (b0, b1, b2, a1, a2): four
// lanes in a row, as FourPairsPack lays them out.
constexpr int packedAt(int g, int st, int j)
{
    return ((g * 2 + st) * 5 + j) * 4;
}

// The kernel below works on 32-byte vectors; GCC and Clang warn (-Wpsabi) that passing one would
// change the calling convention in the build without AVX, where none is passed.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
// Twin: cascade 2k + 1 filters cascade 2k's input, read from x[2k]; x[2k + 1] is only written.
template <typename T, int S0, int S1, bool Twin>
__attribute__((always_inline)) inline void runFourPairs(T* const* x, int n, const T* packed, T* const* d)
{
    using V = typename Lanes4<T>::V;
    constexpr int S = S0 > S1 ? S0 : S1;
    constexpr int count[2] = {S0, S1};
    V s1[2][S], s2[2][S];
    // The coefficients are read from the pack where the loop uses them: copies in locals would not
    // fit the registers and would be spilled to the stack in every call.
    const auto* coefs = reinterpret_cast<const typename Lanes4<T>::Aliased*>(packed);
    // Coefficient j (b0, b1, b2, a1, a2) of group g, section st: its vector in coefs.
    constexpr auto at = [](int g, int st, int j) { return packedAt(g, st, j) / 4; };
    // A cascade's s1 and s2 of one section lie side by side: they move as one pair of lanes each,
    // and four pairs are transposed into the s1 and s2 vectors of a group (and back after the loop).
    using Pair = typename Lanes4<T>::Pair;
    for (int g = 0; g < 2; ++g)
        for (int st = 0; st < S; ++st)
        {
            Pair p[4];
            for (int k = 0; k < 4; ++k)
            {
                p[k] = Pair{};
                if (st < count[k % 2])
                    std::memcpy(&p[k], d[4 * g + k] + 2 * st, sizeof(Pair));
            }
            const V even = __builtin_shufflevector(p[0], p[2], 0, 1, 2, 3); // s1, s2 of lanes 0 and 2
            const V odd = __builtin_shufflevector(p[1], p[3], 0, 1, 2, 3);  // of lanes 1 and 3
            s1[g][st] = __builtin_shufflevector(even, odd, 0, 4, 2, 6);
            s2[g][st] = __builtin_shufflevector(even, odd, 1, 5, 3, 7);
        }
    // Picks the new value in the lanes of the longer cascades, the old one in the others.
    // (Operands by reference: 32-byte vectors by value would change the calling convention.)
    const auto keepNew = [](V& to, const V& fresh, const V& old)
    {
        if constexpr (S0 > S1)
            to = __builtin_shufflevector(fresh, old, 0, 5, 2, 7);
        else
            to = __builtin_shufflevector(fresh, old, 4, 1, 6, 3);
    };
    constexpr int both = S0 < S1 ? S0 : S1;
    for (int i = 0; i < n; ++i)
    {
        V v0, v1;
        if constexpr (Twin)
        {
            const T in0 = x[0][i], in2 = x[2][i], in4 = x[4][i], in6 = x[6][i];
            v0 = V{in0, in0, in2, in2};
            v1 = V{in4, in4, in6, in6};
        }
        else
        {
            v0 = V{x[0][i], x[1][i], x[2][i], x[3][i]};
            v1 = V{x[4][i], x[5][i], x[6][i], x[7][i]};
        }
        for (int st = 0; st < S; ++st)
        {
            auto section = [&](V& v, int g) {
                const V y = coefs[at(g, st, 0)] * v + s1[g][st];
                const V n1 = (coefs[at(g, st, 1)] * v + s2[g][st]) - coefs[at(g, st, 3)] * y;
                const V n2 = coefs[at(g, st, 2)] * v - coefs[at(g, st, 4)] * y;
                if (st < both)
                {
                    s1[g][st] = n1;
                    s2[g][st] = n2;
                    v = y;
                }
                else
                {
                    keepNew(s1[g][st], n1, s1[g][st]);
                    keepNew(s2[g][st], n2, s2[g][st]);
                    keepNew(v, y, v);
                }
            };
            section(v0, 0);
            section(v1, 1);
        }
        for (int k = 0; k < 4; ++k)
        {
            x[k][i] = v0[k];
            x[4 + k][i] = v1[k];
        }
    }
    for (int g = 0; g < 2; ++g)
        for (int st = 0; st < S; ++st)
        {
            const V even = __builtin_shufflevector(s1[g][st], s2[g][st], 0, 4, 2, 6);
            const V odd = __builtin_shufflevector(s1[g][st], s2[g][st], 1, 5, 3, 7);
            const Pair p[4] = {__builtin_shufflevector(even, even, 0, 1), __builtin_shufflevector(odd, odd, 0, 1),
                               __builtin_shufflevector(even, even, 2, 3), __builtin_shufflevector(odd, odd, 2, 3)};
            for (int k = 0; k < 4; ++k)
                if (st < count[k % 2])
                    std::memcpy(d[4 * g + k] + 2 * st, &p[k], sizeof(Pair));
        }
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

template <typename T, bool Twin>
__attribute__((always_inline)) inline void runFourPairsWith(int s0, int s1, T* const* x, int n,
                                                            const T* packed, T* const* d)
{
    if (s0 == 1)
        s1 == 1 ? runFourPairs<T, 1, 1, Twin>(x, n, packed, d) : runFourPairs<T, 1, 2, Twin>(x, n, packed, d);
    else
        s1 == 1 ? runFourPairs<T, 2, 1, Twin>(x, n, packed, d) : runFourPairs<T, 2, 2, Twin>(x, n, packed, d);
}

// The loader picks the AVX build where the processor has it (one vector of four doubles per group);
// the default build splits each vector into SSE2 halves with the same results. One function per
// precision: multiversioned functions cannot be templates for every compiler.
QUANDREL_CLONES_AVX void runFourPairsOf(int s0, int s1, bool twin, float* const* x, int n, const float* packed,
                                        float* const* d)
{
    twin ? runFourPairsWith<float, true>(s0, s1, x, n, packed, d)
         : runFourPairsWith<float, false>(s0, s1, x, n, packed, d);
}

QUANDREL_CLONES_AVX void runFourPairsOf(int s0, int s1, bool twin, double* const* x, int n, const double* packed,
                                        double* const* d)
{
    twin ? runFourPairsWith<double, true>(s0, s1, x, n, packed, d)
         : runFourPairsWith<double, false>(s0, s1, x, n, packed, d);
}

// Lays out the coefficients of eight states that run together (even ones of s0 sections, odd ones of
// s1) in the pack, and notes which states and stamps they came from.
template <typename T>
void gatherFourPairs(FourPairsPack<T>& pack, BiquadState<T>* const* states, int s0, int s1)
{
    const int count[2] = {s0, s1};
    for (int g = 0; g < 2; ++g)
        for (int st = 0; st < 2; ++st)
            for (int k = 0; k < 4; ++k)
            {
                const BiquadState<T>& state = *states[4 * g + k];
                const bool has = st < count[k % 2];
                for (int j = 0; j < 5; ++j)
                    pack.coefs[g][st][j][k] = has ? state.coefs[5 * st + j] : T(0);
            }
    for (int i = 0; i < 8; ++i)
    {
        pack.states[i] = states[i];
        pack.stamps[i] = states[i]->stamp;
        pack.delays[i] = states[i]->delays;
    }
    pack.stages[0] = s0;
    pack.stages[1] = s1;
}

// The pack holds these states' coefficients as they are now.
template <typename T> bool packHolds(const FourPairsPack<T>& pack, BiquadState<T>* const* states)
{
    bool same = true;
    for (int i = 0; i < 8; ++i)
        same &= (pack.states[i] == states[i]) & (pack.stamps[i] == states[i]->stamp);
    return same;
}

template <typename T, int S0>
void runPairWith(int stages1, T* x0, T* x1, int n, const T* c0, T* d0, const T* c1, T* d1)
{
    switch (stages1)
    {
    case 1:
        runPair<T, S0, 1>(x0, x1, n, c0, d0, c1, d1);
        break;
    case 2:
        runPair<T, S0, 2>(x0, x1, n, c0, d0, c1, d1);
        break;
    case 3:
        runPair<T, S0, 3>(x0, x1, n, c0, d0, c1, d1);
        break;
    default:
        runPair<T, S0, 4>(x0, x1, n, c0, d0, c1, d1);
        break;
    }
}

template <typename T>
void runPairOf(int stages0, int stages1, T* x0, T* x1, int n, const T* c0, T* d0, const T* c1, T* d1)
{
    switch (stages0)
    {
    case 1:
        runPairWith<T, 1>(stages1, x0, x1, n, c0, d0, c1, d1);
        break;
    case 2:
        runPairWith<T, 2>(stages1, x0, x1, n, c0, d0, c1, d1);
        break;
    case 3:
        runPairWith<T, 3>(stages1, x0, x1, n, c0, d0, c1, d1);
        break;
    default:
        runPairWith<T, 4>(stages1, x0, x1, n, c0, d0, c1, d1);
        break;
    }
}

// The kernel runPairOf runs for these section counts, each 1 to 4.
template <typename T, int S0> typename PairRun<T>::Kernel pairKernelWith(int stages1)
{
    switch (stages1)
    {
    case 1:
        return &runPair<T, S0, 1, true>;
    case 2:
        return &runPair<T, S0, 2, true>;
    case 3:
        return &runPair<T, S0, 3, true>;
    default:
        return &runPair<T, S0, 4, true>;
    }
}

template <typename T> typename PairRun<T>::Kernel pairKernel(int stages0, int stages1)
{
    switch (stages0)
    {
    case 1:
        return pairKernelWith<T, 1>(stages1);
    case 2:
        return pairKernelWith<T, 2>(stages1);
    case 3:
        return pairKernelWith<T, 3>(stages1);
    default:
        return pairKernelWith<T, 4>(stages1);
    }
}

// One cascade of S sections (1 to 4, as filterBiquadInPlace runs it in one group) over x0 or, with
// Second, over x1; the other signal passes.
template <typename T, int S, bool Second>
void runOneOfPair(T* x0, T* x1, int n, const T* c0, T* d0, const T* c1, T* d1, const T*)
{
    if constexpr (Second)
        runGroup<T, S>(x1, n, c1, d1);
    else
        runGroup<T, S>(x0, n, c0, d0);
}

template <typename T, bool Second> typename PairRun<T>::Kernel oneOfPairKernel(int stages)
{
    switch (stages)
    {
    case 1:
        return &runOneOfPair<T, 1, Second>;
    case 2:
        return &runOneOfPair<T, 2, Second>;
    case 3:
        return &runOneOfPair<T, 3, Second>;
    case 4:
        return &runOneOfPair<T, 4, Second>;
    default:
        return nullptr;
    }
}

template <typename T> void runNoneOfPair(T*, T*, int, const T*, T*, const T*, T*, const T*) {}

// filterBiquadPairInPlace runs the two side by side.
template <typename T> bool runsAsPair(const BiquadState<T>* state0, const BiquadState<T>* state1)
{
    const int stages0 = state0->numStages, stages1 = state1->numStages;
    return stages0 <= 4 && stages1 <= 4 && stages0 >= 1 && stages1 >= 1 && state0 != state1;
}

} // namespace

template <typename T> size_t biquadStateBytes(int numStages) noexcept
{
    if (numStages < 0)
        return 0;
    return roundUp(sizeof(BiquadState<T>)) + roundUp(5 * size_t(numStages) * sizeof(T)) +
           roundUp(2 * size_t(numStages) * sizeof(T));
}

template <typename T>
BiquadState<T>* initBiquad(const T* taps, int numStages, const T* delays, void* memory) noexcept
{
    if (numStages < 1 || memory == nullptr)
        return nullptr;
    for (int st = 0; st < numStages; ++st)
        if (taps[6 * st + 3] == T(0))
            return nullptr;
    auto* bytes = static_cast<unsigned char*>(memory);
    auto* state = new (bytes) BiquadState<T>;
    state->numStages = numStages;
    state->stamp = nextStamp.fetch_add(1, std::memory_order_relaxed);
    state->coefs = reinterpret_cast<T*>(bytes + roundUp(sizeof(BiquadState<T>)));
    state->delays = reinterpret_cast<T*>(bytes + roundUp(sizeof(BiquadState<T>)) +
                                         roundUp(5 * size_t(numStages) * sizeof(T)));
    for (int st = 0; st < numStages; ++st)
    {
        const T* t = taps + 6 * st;
        T* c = state->coefs + 5 * st;
        const T a0 = t[3];
        // A unit a0, the usual case, is divided out exactly.
        c[0] = t[0] / a0;
        c[1] = t[1] / a0;
        c[2] = t[2] / a0;
        c[3] = t[4] / a0;
        c[4] = t[5] / a0;
    }
    for (int i = 0; i < 2 * numStages; ++i)
        state->delays[i] = delays != nullptr ? delays[i] : T(0);
    return state;
}

template <typename T> void setBiquadDelays(BiquadState<T>* state, const T* delays) noexcept
{
    for (int i = 0; i < 2 * state->numStages; ++i)
        state->delays[i] = delays[i];
}

template <typename T> void getBiquadDelays(const BiquadState<T>* state, T* delays, int maxValues) noexcept
{
    const int count = maxValues >= 0 && maxValues < 2 * state->numStages ? maxValues : 2 * state->numStages;
    for (int i = 0; i < count; ++i)
        delays[i] = state->delays[i];
}

template <typename T> int biquadStages(const BiquadState<T>* state) noexcept
{
    return state->numStages;
}

template <typename T> void filterBiquadInPlace(T* x, int n, BiquadState<T>* state) noexcept
{
    if (n <= 0)
        return;
    // Groups of three or four: a lone section is bound by the latency of its own recurrence, so five
    // and six sections run as two groups of three rather than four and a remainder.
    int st = 0;
    while (st < state->numStages)
    {
        const int left = state->numStages - st;
        const int group = left <= 4 ? left : (left <= 6 ? 3 : 4);
        const T* c = state->coefs + 5 * st;
        T* d = state->delays + 2 * st;
        switch (group)
        {
        case 4:
            runGroup<T, 4>(x, n, c, d);
            break;
        case 3:
            runGroup<T, 3>(x, n, c, d);
            break;
        case 2:
            runGroup<T, 2>(x, n, c, d);
            break;
        default:
            runGroup<T, 1>(x, n, c, d);
            break;
        }
        st += group;
    }
}

template <typename T>
void filterBiquadPairInPlace(T* x0, BiquadState<T>* state0, T* x1, BiquadState<T>* state1, int n) noexcept
{
    if (n <= 0)
        return;
    // Up to four sections each run side by side (counts may differ); longer cascades one after the other.
    if (!runsAsPair(state0, state1))
    {
        filterBiquadInPlace(x0, n, state0);
        filterBiquadInPlace(x1, n, state1);
        return;
    }
    runPairOf(state0->numStages, state1->numStages, x0, x1, n, state0->coefs, state0->delays, state1->coefs,
              state1->delays);
}

template <typename T> PairRun<T> pairRunOf(BiquadState<T>* state0, BiquadState<T>* state1) noexcept
{
    PairRun<T> run;
    if (state0 == nullptr && state1 == nullptr)
        run.kernel = &runNoneOfPair<T>;
    else if (state1 == nullptr)
        run.kernel = oneOfPairKernel<T, false>(state0->numStages);
    else if (state0 == nullptr)
        run.kernel = oneOfPairKernel<T, true>(state1->numStages);
    else if (runsAsPair(state0, state1))
    {
        run.kernel = pairKernel<T>(state0->numStages, state1->numStages);
        // Each coefficient of both cascades side by side, zeros past a cascade's last section.
        for (int k = 0; k < 2; ++k)
        {
            const BiquadState<T>& state = *(k == 0 ? state0 : state1);
            for (int st = 0; st < state.numStages; ++st)
                for (int j = 0; j < 5; ++j)
                    run.packed[PairRun<T>::at(st, j) + k] = state.coefs[5 * st + j];
        }
    }
    for (int k = 0; k < 2; ++k)
        if (BiquadState<T>* state = k == 0 ? state0 : state1)
        {
            (k == 0 ? run.coefs0 : run.coefs1) = state->coefs;
            (k == 0 ? run.delays0 : run.delays1) = state->delays;
        }
    return run;
}

template <typename T>
void filterBiquadTwoPairsInPlace(T* const* x, BiquadState<T>* const* states, int n) noexcept
{
    if (n <= 0)
        return;
    const int s0 = states[0]->numStages, s1 = states[1]->numStages;
    bool together =
        s0 == states[2]->numStages && s1 == states[3]->numStages && s0 >= 1 && s0 <= 2 && s1 >= 1 && s1 <= 2;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            together = together && states[i] != states[j];
    if (!together)
    {
        filterBiquadPairInPlace(x[0], states[0], x[1], states[1], n);
        filterBiquadPairInPlace(x[2], states[2], x[3], states[3], n);
        return;
    }
    const T* c[4] = {states[0]->coefs, states[1]->coefs, states[2]->coefs, states[3]->coefs};
    T* d[4] = {states[0]->delays, states[1]->delays, states[2]->delays, states[3]->delays};
    if (s0 == 1)
        s1 == 1 ? runTwoPairs<T, 1, 1>(x, n, c, d) : runTwoPairs<T, 1, 2>(x, n, c, d);
    else
        s1 == 1 ? runTwoPairs<T, 2, 1>(x, n, c, d) : runTwoPairs<T, 2, 2>(x, n, c, d);
}

template <typename T>
bool filterBiquadFourPairsInPlace(T* const* x, BiquadState<T>* const* states, int n,
                                  FourPairsPack<T>* pack) noexcept
{
    if (n <= 0)
        return false;
    T* d[8];
    for (int i = 0; i < 8; ++i)
        d[i] = states[i]->delays;
    // Kept states were checked when their coefficients were gathered, and have not changed since.
    if (pack != nullptr && packHolds(*pack, states))
    {
        runFourPairsOf(pack->stages[0], pack->stages[1], false, x, n, &pack->coefs[0][0][0][0], d);
        return true;
    }
    const int s0 = states[0]->numStages, s1 = states[1]->numStages;
    // Every comparison made, without a branch each: this runs in every block.
    bool apart = !(s0 >= 1 && s0 <= 2 && s1 >= 1 && s1 <= 2);
    for (int i = 0; i < 8; ++i)
    {
        apart |= states[i]->numStages != (i % 2 == 0 ? s0 : s1);
        for (int j = i + 1; j < 8; ++j)
            apart |= states[i] == states[j];
    }
    const bool together = !apart;
    if (!together)
    {
        filterBiquadTwoPairsInPlace(x, states, n);
        filterBiquadTwoPairsInPlace(x + 4, states + 4, n);
        return false;
    }
    FourPairsPack<T> local;
    FourPairsPack<T>& kept = pack != nullptr ? *pack : local;
    gatherFourPairs(kept, states, s0, s1);
    runFourPairsOf(s0, s1, false, x, n, &kept.coefs[0][0][0][0], d);
    return true;
}

template <typename T>
void filterBiquadFourPairsKept(T* const* x, int n, const FourPairsPack<T>& pack, bool twinInputs) noexcept
{
    runFourPairsOf(pack.stages[0], pack.stages[1], twinInputs, x, n, &pack.coefs[0][0][0][0], pack.delays);
}

template <typename T>
void filterBiquadChainPairInPlace(T* x0, BiquadState<T>* const* chain0, int count0, T* x1,
                                  BiquadState<T>* const* chain1, int count1, int n) noexcept
{
    if (n <= 0)
        return;
    int stages[2] = {0, 0};
    BiquadState<T>* const* chains[2] = {chain0, chain1};
    const int counts[2] = {count0, count1};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < counts[k]; ++i)
            stages[k] += chains[k][i]->numStages;
    if (stages[0] < 1 || stages[1] < 1 || stages[0] > 4 || stages[1] > 4)
    {
        for (int i = 0; i < count0; ++i)
            filterBiquadInPlace(x0, n, chain0[i]);
        for (int i = 0; i < count1; ++i)
            filterBiquadInPlace(x1, n, chain1[i]);
        return;
    }
    // Each chain's sections gathered in order into one cascade, its delays written back after.
    T coefs[2][5 * 4], delays[2][2 * 4];
    for (int k = 0; k < 2; ++k)
        for (int i = 0, at = 0; i < counts[k]; at += chains[k][i]->numStages, ++i)
        {
            const BiquadState<T>& st = *chains[k][i];
            std::copy_n(st.coefs, 5 * st.numStages, coefs[k] + 5 * at);
            std::copy_n(st.delays, 2 * st.numStages, delays[k] + 2 * at);
        }
    runPairOf(stages[0], stages[1], x0, x1, n, coefs[0], delays[0], coefs[1], delays[1]);
    for (int k = 0; k < 2; ++k)
        for (int i = 0, at = 0; i < counts[k]; at += chains[k][i]->numStages, ++i)
        {
            const BiquadState<T>& st = *chains[k][i];
            std::copy_n(delays[k] + 2 * at, 2 * st.numStages, st.delays);
        }
}

void* allocateStateMemory(size_t bytes) noexcept
{
    void* p = nullptr;
    if (posix_memalign(&p, kAlign, roundUp(bytes == 0 ? 1 : bytes)) != 0)
        return nullptr;
    return p;
}

void freeStateMemory(void* memory) noexcept
{
    free(memory);
}

#define IIR_BIQUAD_INSTANTIATE(T)                                                                            \
    template size_t biquadStateBytes<T>(int) noexcept;                                                       \
    template BiquadState<T>* initBiquad<T>(const T*, int, const T*, void*) noexcept;                         \
    template void setBiquadDelays<T>(BiquadState<T>*, const T*) noexcept;                                    \
    template void getBiquadDelays<T>(const BiquadState<T>*, T*, int) noexcept;                               \
    template int biquadStages<T>(const BiquadState<T>*) noexcept;                                            \
    template void filterBiquadInPlace<T>(T*, int, BiquadState<T>*) noexcept;                                 \
    template void filterBiquadPairInPlace<T>(T*, BiquadState<T>*, T*, BiquadState<T>*, int) noexcept;        \
    template PairRun<T> pairRunOf<T>(BiquadState<T>*, BiquadState<T>*) noexcept;                            \
    template void filterBiquadTwoPairsInPlace<T>(T* const*, BiquadState<T>* const*, int) noexcept;           \
    template bool filterBiquadFourPairsInPlace<T>(T* const*, BiquadState<T>* const*, int,                    \
                                                  FourPairsPack<T>*) noexcept;                               \
    template void filterBiquadFourPairsKept<T>(T* const*, int, const FourPairsPack<T>&, bool) noexcept;      \
    template void filterBiquadChainPairInPlace<T>(T*, BiquadState<T>* const*, int, T*,                       \
                                                  BiquadState<T>* const*, int, int) noexcept;

IIR_BIQUAD_INSTANTIATE(float)
IIR_BIQUAD_INSTANTIATE(double)

} // namespace iir
