// The built VST3 and LV2 bundles prepared by a host at rates the plug-in leaves untouched, through the
// framework's hosting as a host prepares them: the plug-in asks for no more memory than at a rate it
// serves, however absurd the rate.
#include "support/HostedFormats.h"
#include "vector/fft/CAllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using quandrel::test::Kind;
} // namespace

TEST(HostRates, RatesLeftUntouchedAskForNoMoreMemoryThanAServedRate)
{
    REQUIRE_C_ALLOCATION_COUNTING();
    juce::ScopedJuceInitialiser_GUI gui;
    for (const Kind kind : {Kind::vst3, Kind::lv2})
    {
        SCOPED_TRACE(kind == Kind::vst3 ? "VST3" : "LV2");
        auto hosted = quandrel::test::loadBundle(kind);
        ASSERT_NE(hosted.instance, nullptr);
        auto& plugin = *hosted.instance;
        // What preparing at a served rate asks for, from another one (the LV2 hosting makes a new
        // instance of the plug-in for a new rate).
        plugin.prepareToPlay(44100.0, 512);
        plugin.releaseResources();
        const auto before = cAllocatedBytes();
        plugin.prepareToPlay(48000.0, 512);
        const auto served = cAllocatedBytes() - before;
        plugin.releaseResources();
        ASSERT_GT(served, 0u);

        for (const double rate : {10.0e6, 2147483647.0, 1.0})
        {
            plugin.prepareToPlay(48000.0, 512);
            plugin.releaseResources();
            const auto start = cAllocatedBytes();
            plugin.prepareToPlay(rate, 512);
            const auto asked = cAllocatedBytes() - start;
            EXPECT_LE(asked, served) << rate << " Hz asked for " << asked << " bytes, 48 kHz for " << served;
            plugin.releaseResources();
        }
    }
}
