// The host tool's commands, each returning the process exit status.
#pragma once

#include "CommandLine.h"
#include "HostedPlugin.h"

#include <memory>

namespace quandrel::host
{

int runInfo(const Options& options);
int runList(const Options& options);
int runRender(const Options& options);
int runSave(const Options& options);
int runRoundTrip(const Options& options);
int runStats(const Options& options);
int runDemo(const Options& options);
int runCompare(const Options& options);
int runBench(const Options& options);
int runEditor(const Options& options);
int runClipboard(const Options& options);

/** Seconds of silence that run after a state or changes are applied and before audio is rendered
    (offline, as fast as the plug-in goes) or timed (paced at real time). */
constexpr double warmUpSeconds = 1.0;

/** How a configured plug-in processes: paced by a real-time host, or offline, as a host's export
    runs it (as fast as it can, the plug-in told so). */
enum class Processing
{
    realTime,
    offline
};

/** Loads the plug-in, prepares it for the given rate and input channels, restores --state and applies
    the --set and --set-text changes, letting values settle after each step. Offline, the plug-in is
    told before it is prepared. */
std::unique_ptr<HostedPlugin> openConfigured(const Options& options, double sampleRate, int inputChannels,
                                             Processing processing = Processing::realTime);

} // namespace quandrel::host
