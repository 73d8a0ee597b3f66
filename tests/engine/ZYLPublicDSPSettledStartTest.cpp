// A new engine, and one reset after other audio, start where a long silence leaves them: a passage
// renders the same as from an engine that first ran a second of silence, so that a host's export from
// an instance that has long been open matches a render from a new one. Tube and tape noise and the wow
// are random and run on through silence, so they are off here; the tape dropouts' random walk restarts
// at every start of playback, and each passage starts playback. A reset whose first block brings
// other values starts where a long silence at those values leaves it.
#include "EngineHostRig.h"
#include "FactorySettings.h"

#include "tools/host/DemoSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace EngineHostRig;

namespace
{
using Output = std::vector<std::vector<float>>;

/** The largest difference between two renders in dB of full scale (-400 when equal). */
double differenceDb(const Output& a, const Output& b)
{
    double worst = 0.0;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i)
            worst = std::max(worst, std::abs(double(a[c][i]) - double(b[c][i])));
    return worst > 0.0 ? toDb(worst) : -400.0;
}

double peakOf(const Output& a)
{
    double peak = 0.0;
    for (const auto& channel : a)
        for (const float x : channel)
            peak = std::max(peak, double(std::abs(x)));
    return peak;
}

struct Renders
{
    Output fresh, reset, settled;
};

/** Three quarters of a second of the demo signal at a setting (noise and wow off), offline in blocks of
    a hundredth of a second: from a new engine; from one that ran a second of the demo, was reset and
    started playback again; and from one that ran a second of silence, stopped, then started playback. */
/** The values without noise or wow, which are random and run on through silence. */
std::array<float, ZYL0717ParameterCount> withoutRandom(std::array<float, ZYL0717ParameterCount> values)
{
    values[Id::TubeNoise] = 0.0f;
    values[Id::TapeNoise] = 0.0f;
    values[Id::TapeWowAmount] = 0.0f;
    return values;
}

Renders renderThreeWays(std::array<float, ZYL0717ParameterCount> values, double rate)
{
    values = withoutRandom(values);
    const bool hq = values[Id::HQMode] == 1.0f;
    const auto block = unsigned(rate / 100.0);
    const auto second = std::size_t(rate), frames = std::size_t(0.75 * rate);
    const auto demo = quandrel::host::makeDemoSignal(rate, 1.0);
    const auto passage = [&demo](unsigned int c, std::size_t i) { return demo.getSample(int(c), int(i)); };
    const auto silence = [](unsigned int, std::size_t) { return 0.0f; };

    Renders r;
    Output ignored;
    Rig fresh(rate, block, 2, 2, hq, values);
    fresh.host->setNonRealtime(true);
    fresh.host->mActive->setIsPlaying(true);
    fresh.render(frames, passage, r.fresh);

    Rig used(rate, block, 2, 2, hq, values);
    used.host->setNonRealtime(true);
    used.host->mActive->setIsPlaying(true);
    used.render(second, passage, ignored);
    used.host->reset();
    used.render(frames, passage, r.reset);

    Rig settled(rate, block, 2, 2, hq, values);
    settled.host->setNonRealtime(true);
    settled.render(second, silence, ignored);
    settled.host->mActive->setIsPlaying(true);
    settled.render(frames, passage, r.settled);
    return r;
}

void expectSettledStarts(const NamedSetting& row, double rate)
{
    for (const bool hq : {false, true})
    {
        auto values = row.values;
        values[Id::HQMode] = hq ? 1.0f : 0.0f;
        const auto r = renderThreeWays(values, rate);
        const std::string what = row.name + (hq ? ", high quality, " : ", ") + std::to_string(int(rate)) + " Hz";
        EXPECT_GT(peakOf(r.settled), 0.05) << what;
        EXPECT_LT(differenceDb(r.fresh, r.settled), -110.0) << what << ": new engine";
        EXPECT_LT(differenceDb(r.reset, r.settled), -110.0) << what << ": reset engine";
    }
}
} // namespace

TEST(ZYLPublicDSPSettledStart, EveryFactoryPresetRendersAsAfterASecondOfSilenceNewOrReset)
{
    for (const auto& row : factorySettings())
        expectSettledStarts(row, 48000.0);
}

TEST(ZYLPublicDSPSettledStart, TheSameAtOtherRates)
{
    // The mains ripple's wave repeats after 735 samples at 44.1 kHz and the converters around the
    // curves differ with the rate: the ripple presets, the 12AX7, the tape with bias and dropouts,
    // and every section at once.
    const std::vector<std::string> names{"12AX7 Hum", "Euro Ripple", "2 Track Slow", "Toy Deck", "6L6 Push",
                                         "every section"};
    for (const double rate : {44100.0, 96000.0})
        for (const auto& row : factorySettings())
            if (std::find(names.begin(), names.end(), row.name) != names.end())
                expectSettledStarts(row, rate);
}

TEST(ZYLPublicDSPSettledStart, AResetWhoseFirstBlockMovesTheBiasesAndTheRippleSettlesAtTheNewValues)
{
    // The stages settle once the first block's values are in: a passage after a second at a setting,
    // a reset, and new biases, ripple amount and mains frequency sent with the first block renders as
    // one after a second of silence at the new values.
    const std::string names[] = {"every section", "Euro Ripple", "12AX7 Hum", "2 Track Slow"};
    const auto settings = factorySettings();
    constexpr double rate = 48000.0;
    const auto block = unsigned(rate / 100.0);
    const auto second = std::size_t(rate), frames = std::size_t(0.75 * rate);
    const auto demo = quandrel::host::makeDemoSignal(rate, 1.0);
    const auto passage = [&demo](unsigned int c, std::size_t i) { return demo.getSample(int(c), int(i)); };
    const auto silence = [](unsigned int, std::size_t) { return 0.0f; };
    for (const auto& row : settings)
        for (const bool hq : {false, true})
        {
            if (std::find(std::begin(names), std::end(names), row.name) == std::end(names))
                continue;
            const std::string what = row.name + (hq ? ", high quality" : "");
            auto before = withoutRandom(row.values);
            before[Id::HQMode] = hq ? 1.0f : 0.0f;
            auto after = before;
            after[Id::TubeBias] = before[Id::TubeBias] + 40.0f;
            after[Id::TapeBias] = before[Id::TapeBias] + 40.0f;
            after[Id::TubeRippleAmount] = before[Id::TubeRippleAmount] + 25.0f;
            after[Id::TubeRippleFrequency] = before[Id::TubeRippleFrequency] == 1.0f ? 0.0f : 1.0f;

            Output ignored, reset, settled;
            Rig used(rate, block, 2, 2, hq, before);
            used.host->setNonRealtime(true);
            used.host->mActive->setIsPlaying(true);
            used.render(second, passage, ignored);
            used.host->reset();
            used.values = after;
            used.render(frames, passage, reset);

            Rig quiet(rate, block, 2, 2, hq, after);
            quiet.host->setNonRealtime(true);
            quiet.render(second, silence, ignored);
            quiet.host->mActive->setIsPlaying(true);
            quiet.render(frames, passage, settled);
            EXPECT_GT(peakOf(settled), 0.05) << what;
            EXPECT_LT(differenceDb(reset, settled), -110.0) << what;
        }
}
