// The engine host offline (a host's export): quality-mode changes wait for the work thread instead of
// fading, so a render is the same however long the builds take; the latency is told within the block
// of the swap; a wait past its limit goes on as in real time and says so once; the wow's random drift
// repeats; a render after real-time blocks is that of a new engine host, whatever they left in motion.
#include "EngineHostRig.h"
#include "FactorySettings.h"

#include "dsp/engine/ZYL0717DSP.h"
#include "support/RenderDifference.h"
#include "support/Waiting.h"
#include "tools/host/DemoSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace EngineHostRig;

namespace
{
constexpr double rate = 48000.0;

/** Chain engines whose every build after the first two (made at construction) first sleeps. */
ZYLPublicDSP::EngineFactory slowBuilds(std::chrono::milliseconds hold)
{
    auto count = std::make_shared<std::atomic<int>>(0);
    return [hold, count](unsigned int block, double sampleRate, unsigned int ins, unsigned int outs,
                         unsigned int sides, unsigned int factor) -> std::shared_ptr<ZYLAbstractDSP>
    {
        if (++*count > 2)
            std::this_thread::sleep_for(hold);
        return std::make_shared<ZYL0717DSP>(block, sampleRate, ins, outs, sides, factor);
    };
}

/** What an offline render saw besides its output. */
struct OfflineRender
{
    std::vector<std::vector<float>> output;
    /** Every block ended with the swap fade at rest at full gain. */
    bool neverFaded = true;
    /** The latency read by the latency notices, in the order of the swaps. */
    std::vector<unsigned int> toldLatencies;
    /** The latency in effect after each swap block. */
    std::vector<unsigned int> latenciesAfterSwapBlocks;
};

struct LatencyListener : KivSignals::Trackable
{
    ZYLPublicDSP* host = nullptr;
    std::vector<unsigned int>* told = nullptr;
    void latency() { told->push_back(host->getEffectiveLatency()); }
};

/** Renders a stereo test signal offline in blocks of n with the given values, the high-quality mode on
    from frame on and off from frame off. */
OfflineRender renderOffline(unsigned int n, std::size_t frames, std::size_t on, std::size_t off,
                            const std::array<float, ZYL0717ParameterCount>& settings,
                            ZYLPublicDSP::EngineFactory factory = {})
{
    ZYLPublicDSP host(n, rate, 2, 2, 0, false, std::move(factory));
    host.setNonRealtime(true);
    OfflineRender result;
    LatencyListener listener;
    listener.host = &host;
    listener.told = &result.toldLatencies;
    host.mLatencySignal.connectWithArgs(&LatencyListener::latency, &listener);

    ZYLAudioBuffer<float> in(2, n), out(2, n);
    result.output.assign(2, {});
    auto values = settings;
    for (std::size_t done = 0; done < frames; done += n)
    {
        const unsigned int m = unsigned(std::min<std::size_t>(n, frames - done));
        for (unsigned int c = 0; c < 2; ++c)
            for (unsigned int i = 0; i < m; ++i)
                in.mChannels[c][i] = sine(220.0 + 110.0 * c, rate, done + i, 0.5);
        values[Id::HQMode] = done >= on && done < off ? 1.0f : 0.0f;
        const std::size_t swapsBefore = result.toldLatencies.size();
        for (unsigned int id = 0; id < values.size(); ++id)
            host.setParameter(id, values[id]);
        host.renderBlock(in, out, m);
        if (result.toldLatencies.size() != swapsBefore)
            result.latenciesAfterSwapBlocks.push_back(host.getEffectiveLatency());
        result.neverFaded = result.neverFaded && host.mFade->mOutput == 1.0f && !host.mFade->isEasing();
        for (unsigned int c = 0; c < 2; ++c)
            result.output[c].insert(result.output[c].end(), out.mChannels[c], out.mChannels[c] + m);
    }
    return result;
}

/** The largest difference between two renders in dB of full scale (-inf when equal). */
double largestDifferenceDb(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    double largest = 0.0;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i)
            largest = std::max(largest, double(std::fabs(a[c][i] - b[c][i])));
    return toDb(largest);
}
} // namespace

TEST(ZYLPublicDSPOffline, BuildsHeldBackTwoSecondsLeaveTheRenderUnchangedAtEveryBlockSize)
{
    // A quarter of a second with the high-quality mode on in the middle: two builds, each held back
    // for 2 s, against the same render with builds at full speed. The four block sizes run side by
    // side, so the test waits for the holds about once.
    constexpr std::size_t frames = 12000, on = 3000, off = 8000;
    const unsigned int blockSizes[] = {1, 61, 512, 4096};
    std::vector<std::future<std::pair<OfflineRender, OfflineRender>>> renders;
    for (const unsigned int n : blockSizes)
        renders.push_back(std::async(std::launch::async,
                                     [n]
                                     {
                                         auto held =
                                             renderOffline(n, frames, on, off, everySection(),
                                                           slowBuilds(std::chrono::milliseconds(2000)));
                                         auto quick = renderOffline(n, frames, on, off, everySection());
                                         return std::make_pair(std::move(held), std::move(quick));
                                     }));
    for (std::size_t k = 0; k < renders.size(); ++k)
    {
        const auto [held, quick] = renders[k].get();
        SCOPED_TRACE("blocks of " + std::to_string(blockSizes[k]));
        EXPECT_LT(largestDifferenceDb(held.output, quick.output), -120.0);
        EXPECT_TRUE(held.neverFaded);
        // On and off: two swaps, each told with the latency of the engine it brought in.
        ASSERT_EQ(held.toldLatencies.size(), 2u);
        EXPECT_GT(held.toldLatencies[0], held.toldLatencies[1]);
        EXPECT_EQ(held.latenciesAfterSwapBlocks, held.toldLatencies);
        // Neither render is silent where the swaps were.
        double peak = 0.0;
        for (std::size_t i = on; i < on + 2400; ++i)
            peak = std::max(peak, double(std::fabs(held.output[0][i])));
        EXPECT_GT(peak, 0.05);
    }
}

TEST(ZYLPublicDSPOffline, TheFirstBlockAfterAResetSwapsAtOnce)
{
    // As a host's export starts: prepared with the mode off, reset, then the mode on in the first
    // block, while the prepared engine is still being released.
    ZYLPublicDSP host(256, rate, 2, 2, 0, false, slowBuilds(std::chrono::milliseconds(300)));
    host.setWorkDelay([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    ZYLAudioBuffer<float> in(2, 256), out(2, 256);
    auto values = defaults();
    values[Id::HQMode] = 0.0f;
    for (unsigned int id = 0; id < values.size(); ++id)
        host.setParameter(id, values[id]);
    host.renderBlock(in, out, 256);
    host.reset();

    host.setNonRealtime(true);
    for (unsigned int c = 0; c < 2; ++c)
        for (unsigned int i = 0; i < 256; ++i)
            in.mChannels[c][i] = sine(440.0, rate, i, 0.5);
    values[Id::HQMode] = 1.0f;
    for (unsigned int id = 0; id < values.size(); ++id)
        host.setParameter(id, values[id]);
    host.renderBlock(in, out, 256);
    EXPECT_TRUE(host.isHQActive());
    EXPECT_EQ(host.getEffectiveLatency(), host.latencyOf(*host.getActive()));
    EXPECT_EQ(host.mFade->mOutput, 1.0f);
    EXPECT_FALSE(host.mFade->isEasing());
}

TEST(ZYLPublicDSPOffline, AWaitPastItsLimitGoesOnAsInRealTimeAndSaysSoOnce)
{
    ZYLPublicDSP host(128, rate, 2, 2, 0, false, slowBuilds(std::chrono::milliseconds(1500)));
    host.setOfflineWaitLimit(std::chrono::milliseconds(200));
    ZYLAudioBuffer<float> in(2, 128), out(2, 128);
    auto values = defaults();
    auto block = [&](float hq)
    {
        values[Id::HQMode] = hq;
        for (unsigned int id = 0; id < values.size(); ++id)
            host.setParameter(id, values[id]);
        host.renderBlock(in, out, 128);
    };
    // The prepared engine is released first, in real time, so that only the build below is waited for.
    block(0.0f);
    while (host.isPending())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host.setNonRealtime(true);

    testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    block(1.0f);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_LT(waited, std::chrono::milliseconds(1200)) << "the block returned before the build ended";
    EXPECT_FALSE(host.isHQActive());
    EXPECT_TRUE(host.mFade->isEasing()) << "the fade runs as in real time";
    // Later blocks of the same change do not wait again; the swap follows once ready and silent, and
    // the fade comes back as in real time.
    const auto settled = [&]
    { return host.mFade->mOutput == 1.0f && !host.mFade->isEasing() && !host.isPending(); };
    bool fadedIn = false;
    for (const quandrel::test::Deadline deadline; !deadline.passed() && !(host.isHQActive() && settled());)
    {
        block(1.0f);
        fadedIn = fadedIn || (host.isHQActive() && host.mFade->isEasing());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_TRUE(host.isHQActive());
    EXPECT_TRUE(fadedIn);
    // The next change waits again, past the limit again, but says nothing more.
    for (const quandrel::test::Deadline deadline; !deadline.passed() && !(!host.isHQActive() && settled());)
    {
        block(0.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(host.isHQActive());
    EXPECT_NE(said.find("waited longer than 200 ms"), std::string::npos) << said;
    EXPECT_EQ(said.find("longer than", said.find("longer than") + 1), std::string::npos) << said;
}

TEST(ZYLPublicDSPOffline, TheWowDriftRepeatsOffline)
{
    // The drift draws from the system's random device in real time; offline two renders agree.
    auto settings = everySection();
    settings[Id::TapeWowRandomization] = 70.0f;
    settings[Id::TapeWowRandomizationEnabled] = 1.0f;
    settings[Id::TapeWowAmount] = 60.0f;
    const auto first = renderOffline(512, 96000, 96000, 96000, settings);
    const auto second = renderOffline(512, 96000, 96000, 96000, settings);
    EXPECT_LT(largestDifferenceDb(first.output, second.output), -120.0);
}

// A host's export may start from a fresh instance (a session just opened, or an LV2 host that makes a
// new instance to prepare it) or from one that ran and was reset: the render must be the same. (The
// emphasis bands' biquads glided in from pass-through over their first millisecond, and a tilt
// designed in the block of a routing reset crossfaded in over 75 ms, and the tube ran its first blocks
// at the amount it was built with, and a tube switched off in another mode than its first crossfaded
// out over 250 ms, in a fresh engine only.) Every factory preset and every section at
// work, and a few single sections, in both quality modes as stored; the used host first runs a second
// of the demo signal, so every stage holds state that the reset must clear.
TEST(ZYLPublicDSPOffline, AResetHostRendersAsAFreshOneWithTheSameValues)
{
    auto rows = factorySettings();
    auto tilt = defaults();
    tilt[Id::EmphasisTilt] = -4.0f;
    auto resonance = defaults();
    resonance[Id::EmphasisResonanceLow] = 4.0f;
    resonance[Id::EmphasisSlopeLow] = 40.0f;
    auto tubeOff = flat();
    tubeOff[Id::EmphasisTilt] = -4.0f;
    auto filter = defaults();
    filter[Id::FilterResonanceHigh] = 6.0f;
    filter[Id::FilterSlopeLow] = -50.0f;
    rows.push_back({"emphasis tilt", tilt});
    rows.push_back({"emphasis band", resonance});
    rows.push_back({"filter section", filter});
    rows.push_back({"tube and tape at 0", tubeOff});
    // The tube switched off in a mode of its own: a new engine's first block switches mode and
    // bypass together.
    auto tubeSwitchedOff = defaults();
    tubeSwitchedOff[Id::TubeMode] = 4.0f;
    tubeSwitchedOff[Id::TubeAmount] = 130.0f;
    tubeSwitchedOff[Id::TubeOnOff] = 0.0f;
    rows.push_back({"tube switched off in the 6L6 mode", tubeSwitchedOff});

    const auto demo = quandrel::host::makeDemoSignal(rate, 1.5);
    const auto signal = [&demo](unsigned int c, std::size_t i) { return demo.getSample(int(c), int(i)); };
    const std::size_t before = std::size_t(rate), frames = std::size_t(0.5 * rate);
    const auto runRow = [&](const NamedSetting& row)
    {
        const bool hq = row.values[Id::HQMode] == 1.0f;
        Rig fresh(rate, 512, 2, 2, hq, row.values);
        fresh.host->setNonRealtime(true);
        std::vector<std::vector<float>> want;
        fresh.render(frames, signal, want, before);

        Rig used(rate, 512, 2, 2, hq, row.values);
        used.host->setNonRealtime(true);
        std::vector<std::vector<float>> ignored;
        used.render(before, signal, ignored);
        used.host->reset();
        std::vector<std::vector<float>> got;
        used.render(frames, signal, got, before);
        return std::make_pair(std::move(want), std::move(got));
    };
    for (const auto& row : rows)
    {
        const auto [want, got] = runRow(row);
        double worst = 0.0;
        std::size_t at = 0;
        for (unsigned int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < frames; ++i)
                if (const double d = std::abs(double(got[c][i]) - double(want[c][i])); d > worst)
                {
                    worst = d;
                    at = i;
                }
        EXPECT_EQ(worst, 0.0) << row.name << ": " << toDb(worst) << " dBFS at frame " << at;
    }
}

// A host may switch to offline processing (its export) right after real-time blocks, without a reset,
// while a change made just before still fades or ramps: a mode or the routing fades out and in over
// 100 ms, gains and depths ramp over 100 to 150 ms, a redesigned filter crossfades over 150 ms, the
// engine for the other quality mode is built and faded in, the bypass crossfades over 50 ms. The
// render is that of a new engine host rendering offline from its first block at the same values, to
// the bit, however many real-time blocks of 256 frames followed the change (0 to 40, most of them
// inside a fade), with audio, noise, ripple and wow running through them. (The offline render carried
// on what they left: the renders differed by up to +0.4 dBFS.)
TEST(ZYLPublicDSPOffline, TheRenderAfterRealTimeBlocksIsThatOfANewHostWhateverTheyLeftInMotion)
{
    struct Change
    {
        const char* name;
        Id::Id id;
        float before, after;
    };
    const Change changes[] = {{"tube mode", Id::TubeMode, 2.0f, 6.0f},
                              {"tape mode", Id::TapeMode, 1.0f, 4.0f},
                              {"processing order", Id::TubeTapeOrder, 0.0f, 1.0f},
                              {"high quality on", Id::HQMode, 0.0f, 1.0f},
                              {"high quality off", Id::HQMode, 1.0f, 0.0f},
                              {"drive", Id::Drive, 0.0f, 40.0f},
                              {"ripple amount", Id::TubeRippleAmount, 10.0f, 70.0f},
                              {"filter tilt", Id::FilterTilt, 0.0f, 9.0f},
                              {"opto amount", Id::OptoAmount, 20.0f, 150.0f},
                              {"master off", Id::MasterOnOff, 1.0f, 0.0f},
                              {"master on", Id::MasterOnOff, 0.0f, 1.0f}};
    constexpr unsigned int block = 256;
    constexpr std::size_t frames = std::size_t(0.5 * rate);
    const auto demo = quandrel::host::makeDemoSignal(rate, 1.0);
    const auto signal = [&demo](unsigned int c, std::size_t i) { return demo.getSample(int(c), int(i)); };
    for (const auto& change : changes)
        for (const std::size_t blocks : {0u, 1u, 3u, 9u, 19u, 40u})
        {
            auto before = everySection();
            before[change.id] = change.before;
            auto after = before;
            after[change.id] = change.after;
            const std::size_t start = (20 + blocks) * block;

            Rig used(rate, block, 2, 2, before[Id::HQMode] == 1.0f, before);
            used.host->mActive->setIsPlaying(true);
            std::vector<std::vector<float>> ignored, got;
            used.render(20 * block, signal, ignored);
            used.values = after;
            used.render(blocks * block, signal, ignored, 20 * block);
            used.host->setNonRealtime(true);
            used.render(frames, signal, got, start);

            Rig fresh(rate, block, 2, 2, after[Id::HQMode] == 1.0f, after);
            fresh.host->setNonRealtime(true);
            fresh.host->mActive->setIsPlaying(true);
            std::vector<std::vector<float>> want;
            fresh.render(frames, signal, want, start);
            EXPECT_EQ(quandrel::test::renderDifference(want, got, block), "")
                << change.name << ", " << blocks << " real-time blocks after the change";
        }
}
