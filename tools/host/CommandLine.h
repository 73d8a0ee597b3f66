// The host tool's command line: the command, the plug-in bundle and the options of each command.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace quandrel::host
{

/** A command line that cannot be understood; the message says why. */
struct UsageError : std::runtime_error
{
    explicit UsageError(const juce::String& message) : std::runtime_error(message.toStdString()) {}
};

/** One parameter change asked for on the command line, in the order given. */
struct ParameterChange
{
    juce::String key;   // the parameter's ID, format ID or name
    juce::String value; // a normalised value 0..1, or a text for the plug-in to parse
    bool isText = false;
};

struct Options
{
    juce::String command;
    juce::File plugin;
    juce::File input;
    juce::File output;
    juce::File state;
    juce::File reference;
    juce::String uri;
    juce::File against;       ///< bench: a second plug-in timed in turns with the first
    juce::String againstUri;  ///< its URI or name within its bundle
    std::optional<int> alsoBlockSize; ///< bench: a second block size timed in turns with --block
    bool demo = false;
    double demoSeconds = 4.0;
    int demoChannels = 2;
    double maxDifferenceDb = -90.0;
    std::optional<double> sampleRate;
    int blockSize = 512;
    int bitsPerSample = 24;
    int runs = 5;
    bool tsv = false;
    double hostScale = 1.0;
    int lifetimeMs = 1000;
    int maxLifetimeMs = -1; ///< lifetimes random from 0 to this; -1: every editor lives lifetimeMs
    int cycles = 1;
    unsigned seed = 1;
    std::vector<ParameterChange> changes;
};

/** Parses the arguments after the program name. Throws UsageError. */
Options parseCommandLine(const juce::StringArray& args);

/** The text printed by "help" and after a usage error. */
juce::String usageText();

} // namespace quandrel::host
