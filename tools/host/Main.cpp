// quandrel-host: a command-line host that loads the built plug-in bundles through the framework's VST3
// and LV2 hosting to list parameters, render audio, save and restore state and open its editor. Only
// the editor and clipboard commands need a display.
#include "CommandLine.h"
#include "Commands.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char* argv[])
{
    using namespace quandrel::host;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    Options options;
    try
    {
        options = parseCommandLine(args);
    }
    catch (const UsageError& e)
    {
        std::cerr << "quandrel-host: " << e.what() << "\n\n" << usageText();
        return 2;
    }
    if (options.command == "help")
    {
        std::cout << usageText();
        return 0;
    }

    // The hosting code needs a message manager on this thread; only the editor command opens a window.
    juce::ScopedJuceInitialiser_GUI framework;
    try
    {
        if (options.command == "info")
            return runInfo(options);
        if (options.command == "list")
            return runList(options);
        if (options.command == "render")
            return runRender(options);
        if (options.command == "demo")
            return runDemo(options);
        if (options.command == "stats")
            return runStats(options);
        if (options.command == "compare")
            return runCompare(options);
        if (options.command == "save")
            return runSave(options);
        if (options.command == "bench")
            return runBench(options);
        if (options.command == "editor")
            return runEditor(options);
        if (options.command == "clipboard")
            return runClipboard(options);
        return runRoundTrip(options);
    }
    catch (const std::exception& e)
    {
        std::cerr << "quandrel-host: error: " << e.what() << '\n';
        return 1;
    }
}
