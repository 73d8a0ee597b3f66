// A plain, sample-by-sample limiter gain computer with the C library's logarithm and exponential,
// written straight from the recurrence: the oracle for the vectorised one and for the opto stage.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace lmtr_reference
{
template <typename T> struct Settings
{
    T sampleRate = T(48000);
    T threshold = T(1);
    T clipScale = T(1);
    bool linked = false;
    bool softClip = false;
    T attackScale = T(0.013), attackFloor = T(0.00025), releaseScale = T(0.295), releaseFloor = T(0.0025);
};

/** Replaces the levels in x (one vector per channel, equal lengths) by gains; env holds one envelope
    per channel and is updated. The constants are rounded to T as the limiter keeps them. */
template <typename T> void run(const Settings<T>& s, std::vector<std::vector<T>>& x, std::vector<double>& env)
{
    const size_t channels = x.size(), n = x[0].size();
    const bool linked = s.linked && channels >= 2;
    if (linked)
        for (size_t c = 1; c < channels; ++c)
            for (size_t i = 0; i < n; ++i)
                if (x[c][i] > x[0][i] || std::isnan(x[0][i]))
                    x[0][i] = x[c][i];
    for (size_t c = 0; c < (linked ? 1 : channels); ++c)
    {
        double e = env[c];
        for (size_t i = 0; i < n; ++i)
        {
            T v = x[c][i];
            if (s.softClip)
                v = s.clipScale * std::atan(v / s.clipScale);
            const T target = v > s.threshold ? s.threshold / v : T(1);
            T time = T(-1);
            if (target - e < -1e-6)
                time = s.attackScale / (std::pow(std::log(target), T(2)) * T(18.861169701161398) + T(1)) +
                       s.attackFloor;
            else if (target - e > 1e-6)
                time = s.releaseScale / (std::pow(std::log(target), T(2)) * T(8.382742089405065) + T(1)) +
                       s.releaseFloor;
            if (time > T(0))
            {
                const T g = std::exp(T(-3.912023005428145) / (time * s.sampleRate));
                e = (e - target) * g + target;
            }
            x[c][i] = T(e);
        }
        env[c] = e;
    }
    if (linked)
        for (size_t c = 1; c < channels; ++c)
        {
            x[c] = x[0];
            env[c] = env[0];
        }
}
} // namespace lmtr_reference
