#include "dsp/engine/ZYLPublicDSP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

struct Blocks
{
    ZYLAudioBuffer<float> in;
    ZYLAudioBuffer<float> out;
    Blocks(unsigned inputs, unsigned outputs, unsigned n) : in(inputs, n), out(outputs, n)
    {
        for (unsigned c = 0; c < inputs; ++c)
            for (unsigned i = 0; i < n; ++i)
                in.mChannels[c][i] = 0.5f + 0.001f * float(i) - 0.2f * float(c);
    }
};

void sendDefaults(ZYLPublicDSP& host, float hq)
{
    host.setParameter(ZYLPublicDSP::masterOnOffId, 1.0f);
    host.setParameter(ZYLPublicDSP::hqModeId, hq);
}
} // namespace

TEST(ZYLPublicDSP, PassesAudioThroughWithNoLatency)
{
    for (const auto& [inputs, outputs] : std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {1, 2}, {2, 2}})
    {
        ZYLPublicDSP host(64, 48000.0, inputs, outputs, 0, false);
        EXPECT_EQ(host.getEffectiveLatency(), 0u);
        Blocks b(inputs, outputs, 64);
        for (int block = 0; block < 3; ++block)
        {
            sendDefaults(host, 0.0f);
            host.renderBlock(b.in, b.out, 64);
            for (unsigned c = 0; c < outputs; ++c)
                for (unsigned i = 0; i < 64; ++i)
                    ASSERT_EQ(b.out.mChannels[c][i], b.in.mChannels[inputs == 1 ? 0 : c][i])
                        << inputs << "->" << outputs << " channel " << c << " frame " << i;
        }
    }
}

TEST(ZYLPublicDSP, QualityChangeBeforeTheFirstBlockSwapsAtOnce)
{
    ZYLPublicDSP host(64, 44100.0, 2, 2, 0, false);
    NoticeLog log;
    log.attach(host);
    const auto before = host.getActive();
    host.setParameter(ZYLPublicDSP::hqModeId, 1.0f);
    EXPECT_EQ(log.events, "LE");
    EXPECT_TRUE(host.isHQActive());
    EXPECT_FALSE(host.isPending());
    EXPECT_NE(host.getActive(), before);
    EXPECT_EQ(host.mFade->mOutput, 1.0f);
    // The new engine carries the values of the old one.
    EXPECT_EQ(host.getActive()->getParams()[ZYLPublicDSP::hqModeId].value, 1.0f);

    ZYLPublicDSP startsHigh(64, 44100.0, 2, 2, 0, true);
    EXPECT_TRUE(startsHigh.isHQActive());
}

TEST(ZYLPublicDSP, QualityChangeWhileRunningFadesOutSwapsAndFadesIn)
{
    const unsigned n = 64;
    ZYLPublicDSP host(n, 44100.0, 2, 2, 0, false);
    NoticeLog log;
    log.attach(host);
    Blocks b(2, 2, n);
    sendDefaults(host, 0.0f);
    host.renderBlock(b.in, b.out, n);

    int swapBlock = -1;
    bool sawSilence = false;
    for (int block = 0; block < 200; ++block)
    {
        sendDefaults(host, 1.0f);
        host.renderBlock(b.in, b.out, n);
        if (swapBlock < 0 && !log.events.empty())
            swapBlock = block;
        if (b.out.mChannels[0][n - 1] == 0.0f)
            sawSilence = true;
    }
    EXPECT_EQ(log.events, "LE");
    EXPECT_TRUE(sawSilence);
    // 50 ms at 44.1 kHz is about 35 blocks of 64.
    EXPECT_GE(swapBlock, 20);
    EXPECT_LE(swapBlock, 40);
    EXPECT_TRUE(host.isHQActive());
    // Faded back in: the output is the input again.
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ(b.out.mChannels[1][i], b.in.mChannels[1][i]) << i;
}

TEST(ZYLPublicDSP, StereoPhaseIsZeroForMonoInAndOut)
{
    ZYLPublicDSP mono(32, 48000.0, 1, 1, 0, false);
    mono.setParameter(ZYLPublicDSP::stereoPhaseId, 90.0f);
    EXPECT_EQ(mono.getActive()->getParams()[ZYLPublicDSP::stereoPhaseId].value, 0.0f);
    ZYLPublicDSP stereo(32, 48000.0, 1, 2, 0, false);
    stereo.setParameter(ZYLPublicDSP::stereoPhaseId, 90.0f);
    EXPECT_EQ(stereo.getActive()->getParams()[ZYLPublicDSP::stereoPhaseId].value, 90.0f);
}

TEST(ZYLPublicDSP, BlocksBeyondTheSizesAreCutAndZeroFramesDoNothing)
{
    ZYLPublicDSP host(16, 48000.0, 2, 2, 0, false);
    Blocks b(2, 2, 16);
    b.out.mChannels[0][0] = 42.0f;
    host.renderBlock(b.in, b.out, 0);
    EXPECT_EQ(b.out.mChannels[0][0], 42.0f);
    host.renderBlock(b.in, b.out, 1000); // only 16 frames exist
    EXPECT_EQ(b.out.mChannels[0][15], b.in.mChannels[0][15]);
}
