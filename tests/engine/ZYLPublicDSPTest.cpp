// The engine host: the high-quality factor, quality-mode changes before and while audio runs, the
// work thread's builds and releases (and which thread builds and destroys engines), a failing build,
// reset during a change, new engines prepared for the values in force, the converters' state and the
// input held to finite values.
#include "EngineHostRig.h"

#include "dsp/blocks/ZYLAudioCircBuffer.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace EngineHostRig;

namespace
{
/** Records the order in which the engine host's two notices arrive. */
struct NoticeLog : KivSignals::Trackable
{
    std::string events;
    void latency() { events += "L"; }
    void engine() { events += "E"; }
    void attach(ZYLPublicDSP& host)
    {
        host.mLatencySignal.connectWithArgs(&NoticeLog::latency, this);
        host.mEngineSignal.connectWithArgs(&NoticeLog::engine, this);
    }
};

/** Builds chain engines for a host, recording the thread of every construction and destruction; a
    build can be held at a gate, and a chosen build can fail. */
struct EngineLog
{
    std::mutex mutex;
    std::condition_variable condition;
    bool gateOpen = true;
    int builds = 0;
    int failingBuild = -1;
    std::vector<std::thread::id> built;
    std::vector<std::thread::id> destroyed;

    ZYLPublicDSP::EngineFactory factory()
    {
        return [this](unsigned int block, double rate, unsigned int ins, unsigned int outs,
                      unsigned int sides, unsigned int factor) -> std::shared_ptr<ZYLAbstractDSP>
        {
            {
                std::unique_lock<std::mutex> lock(mutex);
                condition.wait(lock, [this] { return gateOpen; });
                built.push_back(std::this_thread::get_id());
                if (++builds == failingBuild)
                    throw std::bad_alloc();
            }
            return std::shared_ptr<ZYLAbstractDSP>(new ZYL0717DSP(block, rate, ins, outs, sides, factor),
                                                   [this](ZYLAbstractDSP* engine)
                                                   {
                                                       {
                                                           std::lock_guard<std::mutex> lock(mutex);
                                                           destroyed.push_back(std::this_thread::get_id());
                                                       }
                                                       delete engine;
                                                   });
        };
    }
    void setGate(bool open)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gateOpen = open;
        }
        condition.notify_all();
    }
    int buildCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return builds;
    }
    std::size_t destroyedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return destroyed.size();
    }
};

/** Sends every default value with the given quality mode, then runs one block. */
void block(ZYLPublicDSP& host, ZYLAudioBuffer<float>& in, ZYLAudioBuffer<float>& out, float hq)
{
    auto values = defaults();
    values[Id::HQMode] = hq;
    for (unsigned int id = 0; id < values.size(); ++id)
        host.setParameter(id, values[id]);
    host.renderBlock(in, out, in.mStride);
}

/** A chain engine that works nothing out ahead: what the host's new engines give unprepared. */
struct UnpreparedEngine : ZYL0717DSP
{
    using ZYL0717DSP::ZYL0717DSP;
    void prepareForValues(const float*, unsigned int) override {}
};

/** Offline blocks with every section at work, the quality switched on at block 10 and off at block
    30; in both switching blocks the filter tilt (written before "HQ Mode") and the wow's speed
    adjustment (written after it, so the new engine is prepared for the old one) move. */
std::vector<float> renderSwitches(ZYLPublicDSP::EngineFactory factory)
{
    ZYLPublicDSP host(256, 48000.0, 2, 2, 0, false, std::move(factory));
    host.setNonRealtime(true);
    ZYLAudioBuffer<float> in(2, 256), out(2, 256);
    auto values = everySection();
    std::vector<float> rendered;
    for (unsigned int b = 0; b < 50; ++b)
    {
        if (b == 10 || b == 30)
        {
            values[Id::HQMode] = b == 10 ? 1.0f : 0.0f;
            values[Id::FilterTilt] += 2.0f;
            values[Id::TapeWowSpeedAdjustment] += 0.5f;
        }
        for (unsigned int c = 0; c < 2; ++c)
            for (unsigned int i = 0; i < 256; ++i)
                in.mChannels[c][i] = sine(220.0 * (c + 1), 48000.0, b * 256 + i, 0.3);
        for (unsigned int id = 0; id < values.size(); ++id)
            host.setParameter(id, values[id]);
        host.renderBlock(in, out, 256);
        EXPECT_EQ(host.isHQActive(), values[Id::HQMode] == 1.0f) << "block " << b;
        for (unsigned int c = 0; c < 2; ++c)
            rendered.insert(rendered.end(), out.mChannels[c], out.mChannels[c] + 256);
    }
    return rendered;
}

using quandrel::test::Deadline;
using quandrel::test::waitFor;

void fillSine(ZYLAudioBuffer<float>& in)
{
    for (unsigned int c = 0; c < in.mNumChannels; ++c)
        for (unsigned int i = 0; i < in.mStride; ++i)
            in.mChannels[c][i] = 0.25f * std::sin(0.05f * float(i) + float(c));
}
} // namespace

TEST(ZYLPublicDSP, HighQualityEngineRunsAtTwiceRatesUpTo48kHzAndAtTheHostRateAbove)
{
    struct Case
    {
        double rate;
        unsigned int factor;
    };
    for (const Case c : {Case{44100.0, 2}, Case{48000.0, 2}, Case{96000.0, 1}})
    {
        ZYLPublicDSP host(64, c.rate, 2, 2, 0, true);
        EXPECT_EQ(host.getHQFactor(), c.factor) << c.rate;
        const auto& engine = *host.getActive();
        EXPECT_TRUE(engine.isOversampled());
        EXPECT_EQ(engine.getSampleRate(), c.rate * c.factor) << c.rate;
        EXPECT_EQ(engine.getBlockSize(), 64u * c.factor) << c.rate;
        // Factor 1: the converters pass the audio through, with no latency.
        EXPECT_EQ(host.mConverters->mUp.mMode == 0, c.factor == 1) << c.rate;
        EXPECT_EQ(host.getConverterLatency() == 0.0, c.factor == 1) << c.rate;
    }
}

TEST(ZYLPublicDSP, QualityChangeBeforeTheFirstBlockSwapsAtOnce)
{
    EngineLog engines;
    ZYLPublicDSP host(64, 44100.0, 2, 2, 0, false, engines.factory());
    NoticeLog log;
    log.attach(host);
    const ZYLAbstractDSP* before = host.getActive().get();
    host.setParameter(Id::OutputGain, -3.0f);
    host.setParameter(ZYLPublicDSP::hqModeId, 1.0f);
    EXPECT_EQ(log.events, "LE");
    EXPECT_TRUE(host.isHQActive());
    EXPECT_NE(host.getActive().get(), before);
    EXPECT_EQ(host.mFade->mOutput, 1.0f);
    EXPECT_FALSE(host.mFade->isEasing());
    // The new engine carries the values of the old one, every entry marked changed.
    EXPECT_EQ(host.getActive()->getParams()[Id::OutputGain].value, -3.0f);
    EXPECT_TRUE(host.getActive()->getParams()[Id::Drive].changed);
    // The retired engine is released on the work thread.
    EXPECT_TRUE(waitFor([&] { return !host.isPending(); }));
    EXPECT_EQ(engines.destroyedCount(), 1u);
    EXPECT_EQ(engines.buildCount(), 2);

    ZYLPublicDSP startsHigh(64, 44100.0, 2, 2, 0, true);
    EXPECT_TRUE(startsHigh.isHQActive());
    EXPECT_FALSE(startsHigh.isPending());
    EXPECT_EQ(startsHigh.mPrevious, nullptr);
}

TEST(ZYLPublicDSP, ASwitchWhileRunningFadesOutSwapsInTheFirstSilentBlockWithTheEngineReadyAndFadesIn)
{
    constexpr unsigned int n = 64;
    EngineLog engines;
    ZYLPublicDSP host(n, 44100.0, 2, 2, 0, false, engines.factory());
    NoticeLog log;
    log.attach(host);
    ZYLAudioBuffer<float> in(2, n), out(2, n);
    fillSine(in);
    block(host, in, out, 0.0f); // releases the prepared high-quality engine
    ASSERT_TRUE(waitFor([&] { return !host.isPending(); }));
    const unsigned int normalLatency = host.getEffectiveLatency();

    // The build waits at the gate: the fade reaches silence and stays there, no swap.
    engines.setGate(false);
    int silentAt = -1;
    for (int b = 0; b < 60; ++b)
    {
        block(host, in, out, 1.0f);
        ASSERT_EQ(log.events, "") << b;
        if (silentAt < 0 && host.mFade->mOutput == 0.0f)
            silentAt = b;
    }
    // 50 ms at 44.1 kHz: 2205 samples, so silence at the end of the 35th block of 64.
    EXPECT_EQ(silentAt, 34);
    for (unsigned int i = 0; i < n; ++i)
        ASSERT_EQ(out.mChannels[0][i], 0.0f);
    EXPECT_EQ(host.getEffectiveLatency(), normalLatency);

    engines.setGate(true);
    ASSERT_TRUE(waitFor([&] { return host.isReady(); }));
    const unsigned int nextLatency = host.getEffectiveLatency();
    EXPECT_GT(nextLatency, normalLatency) << "the host is told before the swap";
    block(host, in, out, 1.0f);
    EXPECT_EQ(log.events, "LE");
    EXPECT_TRUE(host.isHQActive());
    EXPECT_EQ(host.mActiveLatency.load(), nextLatency);

    // Back up over 50 ms: rising, then at full gain.
    int fullAt = -1;
    for (int b = 0; b < 60 && fullAt < 0; ++b)
    {
        if (host.mFade->mOutput == 1.0f && !host.mFade->isEasing())
            fullAt = b;
        block(host, in, out, 1.0f);
    }
    EXPECT_GE(fullAt, 34);
    EXPECT_LE(fullAt, 36);
    EXPECT_TRUE(waitFor([&] { return !host.isPending(); }));
    EXPECT_EQ(engines.destroyedCount(), 2u) << "the prepared engine and the replaced one";
}

TEST(ZYLPublicDSP, OnAndOffWithinTheFadeOutRunAsTwoChanges)
{
    constexpr unsigned int n = 128;
    EngineLog engines;
    ZYLPublicDSP host(n, 48000.0, 2, 2, 0, false, engines.factory());
    NoticeLog log;
    log.attach(host);
    ZYLAudioBuffer<float> in(2, n), out(2, n);
    block(host, in, out, 0.0f);
    ASSERT_TRUE(waitFor([&] { return !host.isPending(); }));

    block(host, in, out, 1.0f);
    block(host, in, out, 0.0f); // within the fade-out: waits for the first change
    std::string swaps;
    const Deadline deadline;
    for (int b = 0; !deadline.passed() && log.events.size() < 4; ++b)
    {
        block(host, in, out, b < 2 ? 1.0f : 0.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_EQ(log.events, "LELE");
    EXPECT_FALSE(host.isHQActive());
    EXPECT_TRUE(waitFor([&] { return !host.isPending(); }));
    EXPECT_EQ(engines.buildCount(), 4) << "two at construction, then one per change";
}

TEST(ZYLPublicDSP, WithTheModeOffThePreparedEngineIsReleasedAtTheFirstBlockAndTheNextSwitchBuildsAnew)
{
    EngineLog engines;
    ZYLPublicDSP host(64, 48000.0, 2, 2, 0, false, engines.factory());
    ASSERT_NE(host.mUpcoming, nullptr);
    EXPECT_TRUE(host.isReady());
    ZYLAudioBuffer<float> in(2, 64), out(2, 64);
    block(host, in, out, 0.0f);
    ASSERT_TRUE(waitFor([&] { return !host.isPending(); }));
    EXPECT_EQ(host.mUpcoming, nullptr);
    EXPECT_FALSE(host.isReady());
    EXPECT_EQ(engines.destroyedCount(), 1u);

    block(host, in, out, 1.0f);
    EXPECT_TRUE(waitFor([&] { return engines.buildCount() == 3; }));
}

TEST(ZYLPublicDSP, AResetDuringAPendingChangeWaitsForTheBuildAndSwapsAtOnce)
{
    EngineLog engines;
    ZYLPublicDSP host(64, 44100.0, 2, 2, 0, false, engines.factory());
    NoticeLog log;
    log.attach(host);
    ZYLAudioBuffer<float> in(2, 64), out(2, 64);
    fillSine(in);
    block(host, in, out, 0.0f);
    ASSERT_TRUE(waitFor([&] { return !host.isPending(); }));
    block(host, in, out, 1.0f);
    EXPECT_TRUE(host.isPending());
    EXPECT_TRUE(host.mFade->isEasing());
    host.reset();
    EXPECT_EQ(log.events, "LE");
    EXPECT_TRUE(host.isHQActive());
    EXPECT_EQ(host.mFade->mOutput, 1.0f);
    EXPECT_FALSE(host.mFade->isEasing());
    // The bypass lands at its next switch.
    auto values = defaults();
    values[Id::HQMode] = 1.0f;
    values[Id::MasterOnOff] = 0.0f;
    for (unsigned int id = 0; id < values.size(); ++id)
        host.setParameter(id, values[id]);
    host.renderBlock(in, out, 64);
    const auto& bypassRamp = host.mBypass->mSwitch.mRamp;
    EXPECT_EQ(bypassRamp.mOutput, 1.0f);
    EXPECT_FALSE(bypassRamp.isEasing());
}

TEST(ZYLPublicDSP, ANewEngineIsPreparedForTheValuesInForceAndRendersAsAnUnpreparedOne)
{
    // The first block of a switched-in engine takes what was worked out ahead for the values the
    // change came with, and works out itself what moved after: the output is the same bit for bit.
    const auto prepared = renderSwitches({});
    const auto unprepared =
        renderSwitches([](unsigned int block, double rate, unsigned int ins, unsigned int outs,
                          unsigned int sides, unsigned int factor)
                       { return std::make_shared<UnpreparedEngine>(block, rate, ins, outs, sides, factor); });
    ASSERT_EQ(prepared.size(), unprepared.size());
    EXPECT_EQ(std::memcmp(prepared.data(), unprepared.data(), prepared.size() * sizeof(float)), 0);
}

TEST(ZYLPublicDSP, AFailingBuildDropsTheChangeAndTheFadeReturns)
{
    EngineLog engines;
    engines.failingBuild = 3;
    ZYLPublicDSP host(64, 48000.0, 2, 2, 0, false, engines.factory());
    NoticeLog log;
    log.attach(host);
    ZYLAudioBuffer<float> in(2, 64), out(2, 64);
    fillSine(in);
    block(host, in, out, 0.0f);
    ASSERT_TRUE(waitFor([&] { return !host.isPending(); }));
    block(host, in, out, 1.0f);
    ASSERT_TRUE(waitFor([&] { return !host.isPending(); }));
    for (int b = 0; b < 100; ++b)
        block(host, in, out, 1.0f);
    EXPECT_EQ(log.events, "");
    EXPECT_FALSE(host.isHQActive());
    EXPECT_FALSE(host.isPending());
    EXPECT_EQ(host.mFade->mOutput, 1.0f);
    EXPECT_NE(out.mChannels[0][63], 0.0f);
    EXPECT_EQ(engines.buildCount(), 3) << "the change is dropped, not retried every block";

    // Switching off and on again tries once more.
    const Deadline deadline;
    for (int b = 0; !deadline.passed() && log.events.size() < 4; ++b)
    {
        block(host, in, out, b < 100 ? 0.0f : 1.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_TRUE(host.isHQActive());
}

TEST(ZYLPublicDSP, NoEngineIsBuiltOrDestroyedOnTheAudioThread)
{
    EngineLog engines;
    auto host = std::make_unique<ZYLPublicDSP>(128, 44100.0, 2, 2, 0, false, engines.factory());
    ZYLAudioBuffer<float> in(2, 128), out(2, 128);
    fillSine(in);
    std::thread::id audioThread;
    // Blocks on an audio thread of their own until the high-quality mode is active or not, as asked.
    auto runAudio = [&](float hq, int switchAt, bool untilActive)
    {
        std::thread audio(
            [&]
            {
                const Deadline deadline(quandrel::test::generousWait(std::chrono::seconds(20)));
                for (int b = 0; b < 20 || (!deadline.passed() && host->isHQActive() != untilActive); ++b)
                {
                    block(*host, in, out, b < switchAt ? 1.0f - hq : hq);
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
            });
        audioThread = audio.get_id();
        audio.join();
    };
    auto builtOrDestroyedOn = [&](std::thread::id thread)
    {
        std::lock_guard<std::mutex> lock(engines.mutex);
        return std::count(engines.built.begin(), engines.built.end(), thread) +
               std::count(engines.destroyed.begin(), engines.destroyed.end(), thread);
    };

    runAudio(1.0f, 10, true);
    EXPECT_EQ(builtOrDestroyedOn(audioThread), 0);
    ASSERT_TRUE(host->isHQActive());
    // A reset, then a change in the first block after it: the build still runs on the work thread.
    host->reset();
    runAudio(0.0f, 0, false);
    EXPECT_EQ(builtOrDestroyedOn(audioThread), 0);
    EXPECT_FALSE(host->isHQActive());
    EXPECT_GE(engines.buildCount(), 4);
    host.reset();
    EXPECT_EQ(engines.destroyedCount(), std::size_t(engines.buildCount()));
}

TEST(ZYLPublicDSP, AHighQualityBuildAndResetClearTheConvertersStreamState)
{
    ZYLPublicDSP host(64, 44100.0, 2, 2, 0, true);
    ZYLAudioBuffer<float> in(2, 64), out(2, 64);
    fillSine(in);
    // A converter's stream state: the history it holds, which a clear sets to 0, and its indexes.
    auto rings = [&]
    {
        return std::vector<ZYLAudioCircBuffer<double>*>{host.mConverters->mUp.mSourceCirc.get(),
                                                        host.mConverters->mDown.mSourceCirc.get()};
    };
    auto cleared = [&]
    {
        for (auto* ring : rings())
            for (const auto& channel : ring->mBuffers)
                for (unsigned int i = 0; i < ring->mNumFilled; ++i)
                    if (channel.data[ring->mReadPos + i] != 0.0)
                        return false;
        return host.mConverters->mUp.mSourceIndex == 0 && host.mConverters->mDown.mSourceIndex == 0;
    };
    for (int b = 0; b < 10; ++b)
        block(host, in, out, 1.0f);
    ASSERT_FALSE(cleared());
    host.reset();
    EXPECT_TRUE(cleared());

    for (int b = 0; b < 10; ++b)
        block(host, in, out, 1.0f);
    // Off, then on again: the build for the high-quality mode starts the converters afresh.
    for (const Deadline deadline; !deadline.passed() && host.isHQActive();)
    {
        block(host, in, out, 0.0f);
        // While the fade waits in silence for the build, the work thread gets its turn.
        if (host.isPending() && host.mFade->mOutput == 0.0f)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(host.isHQActive());
    ASSERT_TRUE(waitFor([&] { return !host.isPending(); }));
    for (auto* ring : rings())
        for (auto& channel : ring->mBuffers)
            std::fill(channel.data, channel.data + channel.size, 1.0);
    block(host, in, out, 1.0f);
    ASSERT_TRUE(waitFor([&] { return host.isReady(); }));
    EXPECT_TRUE(cleared());
}

TEST(ZYLPublicDSP, TheInputIsHeldFiniteAndTheOutputWithin40dBFS)
{
    // Bypassed, the output is the input as the engine host took it (at most +60 dBFS), delayed and
    // held within +40 dBFS.
    ZYLPublicDSP host(16, 48000.0, 1, 1, 0, false);
    host.setParameter(Id::MasterOnOff, 0.0f);
    ZYLAudioBuffer<float> in(1, 16), out(1, 16);
    const float subnormal = 1e-40f;
    const float given[] = {NAN,    INFINITY, -INFINITY, subnormal, -subnormal, 5000.0f, -FLT_MAX, 999.5f,
                           -0.25f, 1e-30f,   0.0f,      -0.0f,     1.0f,       2.0f,    3.0f,     4.0f};
    const float expected[] = {0.0f,   0.0f,   0.0f, 0.0f, 0.0f, 100.0f, -100.0f, 100.0f,
                              -0.25f, 1e-30f, 0.0f, 0.0f, 1.0f, 2.0f,   3.0f,    4.0f};
    std::copy(std::begin(given), std::end(given), in.mChannels[0]);
    host.renderBlock(in, out, 16);
    std::vector<float> delayed(out.mChannels[0], out.mChannels[0] + 16);
    std::fill(in.mChannels[0], in.mChannels[0] + 16, 0.0f);
    host.renderBlock(in, out, 16);
    delayed.insert(delayed.end(), out.mChannels[0], out.mChannels[0] + 16);
    const unsigned int latency = host.getEffectiveLatency();
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_EQ(delayed[i + latency], expected[i]) << i;
}

TEST(ZYLPublicDSP, TheInputIsTakenByTheChannelRuleAndSanitisedInEveryChannel)
{
    // Bypassed, a stereo host's output is its input as taken (held within +-100 on the way out): a
    // one-channel block feeds both channels, a two-channel block each its own; bad samples become 0
    // in every channel.
    const float given[2][8] = {{NAN, 5000.0f, 1e-40f, -0.25f, 1.0f, -2.0f, INFINITY, 0.5f},
                               {-5000.0f, 0.75f, -INFINITY, 3.0f, -1e-40f, 999.5f, 0.125f, NAN}};
    const float expected[2][8] = {{0.0f, 100.0f, 0.0f, -0.25f, 1.0f, -2.0f, 0.0f, 0.5f},
                                  {-100.0f, 0.75f, 0.0f, 3.0f, 0.0f, 100.0f, 0.125f, 0.0f}};
    for (unsigned int inChannels : {1u, 2u})
    {
        ZYLPublicDSP host(8, 48000.0, 2, 2, 0, false);
        host.setParameter(Id::MasterOnOff, 0.0f);
        ZYLAudioBuffer<float> in(inChannels, 8), out(2, 8);
        std::vector<std::vector<float>> taken(2);
        for (int pass = 0; pass < 3; ++pass)
        {
            for (unsigned int c = 0; c < inChannels; ++c)
                for (unsigned int i = 0; i < 8; ++i)
                    in.mChannels[c][i] = pass == 0 ? given[c][i] : 0.0f;
            host.renderBlock(in, out, 8);
            for (unsigned int c = 0; c < 2; ++c)
                taken[c].insert(taken[c].end(), out.mChannels[c], out.mChannels[c] + 8);
        }
        const unsigned int latency = host.getEffectiveLatency();
        ASSERT_LE(latency, 16u);
        for (unsigned int c = 0; c < 2; ++c)
            for (unsigned int i = 0; i < 8; ++i)
                EXPECT_EQ(taken[c][i + latency], expected[inChannels == 1 ? 0 : c][i])
                    << inChannels << " input channel(s), output channel " << c << ", frame " << i;
    }
}

TEST(ZYLPublicDSP, AnEngineHoldingItsOutputGivesWhatTheHostsClipGives)
{
    // Output gain at +24 dB past the limit, and the bypassed input past it too: the chain engine
    // holds its output as it writes it while nothing follows it; an engine that never reports
    // holding leaves the clip to the host. Both must give the same samples, through a bypass
    // change and back.
    struct NeverHolds : ZYL0717DSP
    {
        using ZYL0717DSP::ZYL0717DSP;
        void process(ZYLAudioBuffer<float>* input, ZYLAudioBuffer<float>* output,
                     ZYLAudioBuffer<float>* sidechain, unsigned int n, bool flag) noexcept override
        {
            ZYL0717DSP::process(input, output, sidechain, n, flag);
            mOutputHeld = false;
        }
    };
    auto values = flat();
    values[Id::OutputGain] = 24.0f;
    Rig held(48000.0, 64, 2, 2, false, values), clipped(48000.0, 64, 2, 2, false, values);
    clipped.host = std::make_unique<ZYLPublicDSP>(
        64, 48000.0, 2, 2, 0, false,
        [](unsigned int block, double rate, unsigned int ins, unsigned int outs, unsigned int sides,
           unsigned int os) { return std::make_shared<NeverHolds>(block, rate, ins, outs, sides, os); });
    std::vector<std::vector<float>> a, b;
    int heldBlocks = 0;
    for (int part = 0; part < 3; ++part)
    {
        for (Rig* r : {&held, &clipped})
            r->values[Id::MasterOnOff] = part == 1 ? 0.0f : 1.0f;
        for (int block = 0; block < 120; ++block)
        {
            const std::size_t start = std::size_t(part * 120 + block) * 64;
            auto input = [](unsigned int c, std::size_t i)
            { return sine(c == 0 ? 440.0 : 97.0, 48000.0, i, 150.0); };
            held.render(64, input, a, start);
            clipped.render(64, input, b, start);
            heldBlocks += held.host->getActive()->outputHeld() ? 1 : 0;
        }
    }
    EXPECT_GT(heldBlocks, 200);
    EXPECT_LT(heldBlocks, 360);
    std::size_t atLimit = 0;
    for (unsigned int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i)
        {
            ASSERT_EQ(a[c][i], b[c][i]) << "channel " << c << ", frame " << i;
            atLimit += std::abs(a[c][i]) == ZYLPublicDSP::outputLimit ? 1 : 0;
        }
    EXPECT_GT(atLimit, 1000u);
}

TEST(ZYLPublicDSP, StereoPhaseIsZeroForMonoInAndOut)
{
    // The default is among the values: a new engine's entry already holds it, and a mono host must
    // still write 0 for it.
    const float defaultPhase = defaults()[ZYLPublicDSP::stereoPhaseId];
    for (const float phase : {90.0f, defaultPhase})
    {
        SCOPED_TRACE(phase);
        ZYLPublicDSP mono(32, 48000.0, 1, 1, 0, false);
        mono.setParameter(ZYLPublicDSP::stereoPhaseId, phase);
        EXPECT_EQ(mono.getActive()->getParams()[ZYLPublicDSP::stereoPhaseId].value, 0.0f);
        ZYLPublicDSP stereo(32, 48000.0, 1, 2, 0, false);
        stereo.setParameter(ZYLPublicDSP::stereoPhaseId, phase);
        EXPECT_EQ(stereo.getActive()->getParams()[ZYLPublicDSP::stereoPhaseId].value, phase);
    }
}

TEST(ZYLPublicDSP, BlocksBeyondTheSizesAreCutAndZeroFramesDoNothing)
{
    ZYLPublicDSP host(16, 48000.0, 2, 2, 0, false);
    host.setParameter(Id::MasterOnOff, 0.0f);
    ZYLAudioBuffer<float> in(2, 16), out(2, 16);
    fillSine(in);
    out.mChannels[0][0] = 42.0f;
    host.renderBlock(in, out, 0);
    EXPECT_EQ(out.mChannels[0][0], 42.0f);
    host.renderBlock(in, out, 1000); // only 16 frames exist
    const unsigned int latency = host.getEffectiveLatency();
    EXPECT_EQ(out.mChannels[0][15], in.mChannels[0][15 - latency]);
}
