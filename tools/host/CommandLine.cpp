// Parsing the host tool's command line into Options, with strict number checks.
#include "CommandLine.h"
#include "AudioFiles.h"

namespace quandrel::host
{
namespace
{

// Turns an argument list into an Options value, or throws UsageError with one line saying what is
// wrong. The first argument is the command and must be in this list; parseCommandLine then fills
// the Options from the rest, one option at a time, and only afterwards checks ranges and what the
// chosen command needs. The small helpers convert and check single values and keep no state.
// usageText is written by hand and derived from nothing here, so a new command needs its name in
// this list and its entry in that text.
const juce::StringArray commands{"info",  "list",    "render", "save",  "roundtrip", "stats",
                                 "compare", "demo", "bench",  "editor", "clipboard", "help"};

// Converts the value of an option that may have a sign, a fraction or an exponent, such as "-90",
// "0.5" or "1e-3". The option's name serves only the error message; ranges are left to the caller.
double parseNumber(const juce::String& option, const juce::String& text)
{
    const auto trimmed = text.trim();
    // The conversion below gives 0 for a word, so "abc" would pass as a number without this check.
    // It also keeps out "nan" and "inf", whose letters are not in the set. The test for empty text
    // is needed because containsOnly is true of an empty string.
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789.-+eE"))
        throw UsageError(option + " needs a number, not \"" + text + "\"");
    return trimmed.getDoubleValue();
}

// Stricter than parseNumber: digits alone pass, so "-5", "+5" and "5.0" are all refused as not
// being whole numbers.
int parseInteger(const juce::String& option, const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789"))
        throw UsageError(option + " needs a whole number, not \"" + text + "\"");
    return trimmed.getIntValue();
}

// Splits the value of --set or --set-text into an ID and a value. A --set value is checked here,
// while the text of --set-text is kept as given, because only the plug-in can parse it.
ParameterChange parseChange(const juce::String& option, const juce::String& text, bool isText)
{
    const int equals = text.indexOfChar('=');
    // The index is -1 without an equals sign and 0 when nothing stands before it, so this one test
    // refuses both "gain" and "=0.5".
    if (equals <= 0)
        throw UsageError(option + " needs ID=VALUE, not \"" + text + "\"");
    // The split is at the first equals sign: "gain=0.5" has it at 4 and gives "gain" and "0.5".
    // Later equals signs stay in the value, so a text may contain them but an ID may not.
    ParameterChange change{text.substring(0, equals), text.substring(equals + 1), isText};
    if (!isText)
    {
        // The number is parsed only to check it; the change carries the value on as a string. Both
        // ends of the range, 0 and 1, are accepted.
        const double v = parseNumber(option, change.value);
        if (v < 0.0 || v > 1.0)
            throw UsageError(option + " takes a normalised value from 0 to 1, not " + change.value);
    }
    return change;
}

// Resolves a relative path against the working directory and takes an absolute one as it is. The
// result differs from an empty juce::File(), which is how the checks in parseCommandLine tell an
// option that was given from one left out.
juce::File fileArgument(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

} // namespace

// Expects the arguments without the program's name, the command first. Works in three passes: the
// command, the options in the order given, then the checks on the finished Options, so options may
// come in any order.
Options parseCommandLine(const juce::StringArray& args)
{
    if (args.isEmpty())
        throw UsageError("no command given");

    Options options;
    options.command = args[0];
    // The comparison is case-sensitive: "Render" is an unknown command.
    if (!commands.contains(options.command))
        throw UsageError("unknown command \"" + options.command + "\"");
    // Returns before the options are read, so help needs no --plugin and whatever follows it is
    // ignored.
    if (options.command == "help")
        return options;

    for (int i = 1; i < args.size(); ++i)
    {
        // A reference to this element of the list, not to whatever i points at: it still names the
        // option after next() has moved i on, which the calls passing both arg and next() rely on.
        const auto& arg = args[i];
        // Takes the following argument as the option's value and steps i past it, so that the loop
        // does not read it as an option. It is taken whatever it looks like, which lets
        // "--max-diff-db -60" work. Call it once per option, since each call uses up an argument.
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            return args[++i];
        };

        // An option given twice keeps its last value: "--block 64 --block 128" leaves 128. The
        // exceptions are --set and --set-text, which append to one shared list and so keep their
        // order relative to each other. Options not given keep the defaults of Options.
        if (arg == "--plugin")
            options.plugin = fileArgument(next());
        else if (arg == "--in")
            options.input = fileArgument(next());
        else if (arg == "--out")
            options.output = fileArgument(next());
        else if (arg == "--uri")
            options.uri = next();
        else if (arg == "--against")
            options.against = fileArgument(next());
        else if (arg == "--against-uri")
            options.againstUri = next();
        else if (arg == "--also-block")
            options.alsoBlockSize = parseInteger(arg, next());
        else if (arg == "--runs")
            options.runs = parseInteger(arg, next());
        else if (arg == "--state")
            options.state = fileArgument(next());
        else if (arg == "--demo")
            options.demo = true;
        else if (arg == "--seconds")
            options.demoSeconds = parseNumber(arg, next());
        else if (arg == "--channels")
            options.demoChannels = parseInteger(arg, next());
        else if (arg == "--ref")
            options.reference = fileArgument(next());
        else if (arg == "--max-diff-db")
            options.maxDifferenceDb = parseNumber(arg, next());
        else if (arg == "--rate")
            options.sampleRate = parseNumber(arg, next());
        else if (arg == "--block")
            options.blockSize = parseInteger(arg, next());
        else if (arg == "--bits")
            options.bitsPerSample = parseInteger(arg, next());
        else if (arg == "--set")
            options.changes.push_back(parseChange(arg, next(), false));
        else if (arg == "--set-text")
            options.changes.push_back(parseChange(arg, next(), true));
        else if (arg == "--tsv")
            options.tsv = true;
        else if (arg == "--scale")
            options.hostScale = parseNumber(arg, next());
        else if (arg == "--lifetime")
            options.lifetimeMs = parseInteger(arg, next());
        else if (arg == "--random-lifetime")
            options.maxLifetimeMs = parseInteger(arg, next());
        else if (arg == "--cycles")
            options.cycles = parseInteger(arg, next());
        else if (arg == "--seed")
            options.seed = unsigned(parseInteger(arg, next()));
        else
            throw UsageError("unknown option \"" + arg + "\"");
    }

    const bool filesOnly = options.command == "stats" || options.command == "compare";
    // A command that runs without a plug-in has to be named here, or it is refused for lack of
    // --plugin.
    const bool noPlugin = filesOnly || options.command == "demo" || options.command == "clipboard";
    if (options.plugin == juce::File() && !noPlugin)
        throw UsageError("--plugin is required");
    if (filesOnly && options.input == juce::File())
        throw UsageError(options.command + " needs --in FILE");
    if (options.command == "compare" && options.reference == juce::File())
        throw UsageError("compare needs --ref FILE");
    // From here to the cycle count the ranges are checked for every command, whether or not it
    // uses the value: "stats --block 0" is refused too. The defaults in Options pass through the
    // same checks and must satisfy them.
    if (options.demoChannels != 1 && options.demoChannels != 2)
        throw UsageError("--channels must be 1 or 2");
    // The lower bound matters to runBench, whose loop advances by the block size and would never
    // end with 0.
    if (options.blockSize < 1 || options.blockSize > 65536)
        throw UsageError("--block must be from 1 to 65536");
    if (options.alsoBlockSize && (*options.alsoBlockSize < 1 || *options.alsoBlockSize > 65536))
        throw UsageError("--also-block must be from 1 to 65536");
    // Checked only when given; otherwise the optional stays empty and the command picks its own
    // rate, 48000 in runBench. The limits are shared with the reading of audio files. Stating the
    // accepted range and negating it also refuses a NaN, which compares false with everything.
    if (options.sampleRate &&
        !(*options.sampleRate >= lowestSampleRate && *options.sampleRate <= highestSampleRate))
        throw UsageError("--rate must be from " + juce::String((int)lowestSampleRate) + " to " +
                         juce::String((int)highestSampleRate));
    // At least one run is needed because the bench takes the median, first and last of its
    // timings, which an empty list does not have.
    if (options.runs < 1 || options.runs > 100)
        throw UsageError("--runs must be from 1 to 100");
    if (options.bitsPerSample != 16 && options.bitsPerSample != 24 && options.bitsPerSample != 32)
        throw UsageError("--bits must be 16, 24 or 32");
    // The lower end is excluded and the upper included: 0 is refused, 600 is accepted.
    if (!(options.demoSeconds > 0.0 && options.demoSeconds <= 600.0))
        throw UsageError("--seconds must be more than 0 and at most 600");

    if (!(options.hostScale > 0.0 && options.hostScale <= 8.0))
        throw UsageError("--scale must be more than 0 and at most 8");
    // Only the upper limit, ten minutes in milliseconds, is checked: 0 is a valid lifetime, and
    // parseInteger takes no minus sign.
    if (options.lifetimeMs > 600000 || options.maxLifetimeMs > 600000)
        throw UsageError("--lifetime and --random-lifetime must be at most 600000");
    if (options.cycles < 1 || options.cycles > 10000)
        throw UsageError("--cycles must be from 1 to 10000");

    if (options.command == "render")
    {
        // Exactly one source must be given. With both, the comparison is true == true, with
        // neither false == false, and either way it throws; with one alone the sides differ.
        if (options.demo == (options.input != juce::File()))
            throw UsageError("render needs either --in FILE or --demo");
        if (options.output == juce::File())
            throw UsageError("render needs --out FILE");
    }
    // This is the command named demo, which writes the signal to a file, not the --demo flag that
    // render takes as its input.
    if (options.command == "demo" && options.output == juce::File())
        throw UsageError("demo needs --out FILE");
    if (options.command == "save" && options.output == juce::File())
        throw UsageError("save needs --out FILE");
    return options;
}

// The defaults and limits in this text are literals: changing one in Options, in the checks above
// or in lowestSampleRate and highestSampleRate means changing it here as well.
juce::String usageText()
{
    // A raw string, printed with its line breaks and indentation as they stand. A closing
    // parenthesis directly followed by a double quote would end it early, so the text must not
    // contain that pair.
    return R"(Usage: quandrel-host COMMAND --plugin BUNDLE [options]

Loads a plug-in bundle (a .vst3 or .lv2 folder) through the VST3 or LV2 hosting of a host application
and drives it.

Commands:
  info       Prints the plug-in's name, format, channels, latency and parameter count.
  list       Lists the parameters in ID order: ID, name, normalised value, text, step count,
             default value and the format's own ID. Parameters the format adds (VST3 bypass,
             LV2 "enabled") come last.
  render     Processes audio through the plug-in into a WAV file.
             --in FILE       input audio file (WAV or AIFF at 8000 to 768000 Hz, mono or
                             stereo), or
             --demo          a generated stereo demo signal (chords, bass, drums)
             --seconds S     length of the demo signal (default 4)
             --channels N    1 for a mono mix of the demo signal, 2 (default) for stereo
             --out FILE      output WAV file
             --rate HZ       sample rate (default: the input file's rate, or 48000 for --demo);
                             an input file at another rate is converted first
             --block N       block size in frames (default 512)
             --bits B        16, 24 (default) or 32 (floating point)
  save       Saves the plug-in's state to --out FILE (the format's own state data).
  roundtrip  Saves the state of one instance, restores it into a fresh instance and compares
             every parameter's value and text. Exits with 1 if any differs.
  demo       Writes the demo signal to --out FILE without any plug-in (--seconds, --channels,
             --rate and --bits as for render).
  bench      Times the plug-in on the demo signal: prepares it at --rate (default 48000),
             --block and --channels (a plug-in that takes no such layout runs with its own, and
             says so), applies --state and the changes, runs 1 s of silence paced at real time
             (so that what a change starts has finished), then processes the demo signal
             (--seconds, default 4) untimed for 1.5 s of processor time (a processor that has
             just idled runs slower) and --runs times (default 5), timing only the plug-in's block
             calls by the processor time of the calling thread. Prints the median real-time
             factor; exits with 1 if the output holds samples that are not finite.
             --also-block N         also times blocks of N, in turns with --block
             --against BUNDLE       also times a second plug-in at its defaults, in turns
             --against-uri URI      the second plug-in within its bundle
             With either, each run times every combination once, in alternating order, and
             the ratios (blocks of N against --block, the plug-in against the second one) are
             printed as medians of the ratios within each run.
  editor     Opens the plug-in's editor in a desktop window (needs an X display) while silence
             runs through the plug-in paced at real time, and closes it again.
             --scale S              the host's scale told to the editor (default 1)
             --lifetime MS          how long each editor stays open (default 1000)
             --random-lifetime MAX  lifetimes random from 0 to MAX ms instead (--seed N, default 1)
             --cycles N             opens and closes it N times (default 1)
             Prints "window C: X Y W H", the window's rectangle in screen pixels, whenever it
             changes, then the counts of editors opened and closed, and of this process's threads
             and the display's top-level windows before the first open and after the closes.
  clipboard  Prints the text on the display's clipboard (needs an X display), such as what a
             plug-in running in another process copied there; nothing when it holds none.
  stats      Prints length, channels, rate, peak and RMS level and the count of samples that
             are not finite of the audio file --in FILE (no --plugin needed).
  compare    Prints the largest sample difference between --in FILE and --ref FILE in dBFS over
             the length of --ref (--in may run on, as a plug-in's tail does); exits with 1 if
             channels or rates differ, --in is shorter, or the difference exceeds --max-diff-db
             (default -90). A NaN or infinite sample equals the same in the other file; against
             anything else it is a difference without bound, which compare counts and names.
  help       Prints this text.

Options for every command:
  --plugin BUNDLE       the .vst3 or .lv2 bundle to load (required but for demo, stats, compare
                        and clipboard)
  --uri URI             the plug-in to load from a bundle that holds several: its LV2 URI, or
                        its VST3 name or identifier (default: the first one the bundle declares)
  --state FILE          restore a state saved by "save" (same format) before anything else
  --set ID=VALUE        set a parameter to a normalised value from 0 to 1
  --set-text ID=TEXT    set a parameter from a text, parsed by the plug-in (e.g. "4.00 kHz"); a
                        number outside the parameter's range is held to it ("1e999" to its top);
                        a text without a number that names none of the parameter's values
                        ("abc", "inf") is refused with status 1, and through LV2 so is a
                        number on a choice, which takes only its names
                        ID is the parameter's ID, its format ID or its name; changes apply in order
  --tsv                 list: print tab-separated columns with a header line

Exit status: 0 on success, 1 when the plug-in fails or a round trip differs, 2 on a usage error.
)";
}

} // namespace quandrel::host
