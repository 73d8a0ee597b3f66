// The commands that inspect a hosted plug-in: info, list, save and the state round trip.
#include "Commands.h"

#include <cmath>
#include <iostream>

namespace quandrel::host
{
namespace
{

constexpr double defaultSampleRate = 48000.0;

// Asks the parameter itself to word its current value, in at most 1024 characters, so the result
// carries the plug-in's own units and rounding. The round trip compares this text as well as the
// number.
juce::String textOf(const HostedParameterInfo& info)
{
    return info.parameter->getText(info.parameter->getValue(), 1024);
}

// Six decimals, so 0.5 prints as 0.500000; this matches the 1.0e-6 tolerance of the round trip,
// whose reported differences therefore show in the printed digits.
juce::String formatValue(float value)
{
    return juce::String(value, 6);
}

// The framework gives a parameter without discrete steps a huge default count, which is shown as a
// word here. The TSV listing bypasses this function and prints the raw count.
juce::String formatSteps(int steps)
{
    return steps == juce::AudioProcessor::getDefaultNumParameterSteps() ? juce::String("continuous")
                                                                        : juce::String(steps);
}

// An unknown key throws and so ends the whole command, even when earlier changes have already been
// applied. Nothing settles here; the caller does that once after the last change.
void applyChange(HostedPlugin& plugin, const ParameterChange& change)
{
    const auto* info = plugin.findParameter(change.key);
    if (info == nullptr)
        throw std::runtime_error(("no parameter with ID or name \"" + change.key + "\"").toStdString());
    const float value = change.isText ? valueForText(*info, change.value) : (float)change.value.getDoubleValue();
    // Out-of-range numbers are clamped, not refused: 1.5 becomes 1 and -0.2 becomes 0.
    info->parameter->setValue(juce::jlimit(0.0f, 1.0f, value));
}

// Takes two passes, because a column's width is known only after every row has been measured.
void printTable(const std::vector<juce::StringArray>& rows)
{
    std::vector<int> widths;
    for (const auto& row : rows)
        for (int c = 0; c < row.size(); ++c)
        {
            // Rows may differ in length. As c rises by one from 0, a single push_back is enough to
            // make widths[c] exist.
            if ((int)widths.size() <= c)
                widths.push_back(0);
            widths[(size_t)c] = std::max(widths[(size_t)c], row[c].length());
        }
    for (const auto& row : rows)
    {
        juce::String line;
        // With "gain" as the longest cell of a column, "id" is padded to 4 + 2 = 6 characters. The
        // last cell gets no padding.
        for (int c = 0; c < row.size(); ++c)
            line << (c + 1 < row.size() ? row[c].paddedRight(' ', widths[(size_t)c] + 2) : row[c]);
        // Trimming matters when the last cell is empty, since the padding of the cell before it
        // would otherwise end the line.
        std::cout << line.trimEnd() << '\n';
    }
}

juce::MemoryBlock readStateFile(const juce::File& file)
{
    juce::MemoryBlock state;
    if (!file.existsAsFile() || !file.loadFileAsData(state))
        throw std::runtime_error(("cannot read state file " + file.getFullPathName()).toStdString());
    return state;
}

} // namespace

std::unique_ptr<HostedPlugin> openConfigured(const Options& options, double sampleRate, int inputChannels,
                                             Processing processing)
{
    auto plugin = HostedPlugin::load(options.plugin, sampleRate, options.blockSize, options.uri);
    // VST3 passes the mode when it prepares the plug-in, LV2 with every block.
    plugin->instance().setNonRealtime(processing == Processing::offline);
    plugin->prepare(sampleRate, options.blockSize, inputChannels);
    plugin->settle();

    // A default-constructed File means that no state was asked for.
    if (options.state != juce::File())
    {
        plugin->restoreState(readStateFile(options.state));
        plugin->settle();
    }

    // Changes come after the state, so a parameter named in both ends up with the value from the
    // change.
    if (!options.changes.empty())
    {
        for (const auto& change : options.changes)
            applyChange(*plugin, change);
        plugin->settle();
        // Reads the values back after settling, so the report shows what the plug-in holds, which
        // can differ from what was asked. A key given twice prints its final value twice. The
        // lines go to stderr to keep stdout for the command's own output.
        for (const auto& change : options.changes)
        {
            const auto* info = plugin->findParameter(change.key);
            std::cerr << "set " << info->id << " (" << info->parameter->getName(1024)
                      << ") = " << formatValue(info->parameter->getValue()) << " \"" << textOf(*info)
                      << "\"\n";
        }
    }
    return plugin;
}

int runInfo(const Options& options)
{
    auto plugin = openConfigured(options, options.sampleRate.value_or(defaultSampleRate), 0);
    auto& instance = plugin->instance();
    const auto& desc = plugin->description();
    const auto& params = plugin->parameters();
    // Counts the parameters not added by the plug-in format; with 12 in all and 3 added, the
    // output reads 9 and 3.
    const auto own =
        std::count_if(params.begin(), params.end(), [](const auto& p) { return !p.addedByFormat; });

    std::cout << "name:        " << desc.name << '\n'
              << "format:      " << plugin->formatName() << '\n'
              << "identifier:  " << desc.fileOrIdentifier << '\n'
              << "maker:       " << desc.manufacturerName << '\n'
              << "version:     " << desc.version << '\n'
              << "category:    " << desc.category << '\n'
              << "channels:    " << instance.getMainBusNumInputChannels() << " in, "
              << instance.getMainBusNumOutputChannels() << " out\n"
              << "latency:     " << instance.getLatencySamples() << " samples\n"
              << "tail:        " << instance.getTailLengthSeconds() << " s\n"
              << "parameters:  " << own << " of the plug-in, " << (long)params.size() - own
              << " of the format\n";
    return 0;
}

int runList(const Options& options)
{
    auto plugin = openConfigured(options, options.sampleRate.value_or(defaultSampleRate), 0);

    std::vector<juce::StringArray> rows;
    // The headings must stay in the same order as the cells pushed for each parameter below.
    rows.push_back({"id", "name", "value", "text", "steps", "default", "format_id"});
    for (const auto& info : plugin->parameters())
    {
        auto& p = *info.parameter;
        const int steps = p.getNumSteps();
        rows.push_back({info.id, p.getName(1024), formatValue(p.getValue()), textOf(info),
                        options.tsv ? juce::String(steps) : formatSteps(steps),
                        formatValue(p.getDefaultValue()), info.formatId});
    }

    if (options.tsv)
        for (const auto& row : rows)
            std::cout << row.joinIntoString("\t") << '\n';
    else
        printTable(rows);
    return 0;
}

int runSave(const Options& options)
{
    auto plugin = openConfigured(options, options.sampleRate.value_or(defaultSampleRate), 0);
    const auto state = plugin->saveState();
    // Checked before the output is touched: replaceWithData deletes the target file when given
    // zero bytes.
    if (state.isEmpty())
        throw std::runtime_error("the plug-in returned an empty state");
    // The result is not checked here, as a folder that could not be made also makes the write
    // below fail.
    options.output.getParentDirectory().createDirectory();
    if (!options.output.replaceWithData(state.getData(), state.getSize()))
        throw std::runtime_error(("cannot write " + options.output.getFullPathName()).toStdString());
    std::cerr << "saved " << (long)state.getSize() << " bytes of " << plugin->formatName() << " state to "
              << options.output.getFullPathName() << '\n';
    return 0;
}

// Saves the state of a configured instance, restores it into a fresh one and compares the two
// parameter by parameter. The exit status is 1 if anything differs, otherwise 0.
int runRoundTrip(const Options& options)
{
    const double rate = options.sampleRate.value_or(defaultSampleRate);
    auto source = openConfigured(options, rate, 0);
    const auto state = source->saveState();
    if (state.isEmpty())
        throw std::runtime_error("the plug-in returned an empty state");

    // Loaded without openConfigured, which would apply the same state file and changes to the
    // target and hide values that the saved state fails to carry.
    auto target = HostedPlugin::load(options.plugin, rate, options.blockSize, options.uri);
    target->prepare(rate, options.blockSize, 0);
    target->settle();
    target->restoreState(state);
    target->settle();

    // The second count shows how much the test proves: if it is 0, a restore that did nothing
    // could pass too.
    int differing = 0, awayFromDefault = 0;
    for (const auto& from : source->parameters())
    {
        const float expected = from.parameter->getValue();
        if (std::abs(expected - from.parameter->getDefaultValue()) > 1.0e-6f)
            ++awayFromDefault;

        const auto* to = target->findParameterByFormatId(from.formatId);
        if (to == nullptr)
        {
            std::cout << "missing " << from.id << " (" << from.parameter->getName(1024) << ")\n";
            ++differing;
            continue;
        }
        const float restored = to->parameter->getValue();
        const auto expectedText = textOf(from), restoredText = textOf(*to);
        // Either mismatch counts: 0.5 against 0.50001 differs by number, and equal numbers with
        // different texts differ as well.
        if (std::abs(restored - expected) > 1.0e-6f || restoredText != expectedText)
        {
            std::cout << "differs " << from.id << " (" << from.parameter->getName(1024) << "): saved "
                      << formatValue(expected) << " \"" << expectedText << "\", restored "
                      << formatValue(restored) << " \"" << restoredText << "\"\n";
            ++differing;
        }
    }

    std::cout << "roundtrip " << source->formatName() << ": " << source->parameters().size()
              << " parameters (" << awayFromDefault << " away from their defaults), " << state.getSize()
              << " bytes of state, " << differing << " differ\n";
    return differing == 0 ? 0 : 1;
}

} // namespace quandrel::host
