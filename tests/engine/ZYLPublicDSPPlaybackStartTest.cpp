// A start of playback restarts what the chain runs on its own: the mains ripple's phase, the tube and
// tape noise, the dropouts' random walk and the wow's phases and drift. The audio after a start is then
// the same however many blocks the host ran before it, playing or stopped (a host's export starts
// after a count of blocks that depends on the machine's load).
#include "EngineHostRig.h"
#include "support/RenderDifference.h"

#include "tools/host/DemoSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace EngineHostRig;

namespace
{
using quandrel::test::Render;

/** Every section at work with the ripple at 60 %, the tape mode with the deepest dropouts ("Toy
    Deck"), the wow with its random drift, and tube and tape noise at 30 % or off. */
std::array<float, ZYL0717ParameterCount> everythingRandom(bool noise)
{
    auto values = everySection();
    values[Id::TubeRippleAmount] = 60.0f;
    values[Id::TapeMode] = 6.0f;
    values[Id::TapeWowAmount] = 40.0f;
    values[Id::TapeWowRandomizationEnabled] = 1.0f;
    values[Id::TubeNoise] = noise ? 30.0f : 0.0f;
    values[Id::TapeNoise] = noise ? 30.0f : 0.0f;
    return values;
}

/** The largest difference between two renders from frame on, in dBFS (-400 when equal). */
double differenceFromDb(const Render& a, const Render& b, std::size_t from)
{
    double largest = 0.0;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = from; i < a[c].size(); ++i)
            largest = std::max(largest, double(std::fabs(a[c][i] - b[c][i])));
    return largest > 0.0 ? toDb(largest) : -400.0;
}
} // namespace

TEST(ZYLPublicDSPPlaybackStart, TheAudioAfterAStartIsTheSameHoweverManyBlocksRanBefore)
{
    // An export's host plays silence, or runs stopped, for a count of blocks, then starts playback on
    // the passage (offline, where the wow's drift follows its fixed seed). Without noise everything
    // restarts at the start: the renders agree from the first frame, to rounding. The noise that ran
    // before the start still rings in the filters that follow it for a few milliseconds; from 0.1 s
    // on they agree to rounding too. A ripple that ran on differed by -8 to -13 dBFS throughout.
    struct Case
    {
        bool noise;
        std::size_t from;
    };
    constexpr double rate = 48000.0;
    constexpr unsigned int block = 256;
    const auto demo = quandrel::host::makeDemoSignal(rate, 1.0);
    const auto passage = [&demo](unsigned int c, std::size_t i) { return demo.getSample(int(c), int(i)); };
    const auto silence = [](unsigned int, std::size_t) { return 0.0f; };
    for (const bool hq : {false, true})
        for (const Case row : {Case{false, 0}, Case{true, std::size_t(rate / 10.0)}})
        {
            auto values = everythingRandom(row.noise);
            values[Id::HQMode] = hq ? 1.0f : 0.0f;
            Render first;
            for (const bool playedBefore : {true, false})
                for (const std::size_t blocks : {1u, 2u, 7u, 20u, 47u, 130u})
                {
                    const std::string what =
                        std::string(hq ? "high quality, " : "") + (row.noise ? "noise, " : "") +
                        std::to_string(blocks) +
                        (playedBefore ? " blocks played, stopped for 3" : " blocks stopped");
                    Rig rig(rate, block, 2, 2, hq, values);
                    rig.host->setNonRealtime(true);
                    Render ignored, after;
                    rig.host->mActive->setIsPlaying(playedBefore);
                    rig.render(blocks * block, silence, ignored);
                    if (playedBefore)
                    {
                        rig.host->mActive->setIsPlaying(false);
                        rig.render(3 * block, silence, ignored);
                    }
                    rig.host->mActive->setIsPlaying(true);
                    rig.render(demo.getNumSamples(), passage, after);
                    if (first.empty())
                    {
                        first = after;
                        continue;
                    }
                    EXPECT_LT(differenceFromDb(first, after, row.from), -120.0)
                        << what << ": " << quandrel::test::renderDifference(first, after, block);
                }
        }
}
