// Gathering the facts of the diagnostics report into its info map: the build, the plug-in format, the
// audio settings, the window scale, the preset counts, a write-and-read test of the preferences store
// and, for the full form, the host, the setting URL, the machine and every preference.
#pragma once

#include "core/processor/KivAudioSettings.h"
#include "ui/menus/KivDiagnostic.h"
#include "ui/menus/KivUserPrefs.h"
#include "ui/presets/KivPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

namespace juce
{

/** What the editor hands to the report: its own members, read on the message thread. */
struct KivDiagnosticSources
{
    /** The plug-in format of the processor. */
    AudioProcessor::WrapperType wrapperType = AudioProcessor::wrapperType_Undefined;
    /** The audio settings the processor last posted; none before the first. */
    std::optional<KivAudioSettings> audioSettings;
    /** The display scale of the editor window. */
    float scale = 1.0f;
    /** The preset controller's list (none: both counts 0). */
    const std::vector<KivPreset>* presets = nullptr;
    /** The editor's preferences (none: an empty preferences block and no store failure). */
    const KivUserPrefs* prefs = nullptr;
    /** The current setting as a URL. */
    std::function<String()> settingURL;
    /** The host's executable and the framework's description of the host. */
    File hostApplication = File::getSpecialLocation(File::hostApplicationPath);
    String hostDescription = PluginHostType().getHostDescription();
    /** The folder below which the machine facts are read ("/" on a real system). */
    std::string systemRoot = "/";
};

class KivDiagnosticInfo
{
  public:
    /** The info map of the short (forPopup) or the full form. Both run the store test, which
        rewrites "Diagnostic" in the maker-wide preferences domain. The full form also holds
        "prefsWrite", why the latest preference write was not stored, when one was not. Never throws
        for missing data. */
    static KivDiagnostic::InfoMap gather(const KivDiagnosticSources& sources, bool forPopup);

    /** Gathers the full form afresh, makes its lines with the load record and puts the report on the
        clipboard (through the clipboard seam). */
    static void copyToClipboard(const KivDiagnosticSources& sources, std::shared_ptr<KivCPUUsage> usage);

    /** Writes the current whole seconds since 1970 under "Diagnostic" in the maker-wide domain and
        reads them back: "Passed" when the same number returns, else "Failed". */
    static String runPrefsTest();

    /** One line "name: value\n" per preference, sorted by display name in byte order. */
    static String preferencesBlock(const KivUserPrefs& prefs);

    /** The host line: the host executable's file name and " (unknown)" (no version is known on
        this system), or the framework's description when the executable does not exist. */
    static String hostText(const File& hostApplication, const String& hostDescription);
};

} // namespace juce
