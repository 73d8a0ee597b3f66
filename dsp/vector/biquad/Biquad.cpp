// Biquad cascade base and the sample-by-sample cascade: transposed direct form II sections,
// y = b0 x + s1, s1 = b1 x + s2 - a1 y, s2 = b2 x - a2 y, each section feeding the next.
#include "dsp/vector/biquad/Biquad.h"

#include <emmintrin.h>

#include <algorithm>
#include <type_traits>

namespace vZYL_biquad
{

template <typename T> Biquad<T>::Biquad() = default;

// Each section owns six consecutive taps and two consecutive delays, so section i starts at taps 6
// * i and delays 2 * i throughout.
template <typename T>
Biquad<T>::Biquad(unsigned stages) : maxStages(stages), taps(6 * stages, true), delays(2 * stages, true)
{
    // Slots 0 and 3 of each section become 1, the gain on the current input and the normalised
    // leading denominator term. With the other four slots at zero, a section passes its input
    // through.
    for (unsigned i = 0; i < stages; ++i)
    {
        taps.data[6 * i] = T(1);
        taps.data[6 * i + 3] = T(1);
    }
}

template <typename T>
Biquad<T>::Biquad(const Biquad& other)
    : maxStages(other.maxStages), numStages(other.numStages), taps(other.taps),
      delays(2 * other.maxStages, true)
{
    // The states go through readDelays, which takes those of the sections in use, or zeros when
    // the source has none.
    other.readDelays(delays.data, 2 * maxStages);
}

template <typename T> Biquad<T>& Biquad<T>::operator=(const Biquad& other)
{
    if (this == &other)
        return *this;
    try
    {
        if (maxStages != other.maxStages)
        {
            delays.allocateArray(2 * other.maxStages);
            std::fill(delays.data, delays.data + 2 * other.maxStages, T(0));
            maxStages = other.maxStages;
        }
        numStages = other.numStages;
        taps = other.taps;
    }
    catch (...)
    {
        // Out of memory part-way: leave an empty cascade (capacity 0), never sizes that disagree with
        // the arrays.
        maxStages = 0;
        numStages = 0;
        throw;
    }
    other.readDelays(delays.data, 2 * maxStages);
    return *this;
}

template <typename T> Biquad<T>::~Biquad() = default;

template <typename T> void Biquad<T>::clear()
{
    // Clears the whole capacity, not just the sections in use.
    std::fill(delays.data, delays.data + 2 * maxStages, T(0));
}

// Takes over another cascade's states while keeping this one's coefficients. The capacities may
// differ: clearing first leaves zeros in sections the source does not fill, and the room limit
// drops what does not fit. With capacity 2 here and three sections in use there, the first four
// values are copied.
template <typename T> void Biquad<T>::copyDelays(const Biquad& other)
{
    if (this == &other)
        return;
    clear();
    other.readDelays(delays.data, 2 * maxStages);
}

// Sets the states as if the input had been constant forever, so filtering can start without a
// transient, and returns the resulting output. For b0 = 1, a1 = -0.5, the rest 0 and input 1, y is
// 1 / 0.5 = 2 and s[0] is 1; the next sample then gives 1 + 1 = 2 again.
template <typename T> T Biquad<T>::settleAt(T input)
{
    clear();
    // At rest y = x (b0 + b1 + b2) / (1 + a1 + a2), and the two states follow from the recurrence
    // with every sample equal: s2 = b2 x - a2 y, s1 = b1 x - a1 y + s2.
    double x = double(input);
    for (unsigned i = 0; i < numStages; ++i)
    {
        const T* t = taps.data + 6 * i;
        const double poles = 1.0 + double(t[4]) + double(t[5]);
        // A pole at z = 1 has no finite resting output. This section and those after it keep zero
        // states, and the value returned is the input that reached this section.
        if (poles == 0.0)
            break;
        const double y = x * (double(t[0]) + double(t[1]) + double(t[2])) / poles;
        const double s2 = double(t[2]) * x - double(t[5]) * y;
        T* s = delays.data + 2 * i;
        s[0] = T(double(t[1]) * x - double(t[4]) * y + s2);
        s[1] = T(s2);
        // The resting output of one section is the constant input of the next.
        x = y;
    }
    return T(x);
}

// Expects two values for each section in use; states above those become zero.
template <typename T> void Biquad<T>::setDelays(const T* src)
{
    clear();
    std::copy(src, src + 2 * numStages, delays.data);
}

template <typename T> void Biquad<T>::getDelays(T* dst) const
{
    // No limit is passed, so dst must hold 2 * numStages values, or 2 * maxStages when no section
    // is in use.
    readDelays(dst, ~0u);
}

// room counts values, not sections, and caps what is written to dst.
template <typename T> void Biquad<T>::readDelays(T* dst, unsigned room) const
{
    if (numStages == 0)
    {
        std::fill(dst, dst + std::min(2 * maxStages, room), T(0));
        return;
    }
    std::copy(delays.data, delays.data + std::min(2 * numStages, room), dst);
}

// Filters in place. A single section takes blocks of eight and then the remainder: 19 samples run
// as two blocks and three single samples. Longer cascades send each sample through all sections
// before the next, since a section needs its predecessor's output.
template <typename T> void Biquad<T>::process(T* x, unsigned count)
{
    if (numStages == 1)
    {
        unsigned i = 0;
        for (; i + 8 <= count; i += 8)
            processSampleSingleStageUnrolled(x + i);
        for (; i < count; ++i)
            processSample(x + i);
        return;
    }
    for (unsigned i = 0; i < count; ++i)
        processSample(x + i);
}

template <typename T> void Biquad<T>::setCoefficients(unsigned n, const double* c)
{
    // Writing past the capacity would corrupt the heap: such a request changes nothing.
    if (n > maxStages)
        return;
    // With an unchanged section count the states survive, so coefficients can be replaced in the
    // middle of a signal. When the count changes, the states from section n upwards are zeroed:
    // going from 4 sections to 2 at capacity 4 clears delays 4 to 7.
    if (n != numStages)
    {
        numStages = n;
        std::fill(delays.data + 2 * n, delays.data + 2 * maxStages, T(0));
    }
    for (unsigned i = 0; i < n; ++i)
    {
        T* t = taps.data + 6 * i;
        // The source has five values per section, b0, b1, b2, a1, a2, with a0 already divided out.
        // Slot 3 holds that a0 of 1, which moves a1 and a2 to slots 4 and 5.
        t[0] = T(c[5 * i]);
        t[1] = T(c[5 * i + 1]);
        t[2] = T(c[5 * i + 2]);
        t[3] = T(1);
        t[4] = T(c[5 * i + 3]);
        t[5] = T(c[5 * i + 4]);
    }
}

template <typename T> void Biquad<T>::processSampleThroughStages(T* x) noexcept
{
    T v = *x;
    for (unsigned i = 0; i < numStages; ++i)
    {
        const T* t = taps.data + 6 * i;
        T* s = delays.data + 2 * i;
        const T y = t[0] * v + s[0];
        // Needs the old s[1], so it must come before the next line overwrites it.
        s[0] = t[1] * v + s[1] - t[4] * y;
        s[1] = t[2] * v - t[5] * y;
        v = y;
    }
    *x = v;
}

template <typename T> void Biquad<T>::processSample(T* x)
{
    processSampleThroughStages(x);
}

// Runs section 0 alone over exactly eight samples, in place. The old states enter only y[0] and
// y[1]; from the third sample on, they are replaced by the two previous inputs and outputs they
// stand for.
template <typename T> void Biquad<T>::processSampleSingleStageUnrolled(T* x)
{
    if (maxStages == 0)
        return;
    const T* t = taps.data;
    const T b0 = t[0], b1 = t[1], b2 = t[2], a1 = t[4], a2 = t[5];
    T* s = delays.data;
    // Written out so that the states are read once and stored once per eight samples.
    T y[8];
    y[0] = x[0] * b0 + s[0];
    y[1] = x[0] * b1 + x[1] * b0 + s[1] - y[0] * a1;
    for (int k = 2; k < 8; ++k)
        y[k] = x[k - 2] * b2 + x[k - 1] * b1 + x[k] * b0 - (y[k - 1] * a1 + y[k - 2] * a2);
    // Rebuilds the states from the last two inputs and outputs, so a following block or single
    // sample continues seamlessly.
    s[0] = x[6] * b2 + x[7] * b1 - (a1 * y[7] + y[6] * a2);
    s[1] = x[7] * b2 - y[7] * a2;
    // Outputs are stored last because the recurrence and the new states still read the original
    // inputs.
    for (int k = 0; k < 8; ++k)
        x[k] = y[k];
}

// Filters two independent signals, each through its own cascade. Two different double cascades of
// one section each share SSE2 registers; any other combination runs one after the other.
template <typename T> void Scalar<T>::processPair(Scalar& other, T* x, T* otherX, unsigned count)
{
    if constexpr (std::is_same_v<T, double>)
    {
        if (this->numStages == 1 && other.numStages == 1 && &other != this)
        {
            // Lane 0 this cascade, lane 1 the other; each lane does the operations of process() in
            // the same order: the eight-sample form, then the remainder sample by sample.
            const double* t = this->taps.data;
            const double* u = other.taps.data;
            // _mm_set_pd takes the high lane first, which puts this cascade in lane 0.
            const __m128d b0 = _mm_set_pd(u[0], t[0]), b1 = _mm_set_pd(u[1], t[1]),
                          b2 = _mm_set_pd(u[2], t[2]), a1 = _mm_set_pd(u[4], t[4]),
                          a2 = _mm_set_pd(u[5], t[5]);
            double* s = this->delays.data;
            double* r = other.delays.data;
            __m128d s0 = _mm_set_pd(r[0], s[0]), s1 = _mm_set_pd(r[1], s[1]);
            const auto mul = [](__m128d p, __m128d q) { return _mm_mul_pd(p, q); };
            const auto add = [](__m128d p, __m128d q) { return _mm_add_pd(p, q); };
            const auto sub = [](__m128d p, __m128d q) { return _mm_sub_pd(p, q); };
            unsigned i = 0;
            for (; i + 8 <= count; i += 8)
            {
                __m128d v[8], y[8];
                for (int k = 0; k < 8; ++k)
                    v[k] = _mm_set_pd(otherX[i + k], x[i + k]);
                // Keep the order of operations here in step with processSampleSingleStageUnrolled:
                // floating-point addition is not associative, so regrouping could change the
                // rounding and make paired results differ from separate ones.
                y[0] = add(mul(v[0], b0), s0);
                y[1] = sub(add(add(mul(v[0], b1), mul(v[1], b0)), s1), mul(y[0], a1));
                for (int k = 2; k < 8; ++k)
                    y[k] = sub(add(add(mul(v[k - 2], b2), mul(v[k - 1], b1)), mul(v[k], b0)),
                               add(mul(y[k - 1], a1), mul(y[k - 2], a2)));
                s0 = sub(add(mul(v[6], b2), mul(v[7], b1)), add(mul(a1, y[7]), mul(y[6], a2)));
                s1 = sub(mul(v[7], b2), mul(y[7], a2));
                for (int k = 0; k < 8; ++k)
                {
                    _mm_store_sd(x + i + k, y[k]);
                    _mm_storeh_pd(otherX + i + k, y[k]);
                }
            }
            for (; i < count; ++i)
            {
                const __m128d v = _mm_set_pd(otherX[i], x[i]);
                const __m128d y = add(mul(b0, v), s0);
                s0 = sub(add(mul(b1, v), s1), mul(a1, y));
                s1 = sub(mul(b2, v), mul(a2, y));
                _mm_store_sd(x + i, y);
                _mm_storeh_pd(otherX + i, y);
            }
            // The states stay in registers for the whole run and return to both cascades only
            // here, including when count is 0.
            _mm_store_sd(s, s0);
            _mm_storeh_pd(r, s0);
            _mm_store_sd(s + 1, s1);
            _mm_storeh_pd(r + 1, s1);
            return;
        }
    }
    this->process(x, count);
    other.process(otherX, count);
}

template <typename T> void Scalar<T>::processSample(T* x)
{
    this->processSampleThroughStages(x);
}

// The member definitions live in this source, so these instantiations provide them to other
// sources for float and double.
template class Biquad<float>;
template class Biquad<double>;
template class Scalar<float>;
template class Scalar<double>;

} // namespace vZYL_biquad
