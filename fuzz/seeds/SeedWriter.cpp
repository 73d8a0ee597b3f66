// Writes the seeds that the plug-in itself makes into the fuzz targets' corpus folders: states and
// class-info dictionaries of a new instance and of one with every parameter changed, the factory preset
// file, a user preset file made by the preset controller and the same file in the old format, and the
// preference files the editor's preferences write. Run by tools/fuzz.sh --seeds.
//   quandrel-fuzz-seeds <corpus folder>
#include "core/KivAudioProcessor.h"
#include "platform/component/ZYLComponentAPI.h"
#include "platform/prefs/PrefsDomainFile.h"
#include "resources/QuandrelResources.h"
#include "support/FuzzSupport.h"
#include "ui/menus/KivUserPrefs.h"
#include "ui/presets/KivPresetController.h"
#include "ui/presets/KivPresetFileIO.h"

#include <cmath>
#include <cstdio>

// Each writer builds real plug-in objects, sets them up and hands the resulting bytes to write,
// which puts them in the corpus folder of one target. The writers share the corpus path, which
// main sets before calling them, and three of them share changedValue, so the state, class-info
// and preset seeds carry the same changed parameters. The scratch folder must exist before the
// first writer runs: making it points HOME and the XDG folders into it, and the component unit and
// the preferences are given no folder of their own.
extern "C" ZYLComponentPlugInInterface* ZYL07173Factory(const ZYLComponentDescription* description);

namespace
{
std::filesystem::path corpus;

// The prefix marks seeds made here among the other files of the folder. A second run replaces
// them, since the names are fixed and the file is truncated.
void write(const std::string& target, const std::string& name, const void* data, std::size_t size)
{
    const auto path = corpus / target / ("written-" + name);
    fuzz::writeFile(path, data, size);
    std::printf("%s (%zu bytes)\n", path.c_str(), size);
}

void write(const std::string& target, const std::string& name, const std::string& bytes)
{
    write(target, name, bytes.data(), bytes.size());
}

/** A normalised value for every parameter that no default has. */
float changedValue(std::uint32_t id)
{
    // The remainder keeps the value from 0 up to but not including 1: id 0 gives 0.13, and id 3
    // gives 1.261, which wraps to 0.261.
    return float(std::fmod(0.13 + 0.377 * double(id), 1.0));
}

KivPresetLocations scratchLocations()
{
    KivPresetLocations locations;
    locations.homeFolder = juce::File((fuzz::scratchFolder() / "home").string());
    locations.builtInFactoryText = QuandrelResources::kiPresetsJson().toString();
    return locations;
}

void writeStates()
{
    juce::KivAudioProcessor processor(scratchLocations());
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    write("state", "default.state", block.getData(), block.getSize());

    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        processor.getKivParameter(id).setValueNotifyingHost(changedValue(id));
    auto& pluginState = processor.getPluginState();
    const auto presets = processor.getPresetController();
    // The index is the count less one, so at least one preset must be listed.
    pluginState.setLastPresetRecorded(presets->getPresetUUID(presets->getNumPresets() - 1));
    pluginState.setAdvancedPaneOpen(true);
    juce::KivPluginState::LockStates locks{};
    // Locks ids 0, 3, 6 and so on, so the seed holds both locked and unlocked parameters.
    for (std::size_t id = 0; id < locks.size(); id += 3)
        locks[id] = true;
    pluginState.setParameterLockStates(locks);
    processor.getStateInformation(block);
    write("state", "every-parameter.state", block.getData(), block.getSize());
}

void writeClassInfo()
{
    auto* unit = ZYL07173Factory(nullptr);
    unit->Open(unit, nullptr);
    const auto get = reinterpret_cast<ZYLGetPropertyProc>(unit->Lookup(kZYLSelectGetProperty));
    const auto setParameter = reinterpret_cast<ZYLSetParameterProc>(unit->Lookup(kZYLSelectSetParameter));
    const auto save = [&](const std::string& name)
    {
        // The first call passes no buffer and only fetches the size; the second fills a buffer of
        // that size.
        std::uint32_t size = 0;
        get(unit, kZYLPropertyClassInfo, kZYLScopeGlobal, 0, nullptr, &size);
        std::string bytes(size, '\0');
        get(unit, kZYLPropertyClassInfo, kZYLScopeGlobal, 0, bytes.data(), &size);
        write("classinfo", name, bytes);
    };
    save("default.classinfo");
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        setParameter(unit, id, kZYLScopeGlobal, 0, changedValue(id), 0);
    save("every-parameter.classinfo");
    unit->Close(unit);
}

void writePresetFiles()
{
    write("presets", "factory.json", QuandrelResources::kiPresetsJson().toString());

    const auto locations = scratchLocations();
    const auto userFile = locations.resolveUserPath(KivPresetLocations::userFilePath);
    // Removed before the processor is built, so the seed holds only the presets saved below.
    userFile.deleteFile();
    juce::KivAudioProcessor processor(locations);
    const auto presets = processor.getPresetController();
    KivPresetController::Values values{};
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        values[id] = processor.getKivParameter(id).getRawValue();
    const auto first = presets->SaveCurrent("Warm", "Saved by the seed writer", "", values);
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        // Set as a normalised value and read back raw, because presets are saved with raw values.
        processor.getKivParameter(id).setValueNotifyingHost(changedValue(id));
        values[id] = processor.getKivParameter(id).getRawValue();
    }
    presets->SaveCurrent("Bright", "", "", values);
    presets->SetFavoritePreset(first.uuid, true);
    const auto userText = KivPresetFileIO::readAll(userFile).bytes;
    write("presets", "user.json", userText);

    auto old = nlohmann::json::parse(userText);
    // Copied before the current key is erased, which leaves the document under the old root key
    // alone.
    old[KivPresetKeys::oldRoot] = old[KivPresetKeys::root];
    old.erase(KivPresetKeys::root);
    write("presets", "old-format.json", KivPresetFileIO::toText(old));
}

void writePreferenceFiles()
{
    // Starts from no preference files, so nothing from an earlier use of the folder gets into the
    // seeds.
    std::filesystem::remove_all(PrefsDomainFile::folder());
    juce::KivUserPrefs prefs;
    prefs.setUIScale(150);
    // Dark mode is kept in the maker-wide domain, the scale and the advanced pane in the product's
    // own, so both files receive a set value.
    prefs.mDarkMode.set(juce::KivUserPrefs::DarkMode::On);
    prefs.mAlwaysOpenAdvPane.set(juce::KivUserPrefs::AlwaysOpenAdvPane::On);
    for (const char* domain : {"com.vantrelle", "com.vantrelle.0717"})
        write("prefs", std::string(domain) + ".json", fuzz::readFile(PrefsDomainFile::pathFor(domain)));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    corpus = argv[1];
    (void)fuzz::scratchFolder();
    writeStates();
    writeClassInfo();
    writePresetFiles();
    writePreferenceFiles();
    return 0;
}
