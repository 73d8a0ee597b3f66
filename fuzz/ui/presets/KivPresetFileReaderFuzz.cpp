// The preset file reader: one file read by the reader as the user file (writable, so that the old-format
// migration rewrites it, and read-only) and as the factory file in a bundle, each in another channel layout,
// then by the preset controller of a real processor as both, with every listed preset applied in turn and
// one preset saved into the user file. A file that is not a JSON document, a read-only file and a factory
// file are never written; a migrated file keeps every key; every parameter stays finite and inside its
// range.
#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "platform/files/JsonDocument.h"
#include "support/FuzzSupport.h"
#include "ui/presets/KivPresetController.h"
#include "ui/presets/KivPresetFileReader.h"
#include "ui/presets/KivPresetLocations.h"

#include <cmath>
#include <sys/stat.h>

namespace
{
using json = nlohmann::json;

enum class Place
{
    user,
    readOnlyUser,
    factory
};

struct Files
{
    std::filesystem::path home;
    std::filesystem::path bundle;

    std::filesystem::path user() const { return home / "Music" / "Vantrelle" / "ZylUserPresets.json"; }
    std::filesystem::path factory() const { return bundle / KivPresetLocations::factoryFilePath; }

    /** Empties both folders and puts the bytes in the place given. */
    std::filesystem::path put(const std::string& bytes, Place place) const
    {
        if (std::filesystem::exists(user()))
            ::chmod(user().c_str(), 0644);
        fuzz::resetFolder(home);
        fuzz::resetFolder(bundle);
        const auto path = place == Place::factory ? factory() : user();
        fuzz::writeFile(path, bytes.data(), bytes.size());
        if (place == Place::readOnlyUser)
            ::chmod(path.c_str(), 0444);
        return path;
    }

    KivPresetLocations locations() const
    {
        KivPresetLocations locations;
        locations.homeFolder = juce::File(home.string());
        locations.bundleFolder = juce::File(bundle.string());
        return locations;
    }
};

/** What a file may look like after any reading: as it was, or, for a writable user file holding only
    the old root key, the same document with the current key added as a copy of the old one. No
    temporary file of an atomic replacement stays beside it. */
void checkFileAfterReading(const std::filesystem::path& path, const std::string& original, Place place)
{
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        FUZZ_CHECK(entry.path().filename().string().rfind(".", 0) != 0);
    const auto now = fuzz::readFile(path);
    if (now == original)
        return;
    FUZZ_CHECK(place == Place::user);
    auto expected = json::parse(original, nullptr, false);
    FUZZ_CHECK(expected.is_object() && expected.contains("0717") && !expected.contains("QDB1"));
    expected["QDB1"] = expected["0717"];
    FUZZ_CHECK(json::parse(now, nullptr, false) == expected);
}

void checkParameters(const juce::KivAudioProcessor& processor)
{
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const auto& parameter = processor.getKivParameter(id);
        const auto& record = Ki_Parameters[id];
        const auto low = std::min(record.minValue, record.maxValue);
        const auto high = std::max(record.minValue, record.maxValue);
        for (const float value : {parameter.getValue(), parameter.getDefaultValue()})
            FUZZ_CHECK(std::isfinite(value) && value >= 0.0f && value <= 1.0f);
        for (const float raw : {parameter.getRawValue(), parameter.getDefaultRawValue()})
            FUZZ_CHECK(std::isfinite(raw) && raw >= low && raw <= high);
    }
}

/** The reader alone, in the channel layout given. */
void readDirectly(const Files& files, const std::string& bytes, Place place, KivChannelLayout layout)
{
    const auto path = files.put(bytes, place);
    const auto contents = KivPresetFileReader::readFile(
        juce::File(path.string()), layout,
        place == Place::factory ? KivPresetFileReader::OldFormat::readInMemory : KivPresetFileReader::OldFormat::rewrite);
    for (const auto& section : contents.sections)
        FUZZ_CHECK(!section.presets.empty());
    checkFileAfterReading(path, bytes, place);
}

/** The processor's controller reads the file; its favourite and every listed preset (a few at most)
    reach the parameters. */
void readThroughProcessor(const Files& files, const std::string& bytes, Place place)
{
    const auto path = files.put(bytes, place);
    juce::KivAudioProcessor processor(files.locations());
    checkParameters(processor);
    checkFileAfterReading(path, bytes, place);

    const auto controller = processor.getPresetController();
    FUZZ_CHECK(controller != nullptr);
    for (unsigned index = 0; index < std::min(controller->getNumPresets(), 8u); ++index)
    {
        controller->SelectPresetAt(index, KivPresetControllerBase::SelectionBroadcast::Broadcast, true);
        checkParameters(processor);
    }
    if (place != Place::user)
        return;

    // A save: a file that is not a JSON document (or nests too deep to be read as one) is left as it
    // is (an empty file is an empty document to the writers).
    const auto before = fuzz::readFile(path);
    const bool document = before.empty() || !files::parseJson(before).is_discarded();
    KivPresetController::Values values{};
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        values[id] = processor.getKivParameter(id).getRawValue();
    const auto result = controller->SavePreset("Fuzz", "", "", "0f0f0f0f-0000-4000-8000-000000000000", values);
    if (!document)
    {
        FUZZ_CHECK(result.result.failed());
        FUZZ_CHECK(fuzz::readFile(path) == before);
    }
    if (result.wasOk())
        FUZZ_CHECK(!json::parse(fuzz::readFile(path), nullptr, false).is_discarded());
    checkParameters(processor);
}

void readPresets(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const Files files{fuzz::scratchFolder() / "home", fuzz::scratchFolder() / "bundle" / "Quandrel.vst3"};
    // Each reading has a channel layout of its own; the processor's is two in, two out.
    readDirectly(files, bytes, Place::user, {1, 1});
    readDirectly(files, bytes, Place::readOnlyUser, {1, 2});
    readDirectly(files, bytes, Place::factory, {0, 2});
    for (const auto place : {Place::user, Place::factory})
        readThroughProcessor(files, bytes, place);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readPresets(data, size);
    return 0;
}
