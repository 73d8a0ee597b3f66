// Designers handed out per open scope, and Kaiser windows kept once per process while in use.
#include "dsp/blocks/fir/ZYLFR2FIRShare.h"

#include "platform/NeverDestroyed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace
{
// Modified Bessel function of the first kind, order 0: 33 terms of its power series in extended
// precision, enough for the window parameters used here (beta up to a few tens).
long double besselI0(long double x)
{
    const long double half = x / 2.0L;
    long double term = 1.0L, sum = 1.0L;
    for (int m = 1; m <= 32; ++m)
    {
        term *= half / static_cast<long double>(m);
        sum += term * term;
    }
    return sum;
}

template <typename T> ZYLFR2FIRShare<T>*& openShare() noexcept
{
    thread_local ZYLFR2FIRShare<T>* share = nullptr;
    return share;
}

// Kaiser window: symmetric for linear phase; for minimum phase its falling half, 1 at tap 0, since the
// energy of a minimum-phase response sits at the start.
template <typename T>
void fillKaiserWindow(ZYLArray<T>& window, unsigned int L, T windowParam, bool linearPhase)
{
    const long double M = static_cast<long double>(L - 1);
    const long double beta = linearPhase ? static_cast<long double>(windowParam) * 30720.0L / L
                                         : static_cast<long double>(windowParam) * 61440.0L / L;
    const long double norm = besselI0(beta);
    for (unsigned int k = 0; k < L; ++k)
    {
        const long double x = linearPhase ? static_cast<long double>(k) : (M - k) / 2.0L;
        const long double arg = (2.0L / M) * std::sqrt(std::max(x * M - x * x, 0.0L));
        window.data[k] = T(besselI0(beta * arg) / norm);
    }
}
} // namespace

template <typename T> ZYLFR2FIRShare<T>::Scope::Scope(ZYLFR2FIRShare& share) noexcept : mOuter(openShare<T>())
{
    openShare<T>() = &share;
}

template <typename T> ZYLFR2FIRShare<T>::Scope::~Scope()
{
    openShare<T>() = mOuter;
}

template <typename T> ZYLFR2FIRShare<T>* ZYLFR2FIRShare<T>::current() noexcept
{
    return openShare<T>();
}

template <typename T>
std::shared_ptr<ZYLFR2FIR<T>> ZYLFR2FIRShare<T>::designer(const double* sampleRate, unsigned int length,
                                                          bool linearPhase)
{
    const double rate = sampleRate != nullptr ? *sampleRate : 0.0;
    for (const auto& d : mDesigners)
    {
        if (d->mLinearPhase == linearPhase && d->mSampleRate == rate && d->mFftSize >= length &&
            d->mHalfSize < length)
            return d;
    }
    auto made = std::make_shared<ZYLFR2FIR<T>>(sampleRate, length, linearPhase);
    mDesigners.push_back(made);
    return made;
}

template <typename T>
std::shared_ptr<const ZYLArray<T>> zylSharedKaiserWindow(unsigned int length, T windowParam, bool linearPhase)
{
    // Keyed by the parameter's bits: windows of parameters that compare equal but differ in bits (0
    // and -0) are computed apart, as each would be on its own.
    using Key = std::tuple<unsigned int, std::uint64_t, bool>;
    static std::mutex lock;
    // Never destroyed: an engine may still be built while the exit handlers run.
    static NeverDestroyed<std::map<Key, std::weak_ptr<const ZYLArray<T>>>> windows;

    const double param = double(windowParam);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &param, sizeof(bits));
    const Key key{length, bits, linearPhase};

    const std::lock_guard<std::mutex> guard(lock);
    if (auto known = windows.get()[key].lock())
        return known;
    auto window = std::make_shared<ZYLArray<T>>(length, false);
    fillKaiserWindow(*window, length, windowParam, linearPhase);
    windows.get()[key] = window;
    return window;
}

template class ZYLFR2FIRShare<double>;
template std::shared_ptr<const ZYLArray<double>> zylSharedKaiserWindow<double>(unsigned int, double, bool);
