// Biquad section design. Butterworth sections are the bilinear transform of the analogue prototype with
// a prewarped corner; the high-pass is the low-pass designed at the mirrored frequency and mapped back
// with z -> -z. A non-zero gain multiplies every second-order section's Q by the same factor, so that
// the corner rises by about that many decibels. The shelves, peak, band-pass, low-pass, high-pass and
// notch follow the Audio EQ Cookbook; the all-pass maps (s - w) / (s + w) without prewarping.
#include "dsp/blocks/biquad/ZYLBiquadCoefGen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr double dbToNeperPerAmplitude = 0.11512925464970228; // ln 10 / 20
constexpr double largestOrder = 65535.0;                      // far beyond any list the callers size

template <typename T> unsigned truncatedOrder(T order)
{
    // Written as a negated comparison so that NaN, which fails every comparison, gives 0 just as a
    // negative order does.
    if (!(order >= T(0)))
        return 0;
    // The limit comes before the cast, since converting a value too large for unsigned is
    // undefined. The fraction is dropped: 3.7 gives 3.
    return static_cast<unsigned>(std::min<T>(order, T(largestOrder)));
}

template <typename T> T clampedFrequency(T sampleRate, T frequency)
{
    // Stops at 0.495 of the sample rate (23760 Hz at 48 kHz), which keeps the tangent in
    // butterworth() short of its pole at half the rate.
    return std::min(frequency, sampleRate * T(0.5) * T(0.99));
}

template <typename T, typename Coefs> bool put(std::vector<Coefs>& records, unsigned index, const Coefs& c)
{
    // The list keeps the size its owner gave it, so a design never allocates here; a section that
    // does not fit is refused.
    if (index >= records.size())
        return false;
    records[index] = c;
    return true;
}
} // namespace

template <typename T> unsigned ZYLBiquadCoefGen<T>::sectionCount(ZYLBiquadType type, T order)
{
    const unsigned n = truncatedOrder(order);
    switch (type)
    {
    case ButterworthLowPass:
    case ButterworthHighPass:
        // One section per pole pair and one for an odd pole: order 5 needs 2 + 1 = 3.
        return n / 2 + n % 2;
    case LinkwitzRileyLowPass:
    case LinkwitzRileyHighPass:
    {
        if (order == T(2))
            return 1;
        const unsigned half = truncatedOrder(order * T(0.5));
        // Must agree with linkwitzRiley(), which halves the order before truncating it and writes
        // that Butterworth twice: order 6 gives half 3, so 2 * (1 + 1) = 4 sections.
        return 2 * (half / 2 + half % 2);
    }
    case LowShelf:
    case HighShelf:
    case Peak:
    case BandPass:
    case AllPass:
    case Gain:
    case LowPass:
    case HighPass:
    case Notch:
        return 1;
    }
    return 0;
}

template <typename T>
unsigned ZYLBiquadCoefGen<T>::butterworth(std::vector<BiquadCoefs>& records, T sampleRate, T frequency, T gain,
                                          T order, bool highPass)
{
    T f = clampedFrequency(sampleRate, frequency);
    if (highPass)
        f = T(1) / (T(2) / sampleRate) - f;

    const T k = std::tan(std::numbers::pi_v<T> * f / sampleRate);
    const T k2 = k * k;
    const unsigned n = truncatedOrder(order);
    const unsigned pairs = n / 2;

    T damping = T(-2);
    // Without a pole pair there is no Q to raise, and the root taken below would divide by zero.
    if (gain != T(0) && pairs > 0)
    {
        const unsigned even = n & ~1u;
        // At the corner each pair's magnitude is its Q, so the factors multiply up to 2^(gain /
        // 6). For gain 6 and order 4, rho is 4^(1/4) = 1.414, and two pairs double the corner,
        // about 6 dB.
        const T rho = std::pow(std::pow(T(2), gain / T(3)), T(1) / T(even));
        damping = T(-2) / rho;
    }

    unsigned written = 0;
    for (unsigned i = 1; i <= pairs; ++i)
    {
        // These angles lie between pi/2 and pi, so c is negative and, with the negative damping,
        // cdk is positive for positive k. For order 2 without gain, c * damping is 1.414, which is
        // 1/Q.
        const T c = std::cos(T(2 * i + n - 1) * std::numbers::pi_v<T> / T(2 * n));
        const T cdk = c * damping * k;
        // Left unnormalised; ZYLBiquad divides by a0 when it appends. With k = 1 and order 2 the
        // numerator sums to 4 and the denominator to 3.414 + 0 + 0.586 = 4, a gain of 1 at DC.
        BiquadCoefs s{k2, T(2) * k2, k2, T(1) + cdk + k2, T(2) * k2 - T(2), T(1) - cdk + k2};
        if (highPass)
        {
            // Putting -z for z changes the sign of the odd powers only, which moves the unity gain
            // from DC to half the sample rate.
            s.b1 = -s.b1;
            s.a1 = -s.a1;
        }
        if (!put<T>(records, written, s))
            return written;
        ++written;
    }

    if (n % 2 == 1)
    {
        // The odd pole is real and has no Q, so gain leaves it alone. g makes the passband gain 2g
        // / (1 - p) = 1.
        const T p = (T(1) - k) / (T(1) + k);
        const T g = (T(1) - p) / T(2);
        const BiquadCoefs s = highPass ? BiquadCoefs{g, -g, T(0), T(1), p, T(0)}
                                       : BiquadCoefs{g, g, T(0), T(1), -p, T(0)};
        if (put<T>(records, written, s))
            ++written;
    }
    return written;
}

template <typename T>
unsigned ZYLBiquadCoefGen<T>::linkwitzRiley(std::vector<BiquadCoefs>& records, T sampleRate, T frequency,
                                            T gain, T order, bool highPass)
{
    // Two equal first-order filters in series are one section of Q 0.5. invert is passed as false
    // because the outer getCoefsForSpecs() applies it to the result; passing it on would negate
    // twice.
    if (order == T(2))
        return getCoefsForSpecs(records, sampleRate, frequency, T(0), T(0.5), T(0), highPass ? HighPass : LowPass,
                                false);

    const unsigned half = butterworth(records, sampleRate, frequency, gain, order * T(0.5), highPass);
    unsigned written = half;
    for (unsigned i = 0; i < half; ++i)
    {
        // If the list filled up during the first half, the first copy already fails and only the
        // sections written are counted.
        if (!put<T>(records, half + i, records[i]))
            break;
        ++written;
    }
    return written;
}

template <typename T>
unsigned ZYLBiquadCoefGen<T>::getCoefsForSpecs(std::vector<BiquadCoefs>& records, T sampleRate, T frequency,
                                               T gain, T q, T order, ZYLBiquadType type, bool invert)
{
    constexpr T twoPi = T(2) * std::numbers::pi_v<T>;
    unsigned count = 0;

    switch (type)
    {
    case ButterworthLowPass:
    case ButterworthHighPass:
        count = butterworth(records, sampleRate, frequency, gain, order, type == ButterworthHighPass);
        break;

    case LinkwitzRileyLowPass:
    case LinkwitzRileyHighPass:
        count = linkwitzRiley(records, sampleRate, frequency, gain, order, type == LinkwitzRileyHighPass);
        break;

    case LowShelf:
    case HighShelf:
    {
        const T w = clampedFrequency(sampleRate, frequency) * twoPi * (T(1) / sampleRate);
        const T a = std::pow(T(10), gain / T(40));
        // Here q is the shelf slope. The limit keeps the square root below from going negative:
        // for a = 2 it is 5, where (1/5 - 1) * 2.5 + 2 is just 0. At 0 dB the limit is infinite
        // and q stands.
        const T slope = std::min(q, (a * a + T(1)) / ((a - T(1)) * (a - T(1))));
        const T cw = std::cos(w);
        const T alpha = std::sin(w) / T(2) * std::sqrt((T(1) / slope - T(1)) * (a + T(1) / a) + T(2));
        const T beta = T(2) * std::sqrt(a) * alpha;
        BiquadCoefs s;
        if (type == LowShelf)
            s = {a * ((a + 1) - (a - 1) * cw + beta), T(2) * a * ((a - 1) - (a + 1) * cw),
                 a * ((a + 1) - (a - 1) * cw - beta), (a + 1) + (a - 1) * cw + beta,
                 T(-2) * ((a - 1) + (a + 1) * cw),    (a + 1) + (a - 1) * cw - beta};
        else
            s = {a * ((a + 1) + (a - 1) * cw + beta), T(-2) * a * ((a - 1) + (a + 1) * cw),
                 a * ((a + 1) + (a - 1) * cw - beta), (a + 1) - (a - 1) * cw + beta,
                 T(2) * ((a - 1) - (a + 1) * cw),     (a + 1) - (a - 1) * cw - beta};
        count = put<T>(records, 0, s) ? 1 : 0;
        break;
    }

    case Peak:
    {
        const T w = clampedFrequency(sampleRate, frequency) * twoPi * (T(1) / sampleRate);
        const T a = std::pow(T(10), gain / T(40));
        const T alpha = std::sin(w) / (T(2) * q);
        const T cw2 = T(-2) * std::cos(w);
        // At the centre the gain is a * a. Negating gain turns a into 1/a and swaps numerator and
        // denominator, so a cut exactly undoes the equal boost.
        count = put<T>(records, 0, BiquadCoefs{T(1) + alpha * a, cw2, T(1) - alpha * a, T(1) + alpha / a, cw2,
                                               T(1) - alpha / a})
                    ? 1
                    : 0;
        break;
    }

    case BandPass:
    {
        // Unlike the shelves and the peak, this takes the frequency unclamped; alpha is positive,
        // for positive q, only below half the sample rate.
        const T w = (frequency / sampleRate) * twoPi;
        const T alpha = std::sin(w) / (T(2) * q);
        const T k = std::exp(gain * T(dbToNeperPerAmplitude));
        count = put<T>(records, 0,
                       BiquadCoefs{k * alpha, T(0), -k * alpha, T(1) + alpha, T(-2) * std::cos(w), T(1) - alpha})
                    ? 1
                    : 0;
        break;
    }

    case AllPass:
    {
        // d is the bilinear factor 2 * sampleRate divided by w, so w itself drops out of the
        // section. The gain is -1 at DC and +1 at half the sample rate.
        const T d = (sampleRate / (frequency * twoPi)) * T(2);
        count = put<T>(records, 0, BiquadCoefs{d - T(1), T(-1) - d, T(0), d + T(1), T(1) - d, T(0)}) ? 1 : 0;
        break;
    }

    case Gain:
        count = put<T>(records, 0,
                       BiquadCoefs{std::exp(gain * T(dbToNeperPerAmplitude)), T(0), T(0), T(1), T(0), T(0)})
                    ? 1
                    : 0;
        break;

    case LowPass:
    case HighPass:
    case Notch:
    {
        const T w = (frequency * twoPi) / sampleRate;
        const T alpha = std::sin(w) / (T(2) * q);
        const T cw = std::cos(w);
        // The three types share their poles and differ only in the numerator. gain is not used,
        // and order 2 of linkwitzRiley() also arrives here.
        BiquadCoefs s{T(0), T(0), T(0), T(1) + alpha, T(-2) * cw, T(1) - alpha};
        if (type == LowPass)
        {
            s.b0 = (T(1) - cw) / T(2);
            s.b1 = T(1) - cw;
            s.b2 = s.b0;
        }
        else if (type == HighPass)
        {
            s.b0 = (T(1) + cw) / T(2);
            s.b1 = -(T(1) + cw);
            s.b2 = s.b0;
        }
        else
        {
            s.b0 = T(1);
            s.b1 = T(-2) * cw;
            s.b2 = T(1);
        }
        count = put<T>(records, 0, s) ? 1 : 0;
        break;
    }
    }

    // Negating one numerator flips the whole cascade; doing it to both of two sections would
    // cancel out. The count check keeps records[0] from being touched when nothing was written.
    if (invert && count > 0)
    {
        records[0].b0 = -records[0].b0;
        records[0].b1 = -records[0].b1;
        records[0].b2 = -records[0].b2;
    }
    return count;
}

template class ZYLBiquadCoefGen<double>;
