// Switches while audio runs do not click: routing, opto and filter positions, tube and tape modes,
// the quality mode and the bypass, on a steady tone with every section active.
#include "EngineHostRig.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace EngineHostRig;

namespace
{
constexpr double rate = 48000.0;

/** The largest sample-to-sample step of any channel over frames [from, to). */
double largestStep(const std::vector<std::vector<float>>& y, std::size_t from, std::size_t to)
{
    double largest = 0.0;
    for (const auto& channel : y)
        for (std::size_t i = std::max<std::size_t>(from, 1); i < to && i < channel.size(); ++i)
            largest = std::max(largest, std::fabs(double(channel[i]) - channel[i - 1]));
    return largest;
}

struct Change
{
    std::string what;
    Id::Id id;
    float from, to;
};

std::vector<Change> changes()
{
    std::vector<Change> list{{"Tube/Tape Order", Id::TubeTapeOrder, 0, 1},
                             {"Tube/Tape Order", Id::TubeTapeOrder, 1, 0},
                             {"Tube Mode", Id::TubeMode, 0, 5},
                             {"Tape Mode", Id::TapeMode, 0, 3},
                             {"HQ Mode", Id::HQMode, 0, 1},
                             {"HQ Mode", Id::HQMode, 1, 0},
                             {"Master On/Off", Id::MasterOnOff, 1, 0},
                             {"Master On/Off", Id::MasterOnOff, 0, 1}};
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            if (a != b)
                list.push_back({"Opto Position", Id::OptoPosition, float(a), float(b)});
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (a != b)
                list.push_back({"Filter Position", Id::FilterPosition, float(a), float(b)});
    return list;
}

/** Runs n frames of the tone; while the host waits, silent, for an engine being built, the blocks
    wait for it as a host's audio callback would in real time. */
void play(Rig& rig, std::size_t start, std::size_t frames, std::vector<std::vector<float>>& out)
{
    auto tone = [](unsigned int c, std::size_t i)
    { return sine(100.0, rate, i, 0.25) * (c == 0 ? 1.0f : 0.9f); };
    for (std::size_t done = 0; done < frames; done += rig.block)
    {
        auto& host = *rig.host;
        EXPECT_TRUE(quandrel::test::waitFor(
            [&] { return !(host.isPending() && !host.isReady() && host.mFade->mOutput == 0.0f); },
            quandrel::test::generousWait(), std::chrono::milliseconds(1)))
            << "the engine being built became ready";
        rig.render(rig.block, tone, out, start + done);
    }
}
} // namespace

TEST(ZYLPublicDSPClick, SwitchesWhileAudioRunsDoNotClick)
{
    auto values = everySection();
    // Noise well below the tone, so that the steps measured are the tone's.
    values[Id::TubeNoise] = 2.0f;
    values[Id::TapeNoise] = 2.0f;
    const std::size_t settle = std::size_t(rate), before = std::size_t(0.2 * rate);
    const std::size_t window = std::size_t(0.3 * rate), after = std::size_t(rate);
    for (const unsigned int block : {512u, 64u})
        for (const auto& change : changes())
        {
            auto initial = values;
            initial[change.id] = change.from;
            Rig rig(rate, block, 2, 2, change.id == Id::HQMode && change.from == 1.0f, initial);
            std::vector<std::vector<float>> out;
            play(rig, 0, settle + before, out);
            rig.values[change.id] = change.to;
            play(rig, out[0].size(), after, out);

            const std::size_t at = settle + before;
            const double steadyBefore = largestStep(out, settle, at);
            const double steadyAfter = largestStep(out, at + std::size_t(0.6 * rate), at + after);
            const double steady = std::max(steadyBefore, steadyAfter);
            const double switching = largestStep(out, at, at + window);
            const std::string what = change.what + " " + std::to_string(int(change.from)) + " -> " +
                                     std::to_string(int(change.to)) + ", blocks of " + std::to_string(block);
            std::printf("%-40s largest step %.5f, steady %.5f before, %.5f after (%.2f)\n", what.c_str(),
                        switching, steadyBefore, steadyAfter, switching / steady);
            EXPECT_LE(switching, 1.25 * steady) << what;
            EXPECT_GT(steady, 0.001) << what << ": the tone comes through";
        }
}
