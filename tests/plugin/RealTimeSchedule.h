// The schedule of parameter changes the real-time tests of the built bundles (LV2 and VST3) run: which
// parameters, how often and between which values, so that both formats are held to the same load.
#pragma once

namespace quandrel::test::realtime
{
constexpr int parameterCount = 57;
constexpr int hqModeId = 44;
// Each parameter is changed every changeEvery blocks, changesPerParameter times, between two values
// that move every kind: a switch, a choice, a stepped and a continuous value.
constexpr int changeEvery = 10;
constexpr int changesPerParameter = 6;
constexpr double changeValues[] = {0.8, 0.2};
// A bound on the blocks a swap of engines may take, so that a build that never ends fails the test
// instead of hanging it; the swap itself is awaited by the latency the plug-in reports.
constexpr int swapBlockLimit = 10000000;
} // namespace quandrel::test::realtime
