// Gathering the diagnostics report's facts.
#include "ui/menus/KivDiagnosticInfo.h"

#include "platform/prefs/ZYLPrefs.h"
#include "platform/system/Clipboard.h"
#include "platform/system/MachineFacts.h"

#include <algorithm>
#include <cstdlib>
#include <sys/time.h>
#include <unistd.h>

namespace juce
{

String KivDiagnosticInfo::runPrefsTest()
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // The cast comes before the multiplication so that the product is computed as long long,
    // whatever the width of tv_sec.
    const long long milliseconds = (long long)now.tv_sec * 1000 + now.tv_usec / 1000;
    const long long seconds = milliseconds / 1000;
    {
        // The inner scope destroys both writing objects before the read begins, so the number
        // comes back through a newly made store object and entry.
        const ZYLPrefs maker("");
        ZYLPrefs::PrefType("Diagnostic", maker) = std::to_string(seconds);
    }
    const ZYLPrefs maker("");
    ZYLPrefs::PrefType entry("Diagnostic", maker);
    const std::string stored = entry;
    // atoll gives 0 for text that does not start with a number and does not throw, so a missing or
    // garbled entry simply compares unequal and reads "Failed".
    return std::atoll(stored.c_str()) == seconds ? "Passed" : "Failed";
}

String KivDiagnosticInfo::preferencesBlock(const KivUserPrefs& prefs)
{
    using P = KivUserPrefs::Prefs;
    // This list decides what is reported: a preference in mPrefMap but not named here is left out,
    // so a new one has to be added here too.
    std::vector<P> order{P::Language,     P::AlwaysOpenAdvPane, P::Granularity,  P::DoubleClickKeyEntry,
                         P::DarkMode,     P::Metering,          P::Scrolling,    P::Tooltips,
                         P::HoverMarkers, P::GPUAcceleration,   P::UIScale};
    // The sort runs before absent entries are skipped, so the comparison must cope with them: they
    // get an empty name, sort to the front, and the loop below passes over them.
    const auto nameOf = [&](P which) {
        const auto found = prefs.mPrefMap.find(which);
        return found != prefs.mPrefMap.end() && found->second != nullptr ? found->second->getName() : std::string();
    };
    std::sort(order.begin(), order.end(), [&](P a, P b) { return nameOf(a) < nameOf(b); });
    String text;
    for (const auto which : order)
    {
        const auto found = prefs.mPrefMap.find(which);
        if (found == prefs.mPrefMap.end() || found->second == nullptr)
            continue;
        text << String::fromUTF8(found->second->getName().c_str()) << ": "
             << String::fromUTF8(found->second->getStringValue().c_str()) << "\n";
    }
    return text;
}

String KivDiagnosticInfo::hostText(const File& hostApplication, const String& hostDescription)
{
    const auto path = hostApplication.getFullPathName();
    // F_OK asks only whether the path exists, not whether the file can be read or run. An empty
    // path goes straight to the description.
    if (path.isNotEmpty() && ::access(path.toRawUTF8(), F_OK) == 0)
        return hostApplication.getFileName() + " (unknown)";
    return hostDescription;
}

KivDiagnostic::InfoMap KivDiagnosticInfo::gather(const KivDiagnosticSources& sources, bool forPopup)
{
    KivDiagnostic::InfoMap info;
    info["architecture"] = KivDiagnostic::architecture;
    info["version"] = KivDiagnostic::version;
    info["format"] = AudioProcessor::getWrapperTypeDescription(sources.wrapperType);
    // Without posted settings these four keys stay absent, and the report shows "?" for each
    // instead of a misleading 0.
    if (const auto& settings = sources.audioSettings)
    {
        info["sampleRate"] = KivDiagnostic::sampleRateText(settings->hostSampleRate);
        info["bufferSize"] = String(settings->hostBlockSize);
        info["channels"] = String(settings->numInputs) + " -> " + String(settings->numOutputs);
        info["latency"] = String(settings->latencySamples);
    }
    info["scale"] = KivDiagnostic::scaleText(sources.scale);

    int factory = 0, user = 0;
    if (sources.presets != nullptr)
        for (const auto& preset : *sources.presets)
        {
            // Each comparison adds 0 or 1, so a preset from any other source is counted in neither
            // total.
            factory += preset.source == PresetSource::Factory;
            user += preset.source == PresetSource::User;
        }
    info["numFactoryPresets"] = String(factory);
    info["numUserPresets"] = String(user);
    // This comes before the early return, so gathering for the popup also writes to the
    // preferences store.
    info["prefsTest"] = runPrefsTest();
    if (forPopup)
        return info;

    info["daw"] = hostText(sources.hostApplication, sources.hostDescription);
    // Calling an empty std::function would throw, hence the test. The key is set either way, so
    // without a callback the settings line is blank and not "?".
    info["setting"] = sources.settingURL ? sources.settingURL() : String();
    const auto facts = machine::readMachineFacts(sources.systemRoot);
    info["model"] = String::fromUTF8(facts.model.c_str());
    info["os"] = String::fromUTF8(facts.os.c_str());
    info["processor"] = String::fromUTF8(facts.processor.c_str());
    info["cores"] = String(facts.cores);
    info["preferences"] = sources.prefs != nullptr ? preferencesBlock(*sources.prefs) : String();
    // The key is added only after a failure, because its mere presence makes getInfo append the
    // extra line.
    if (sources.prefs != nullptr)
        if (const auto& failure = sources.prefs->lastStoreFailure())
            info["prefsWrite"] = String::fromUTF8(failure->message.c_str());
    return info;
}

void KivDiagnosticInfo::copyToClipboard(const KivDiagnosticSources& sources, std::shared_ptr<KivCPUUsage> usage)
{
    // Both calls must ask for the same form: full lines made from a popup map would show "?" for
    // the host, the machine and the preferences.
    const auto lines = KivDiagnostic::getInfo(gather(sources, false), std::move(usage), false);
    clipboard::setText(KivDiagnostic::joinReport(lines));
}

} // namespace juce
