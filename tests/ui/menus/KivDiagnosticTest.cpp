/*
 * Checks the diagnostic report from its parts up to the clipboard. The sources are gathered into a
 * map of facts, the map and the usage record become a list of lines, and the lines are joined into
 * the report text; the short form takes the same path with fewer facts and a footer. Tests that
 * gather facts first create a scratch preferences folder, because gathering includes a trial write
 * to the preference store. Lines are compared by index in many places, so adding or moving a
 * report line means updating those numbers.
 */
#include "ui/menus/KivDiagnostic.h"
#include "ui/menus/KivDiagnosticInfo.h"

#include "platform/prefs/PrefsTestFolder.h"
#include "platform/system/Clipboard.h"
#include "platform/system/MachineFacts.h"
#include "support/NonRegularFiles.h"
#include "ui/presets/PresetControllerFixture.h"

#include <gtest/gtest.h>

#include <sys/time.h>

using juce::KivDiagnostic;
using juce::KivDiagnosticInfo;
using juce::KivDiagnosticSources;

namespace
{
// A mean below zero stands for no measurement yet; zero and above is shown as a percentage.
std::shared_ptr<KivCPUUsage> usageWithMean(float mean)
{
    auto usage = std::make_shared<KivCPUUsage>();
    usage->mPublishedMean.store(mean);
    return usage;
}

// Latency is not set here, and the full report is expected to print it as 0 rather than as a
// question mark.
KivAudioSettings stereoSettings(double rate)
{
    KivAudioSettings settings;
    settings.hostSampleRate = settings.engineSampleRate = rate;
    settings.hostBlockSize = settings.engineBlockSize = 512;
    settings.numInputs = settings.numOutputs = 2;
    return settings;
}

std::string lineStartingWith(const juce::StringArray& lines, const juce::String& start)
{
    for (const auto& line : lines)
        if (line.startsWith(start))
            return line.toStdString();
    // Returns a readable marker instead of an empty string, so a failed comparison names the
    // prefix that was not found.
    return "(no line " + start.toStdString() + ")";
}
} // namespace

TEST(KivDiagnostic, ShortFormWithoutAudioSettings)
{
    const KivDiagnostic::InfoMap info{{"architecture", "x86_64"}, {"version", "3.9.4"}, {"format", "AU"}};
    // No channels, latency or block size are in the map, so those lines show a question mark, and
    // the negative mean shows Loading...
    const auto lines = KivDiagnostic::getInfo(info, usageWithMean(-1.0f), true);
    EXPECT_EQ(lines.joinIntoString("|"),
              "# Quandrel Info|Architecture: x86_64|Build: v15033a|Channels: ?|DSP Usage: Loading...|Format: AU|"
              "Latency: ?|Max Buffer Size: ?|Version: 3.9.4|Click to Copy to Clipboard");
}

TEST(KivDiagnostic, LoadScaleAndRateTexts)
{
    struct LoadCase
    {
        float mean;
        const char* text;
    };
    // One decimal place, rounded: 100.04 becomes 100.0, with no cap at 100. Zero is a real
    // measurement and must not read as Loading...
    for (const auto& c : {LoadCase{0.0f, "0.0%"}, LoadCase{3.4f, "3.4%"}, LoadCase{-1.0f, "Loading..."},
                          LoadCase{100.04f, "100.0%"}})
        EXPECT_EQ(KivDiagnostic::loadText(c.mean), c.text) << c.mean;

    struct ScaleCase
    {
        float scale;
        const char* text;
    };
    // Two significant digits, so the decimals depend on the size: 0.5 gives 0.50, 1.25 rounds to
    // 1.3 and 12.5 to 13. Exactly 1 is the odd one out and is expected as 1.00.
    for (const auto& c : {ScaleCase{1.0f, "1.00"}, ScaleCase{1.5f, "1.5"}, ScaleCase{2.0f, "2.0"},
                          ScaleCase{0.5f, "0.50"}, ScaleCase{0.0f, "0.0"}, ScaleCase{12.5f, "13"},
                          ScaleCase{1.25f, "1.3"}})
        EXPECT_EQ(KivDiagnostic::scaleText(c.scale), c.text) << c.scale;

    struct RateCase
    {
        double hz;
        const char* text;
    };
    // Kilohertz, with the decimal dropped when the rate is a whole number: 48000 gives 48 and
    // 44100 gives 44.1.
    for (const auto& c : {RateCase{44100.0, "44.1"}, RateCase{48000.0, "48"}, RateCase{88200.0, "88.2"},
                          RateCase{96000.0, "96"}})
        EXPECT_EQ(KivDiagnostic::sampleRateText(c.hz), c.text) << c.hz;
}

TEST(KivDiagnostic, FullReportHasItsElementsInOrderAndNoFinalLineFeed)
{
    PrefsTestFolder scratch;
    const juce::KivUserPrefs prefs;
    KivDiagnosticSources sources;
    sources.wrapperType = juce::AudioProcessor::wrapperType_VST3;
    sources.audioSettings = stereoSettings(44100.0);
    sources.scale = 2.0f;
    sources.prefs = &prefs;
    sources.settingURL = [] { return juce::String("https://example.invalid/q/3.9.4?a=1"); };
    // This path does not exist, so the DAW line falls back to hostDescription.
    sources.hostApplication = juce::File("/nonexistent/host");
    sources.hostDescription = "Unknown";

    const auto lines = KivDiagnostic::getInfo(KivDiagnosticInfo::gather(sources, false), usageWithMean(3.4f), false);
    // 14 general lines, a blank, the system heading with 4 lines, a blank, the preferences heading
    // with its block, and the tests heading with its result make 25. Asserted, so the indexing
    // below stays in range.
    ASSERT_EQ(lines.size(), 25);
    // Read from the running machine, so the expected system lines fit wherever the test runs.
    const auto facts = machine::readMachineFacts();
    const juce::StringArray firstHalf{"# Quandrel Info", "Architecture: x86_64", "Build: v15033a",
                                      "Channels: 2 -> 2", "DSP Usage: 3.4%", "DAW: Unknown", "Format: VST3",
                                      "HiDPI: 2.0x", "Latency: 0", "Max Buffer Size: 512",
                                      "Presets: 0 (Factory), 0 (User)", "Version: 3.9.4",
                                      "Sample Rate: 44.1 kHz", "Settings: https://example.invalid/q/3.9.4?a=1"};
    for (int i = 0; i < firstHalf.size(); ++i)
        EXPECT_EQ(lines[i], firstHalf[i]) << i;
    EXPECT_EQ(lines[14], "");
    EXPECT_EQ(lines[15], "### System Info");
    EXPECT_EQ(lines[16], "Model: " + juce::String(facts.model));
    EXPECT_EQ(lines[17], "OS: " + juce::String(facts.os));
    EXPECT_EQ(lines[18], "Processor: " + juce::String(facts.processor));
    EXPECT_EQ(lines[19], "Processor Cores: " + juce::String(facts.cores));
    EXPECT_EQ(lines[20], "");
    EXPECT_EQ(lines[21], "### Preferences");
    // One list element holds all eleven preferences and ends with its own line feed. Joining adds
    // another, which makes the blank line before the tests heading without an empty element there.
    EXPECT_EQ(lines[22], "Always Open Advanced Pane: Disabled\nControl Granularity: Standard\nDark Mode: Auto\n"
                         "Enable Hover Markers: Enabled\nEnable Metering: Enabled\nEnable Scroll Input: Enabled\n"
                         "Enable Tooltips: Enabled\nGPU Acceleration: Enabled\nKeyboard Focus: Single-Click\n"
                         "Language: English\nWindow Size: 100%\n");
    EXPECT_EQ(lines[23], "### Tests");
    EXPECT_EQ(lines[24], "Prefs Test: Passed");

    const auto report = KivDiagnostic::joinReport(lines);
    EXPECT_FALSE(report.endsWithChar('\n'));
    EXPECT_TRUE(report.contains("Settings: https://example.invalid/q/3.9.4?a=1\n\n### System Info\n"));
    EXPECT_TRUE(report.contains("Processor Cores: " + juce::String(facts.cores) + "\n\n### Preferences\n"));
    EXPECT_TRUE(report.contains("Window Size: 100%\n\n### Tests\nPrefs Test: Passed"));
    // Three line feeds in a row would mean two blank lines, as would happen if an empty element
    // followed the preferences block.
    EXPECT_EQ(report.indexOf("\n\n\n"), -1);
}

TEST(KivDiagnostic, FormatByWrapperEnumerator)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        const char* text;
    };
    for (const auto& c : {Case{juce::AudioProcessor::wrapperType_VST3, "VST3"},
                          Case{juce::AudioProcessor::wrapperType_LV2, "LV2"},
                          Case{juce::AudioProcessor::wrapperType_Standalone, "Standalone"},
                          Case{juce::AudioProcessor::wrapperType_AudioUnit, "AU"}})
    {
        // A new scratch folder per case, since even the short gathering runs the store test.
        PrefsTestFolder scratch;
        KivDiagnosticSources sources;
        sources.wrapperType = c.type;
        EXPECT_EQ(KivDiagnosticInfo::gather(sources, true).at("format"), c.text);
    }
}

TEST(KivDiagnostic, PresetCountsOfTheShippedFactoryFileAndNoUserFile)
{
    PrefsTestFolder scratch;
    PresetTestProcessor processor;
    processor.addParameters();
    KivPresetController controller(processor);
    // Replaces the controller's file list before parsing; ReparseCurrentFiles() must follow for
    // mPresets to reflect it.
    controller.mPresetFiles = KivPresetController::standardPresetFiles();
    controller.ReparseCurrentFiles();
    KivDiagnosticSources sources;
    // A borrowed pointer into the controller, which must stay alive until gathering is done.
    sources.presets = &controller.mPresets;
    const auto info = KivDiagnosticInfo::gather(sources, true);
    // Tied to the factory file that ships, so adding or removing a factory preset changes this
    // number. The user count is 0 because the scratch folder holds no user file.
    EXPECT_EQ(info.at("numFactoryPresets"), "23");
    EXPECT_EQ(info.at("numUserPresets"), "0");
    // The short form leaves out the host, the setting, the machine and the preferences.
    for (const char* key : {"daw", "setting", "model", "os", "processor", "cores", "preferences"})
        EXPECT_EQ(info.count(key), 0u) << key;
    EXPECT_EQ(info.at("prefsTest"), "Passed");
}

TEST(KivDiagnostic, StoreTestWritesTheSecondsAndFailsWhereNothingCanBeStored)
{
    PrefsTestFolder scratch;
    timeval before{};
    ::gettimeofday(&before, nullptr);
    EXPECT_EQ(KivDiagnosticInfo::runPrefsTest(), "Passed");
    timeval after{};
    ::gettimeofday(&after, nullptr);
    // The store test writes the current time in seconds as text. Reading the clock before and
    // after brackets it, and both bounds are inclusive because all three can fall in the same
    // second.
    const auto stored = std::atoll(scratch.document("com.vantrelle")["Diagnostic"].get<std::string>().c_str());
    EXPECT_GE(stored, before.tv_sec);
    EXPECT_LE(stored, after.tv_sec);

    // The configuration folder below a regular file: no folder, no file, whoever runs the test.
    PrefsTestFolder::writeBytes(scratch.root() / "plain", "a file");
    ::setenv("XDG_CONFIG_HOME", (scratch.root() / "plain" / "config").c_str(), 1);
    KivDiagnosticSources sources;
    sources.hostApplication = juce::File("/nonexistent/host");
    const auto lines = KivDiagnostic::getInfo(KivDiagnosticInfo::gather(sources, false), usageWithMean(-1.0f), false);
    // A failed store test changes the wording of its line, not the number of lines.
    ASSERT_EQ(lines.size(), 25);
    EXPECT_EQ(lines[24], "Prefs Test: Failed");
}

TEST(KivDiagnostic, StoreTestFailsAtOnceWithANonRegularFileInPlaceOfTheMakerDomain)
{
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        PrefsTestFolder scratch;
        const auto file = scratch.file("com.vantrelle");
        nonregular::plant(file, c.kind);
        juce::String result;
        // Opening a named pipe can block until its other end is opened, so the call runs inside
        // the helper and hands its result out by reference.
        nonregular::returnsWithoutWaitingOnAPipe([&] { result = KivDiagnosticInfo::runPrefsTest(); }, {file});
        EXPECT_EQ(result, "Failed");
        // Failing is not enough: the object found in place of the file must not be replaced or
        // changed by the attempt.
        EXPECT_TRUE(nonregular::intact(file, c.kind));
    }
}

TEST(KivDiagnostic, HostIsTheExecutableNameOrTheFrameworkDescription)
{
    PresetTestFolder folder;
    const auto host = folder.file("bin/quandrel-host");
    // The file has to exist, because the executable's name is used just for a file that is there;
    // the two cases below fall back to the description.
    PresetTestFolder::write(host, "#!/bin/sh\n");
    EXPECT_EQ(KivDiagnosticInfo::hostText(host, "Unknown"), "quandrel-host (unknown)");
    EXPECT_EQ(KivDiagnosticInfo::hostText(folder.file("bin/gone"), "Unknown"), "Unknown");
    // A default File has no path at all, as when the host could not be determined.
    EXPECT_EQ(KivDiagnosticInfo::hostText(juce::File(), "Ardour"), "Ardour");
}

TEST(KivDiagnostic, CopyPutsTheFullReportOnTheClipboardSeam)
{
    PrefsTestFolder scratch;
    const juce::KivUserPrefs prefs;
    KivDiagnosticSources sources;
    sources.prefs = &prefs;
    sources.hostApplication = juce::File("/nonexistent/host");
    // Declared before the copy so that the text goes to memory rather than to the desktop's
    // clipboard.
    clipboard::MemoryBackend capture;
    KivDiagnosticInfo::copyToClipboard(sources, usageWithMean(2.7f));
    ASSERT_EQ(capture.writes, 1);
    // Splitting at line feeds also breaks up the preferences block, so indexes differ from those
    // of getInfo(). Lines are therefore found by prefix, and the last one through the size.
    const auto lines = juce::StringArray::fromTokens(capture.text, "\n", "");
    EXPECT_EQ(lines[0], "# Quandrel Info");
    EXPECT_EQ(lineStartingWith(lines, "DSP Usage: "), "DSP Usage: 2.7%");
    EXPECT_EQ(lineStartingWith(lines, "Channels: "), "Channels: ?");
    // Without audio settings the value becomes a question mark but the unit stays.
    EXPECT_EQ(lineStartingWith(lines, "Sample Rate: "), "Sample Rate: ? kHz");
    EXPECT_EQ(lines[lines.size() - 1], "Prefs Test: Passed");
    EXPECT_EQ(clipboard::getText(), capture.text);
}

// A preference the store refused: the full report gets one more line after the store test, naming
// the file and the cause; the short form stays as it is.
TEST(KivDiagnostic, APreferenceTheStoreRefusedEndsTheFullReport)
{
    PrefsTestFolder scratch;
    juce::KivUserPrefs prefs;
    KivDiagnosticSources sources;
    sources.prefs = &prefs;
    sources.hostApplication = juce::File("/nonexistent/host");
    // Taken before any refused write, to show that the entry is absent rather than empty while
    // nothing has failed.
    EXPECT_EQ(KivDiagnosticInfo::gather(sources, false).count("prefsWrite"), 0u);

    // A folder where the preference file belongs makes the next write fail. It must be in place
    // before setUIScale(), which triggers that write.
    nonregular::plant(scratch.file("com.vantrelle.0717"), nonregular::Kind::folder);
    prefs.setUIScale(150);
    const auto message = "The file " + scratch.file("com.vantrelle.0717").string() + " is a folder, not a regular file";
    const auto full = KivDiagnostic::getInfo(KivDiagnosticInfo::gather(sources, false), usageWithMean(-1.0f), false);
    ASSERT_EQ(full.size(), 26);
    // The store test still passes because it writes to another file, com.vantrelle, which is not
    // blocked.
    EXPECT_EQ(full[24], "Prefs Test: Passed");
    EXPECT_EQ(full[25], "Prefs Write Failed: " + juce::String(message));
    EXPECT_FALSE(KivDiagnostic::joinReport(full).endsWithChar('\n'));

    const auto popup = KivDiagnostic::getInfo(KivDiagnosticInfo::gather(sources, true), usageWithMean(-1.0f), true);
    // The title, eight key lines and the footer; the refused write adds nothing here.
    EXPECT_EQ(popup.size(), 10);
    EXPECT_EQ(popup[9], KivDiagnostic::footer);
}
