// Tests of the bypass switch and the crossfaded switch: fade length and shape, the dry delay, and
// no step in the output at any switch after the first.
#include "dsp/blocks/ZYLOnOff.h"
#include "dsp/blocks/ZYLSwitcheroo.h"

#include "KernelSetLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double sineHz = 440.0;
const double sineStep = 2.0 * M_PI * sineHz / fs; // the sine's own largest sample-to-sample step

double sine (long i) { return std::sin (sineStep * static_cast<double> (i)); }

// Drives the bypass: input = a steady sine, wet = the input inverted at half level (a very different
// processed signal). Calls control(block) before each block; returns the output of channel 0.
std::vector<float> runBypass (ZYLOnOff<float>& bypass, unsigned blocks, unsigned n,
                              const std::function<void (unsigned)>& control, unsigned latency = 0)
{
    ZYLAudioBuffer<float> in (1, n), wet (2, n);
    std::vector<float> out;
    long t = 0;
    for (unsigned b = 0; b < blocks; ++b)
    {
        control (b);
        for (unsigned i = 0; i < n; ++i)
            in.mChannels[0][i] = static_cast<float> (sine (t + i));
        bypass.preProcessFill (&in, n);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                wet.mChannels[c][i] = -0.5f * static_cast<float> (sine (t + i - latency));
        bypass.process (&wet, n, latency);
        out.insert (out.end(), wet.mChannels[0], wet.mChannels[0] + n);
        t += n;
    }
    return out;
}

double largestJump (const std::vector<float>& x, size_t from = 1)
{
    double jump = 0;
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
        jump = std::max (jump, std::abs (static_cast<double> (x[i]) - x[i - 1]));
    return jump;
}

} // namespace

TEST (ZYLOnOff, BypassCrossfadesLinearlyOver50ms)
{
    ZYLOnOff<float> bypass (2, 480, 0, &fs);
    EXPECT_TRUE (bypass.isOn());
    EXPECT_EQ (bypass.mSwitch.mTimingMs, 50.0f);
    EXPECT_FLOAT_EQ (bypass.mSwitch.mRamp.mRate, static_cast<float> (20.0 / fs));

    ZYLAudioBuffer<float> in (1, 480), wet (2, 480);
    std::vector<float> out;
    for (int b = 0; b < 8; ++b)
    {
        if (b == 1)
            bypass.setOn (false);
        for (unsigned i = 0; i < 480; ++i)
        {
            in.mChannels[0][i] = 0.0f;  // dry
            wet.mChannels[0][i] = 1.0f; // wet
            wet.mChannels[1][i] = 1.0f;
        }
        bypass.preProcessFill (&in, 480);
        bypass.process (&wet, 480, 0);
        out.insert (out.end(), wet.mChannels[0], wet.mChannels[0] + 480);
    }
    // Block 0 is wet; the fade runs over the 2400 samples from 480 on; halfway is the mean.
    EXPECT_EQ (out[479], 1.0f);
    EXPECT_LT (out[480], 1.0f);
    EXPECT_GT (out[480 + 2398], 0.0f);
    EXPECT_NEAR (out[480 + 2399], 0.0f, 1e-6f);
    EXPECT_NEAR (out[480 + 1199], 0.5f, 1e-5f);
    for (size_t i = 480 + 2400; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    EXPECT_FALSE (bypass.isOn());
    EXPECT_FALSE (bypass.isFading());
}

TEST (ZYLOnOff, ChangeDuringTheFadeIsTakenUpAfterIt)
{
    ZYLOnOff<float> bypass (1, 480, 0, &fs);
    std::vector<std::pair<bool, bool>> states; // states[k]: (value, fading) after block k
    runBypass (bypass, 20, 480, [&] (unsigned b) {
        if (b > 0)
            states.emplace_back (bypass.isOn(), bypass.isFading());
        if (b == 1)
            bypass.setOn (false);
        if (b == 3)
            bypass.setOn (true);
    });
    // Blocks 1..5 ramp to off, block 6 rests at the end of the ramp, block 7 ends the switch; the
    // waiting request starts the fade back on in block 8 and it ends in block 14.
    EXPECT_EQ (states[1], std::make_pair (true, true));
    EXPECT_EQ (states[6], std::make_pair (true, true));
    EXPECT_EQ (states[7], std::make_pair (false, false));
    EXPECT_EQ (states[8], std::make_pair (false, true));
    EXPECT_EQ (states[13], std::make_pair (false, true));
    EXPECT_EQ (states[14], std::make_pair (true, false));
    EXPECT_EQ (states.back(), std::make_pair (true, false));
}

TEST (ZYLOnOff, NoStepAtAnySwitchAfterTheFirst)
{
    blocks_test::forEachKernelSet ([&] (const std::string&) {
        ZYLOnOff<float> bypass (2, 256, 0, &fs);
        // The first setting after construction lands at once by design.
        const auto first = runBypass (bypass, 1, 256, [&] (unsigned) { bypass.setOn (false); });
        EXPECT_NEAR (first[10], sine (10), 1e-6);

        // Then switches at odd moments: in mid-fade, requests that come straight back (at rest and
        // during a fade), and settings repeated every block.
        const auto out = runBypass (bypass, 120, 256, [&] (unsigned b) {
            auto& sw = bypass.mSwitch;
            if (b == 3 || b == 20 || b == 24 || b == 75)
                bypass.setOn (! sw.mTarget);
            if (b == 40 || b == 27)
            {
                const bool keep = sw.mTarget;
                bypass.setOn (! keep);
                bypass.setOn (keep);
            }
            bypass.setOn (sw.mTarget);
        });
        EXPECT_LT (largestJump (out), sineStep + 0.003);
    });
}

TEST (ZYLOnOff, DryPathIsDelayedByTheLatencyAndFedFromOneChannel)
{
    ZYLOnOff<float> bypass (2, 64, 100, &fs);
    ASSERT_NE (bypass.mDelay, nullptr);
    ZYLAudioBuffer<float> in (1, 64), wet (2, 64);
    long t = 0;
    for (int b = 0; b < 6; ++b)
    {
        if (b == 0)
            bypass.setOn (false);
        for (unsigned i = 0; i < 64; ++i)
            in.mChannels[0][i] = static_cast<float> (t + i + 1);
        EXPECT_TRUE (bypass.preProcessFill (&in, 64));
        bypass.process (&wet, 64, 100);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 64; ++i)
            {
                const long source = t + i + 1 - 100;
                ASSERT_EQ (wet.mChannels[c][i], source > 0 ? static_cast<float> (source) : 0.0f)
                    << "block " << b << " ch " << c << " i " << i;
            }
        t += 64;
    }
}

TEST (ZYLOnOff, EqualPowerCrossfadedSwitchHasNoStep)
{
    blocks_test::forEachKernelSet ([&] (const std::string&) {
        ZYLCrossfaded<double, bool> sw (128, fs, ZYLCrossfaded<double>::EqualPower);
        sw.setTiming (20.0);
        std::vector<float> out;
        long t = 0;
        for (int b = 0; b < 100; ++b)
        {
            if (b % 17 == 5)
                sw.request (! sw.mTarget);
            sw.step (128);
            double on[128], off[128], y[128];
            for (int i = 0; i < 128; ++i)
            {
                on[i] = -0.5 * sine (t + i);
                off[i] = sine (t + i);
            }
            double* oldSignal = sw.mValue ? on : off;
            double* newSignal = sw.mValue ? off : on;
            if (sw.mFading)
                sw.mix (oldSignal, newSignal, y, 128);
            else
                std::copy (oldSignal, oldSignal + 128, y);
            for (int i = 0; i < 128; ++i)
                out.push_back (static_cast<float> (y[i]));
            t += 128;
        }
        EXPECT_LT (largestJump (out), sineStep + 0.01);
    });
}

