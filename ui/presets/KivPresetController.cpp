// KivPresetController: reading the preset files into the list, and the look-ups.
#include "ui/presets/KivPresetController.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"

#include <cmath>

// Reads the preset files into one flat preset list, with section headers that mark ranges of it,
// and answers look-ups by index or uuid. The constructor reads nothing: mPresetFiles has to be
// filled before ReparseCurrentFiles, which rebuilds the list file by file through appendFile, then
// settles the favourite and the selection and signals the reload. The favourite, the selection and
// each preset's section are stored as plain indices, so they hold only until the next re-read.
KivPresetController::KivPresetController(Host& host, KivPresetLocations locations)
    : mProcessor(host), mLocations(std::move(locations))
{
}

KivPresetController::~KivPresetController() = default;

std::vector<PresetFile> KivPresetController::standardPresetFiles()
{
    // The order matters: findPreset takes the first match, so a user preset hides a factory preset
    // with the same uuid.
    return {{PresetSource::User, KivPresetLocations::userFilePath},
            {PresetSource::Factory, KivPresetLocations::factoryFilePath}};
}

juce::File KivPresetController::getUserPresetFile() const
{
    for (const auto& file : mPresetFiles)
        if (file.source == PresetSource::User)
            return mLocations.resolveUserPath(file.path);
    return {};
}

KivChannelLayout KivPresetController::channelLayout() const
{
    auto& processor = mProcessor.getPresetProcessor();
    // getBus gives null when the processor has no such bus, for example an instrument without an
    // input; that side then counts 0 channels.
    const auto* input = processor.getBus(true, 0);
    const auto* output = processor.getBus(false, 0);
    return {input != nullptr ? unsigned(input->getNumberOfChannels()) : 0u,
            output != nullptr ? unsigned(output->getNumberOfChannels()) : 0u};
}

void KivPresetController::appendFile(const PresetFile& file, std::vector<juce::String>& favorites)
{
    const auto layout = channelLayout();
    const auto contents = file.source == PresetSource::User
                              ? KivPresetFileReader::readFile(mLocations.resolveUserPath(file.path), layout)
                              : mLocations.readFactory(file.path, layout);
    if (contents.favorite)
        favorites.push_back(*contents.favorite);

    for (const auto& section : contents.sections)
    {
        KivSectionHeader header;
        header.name = section.title;
        // Sections of all files share one list, so the range starts at its current size: with 12
        // presets listed, a section of 5 covers [12, 17).
        header.firstPreset = std::uint32_t(mPresets.size());
        header.numPresets = std::uint32_t(section.presets.size());
        header.endPreset = header.firstPreset + header.numPresets;
        header.source = file.source;
        // Taken before the header is pushed below, so it is the index the header will get.
        const auto sectionIndex = std::uint32_t(mSections.size());
        for (const auto& stored : section.presets)
        {
            KivPreset preset;
            preset.section = sectionIndex;
            preset.name = stored.name;
            preset.note = stored.note;
            preset.uuid = stored.uuid;
            preset.source = file.source;
            // One slot per parameter id, whatever the file stores; a slot not filled below stays
            // invalid.
            preset.values.resize(ZYL0717ParameterCount);
            for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
            {
                if (!stored.values[i])
                    continue;
                // A number too large for its law (a frequency of 1e400) gives no finite proportion:
                // such a value is treated as not stored rather than handed to a host parameter.
                const auto normalised = ZYL0717ParameterFloatValueToPercentage(i, *stored.values[i]);
                if (std::isfinite(normalised))
                    preset.values[i] = normalised;
            }
            mPresets.push_back(std::move(preset));
        }
        mSections.push_back(header);
    }
}

void KivPresetController::ReparseCurrentFiles()
{
    // Copied before the clear, because the open flags are carried over from it by name.
    const auto oldSections = mSections;
    mSections.clear();
    mPresets.clear();

    std::vector<juce::String> favorites;
    for (const auto& file : mPresetFiles)
        appendFile(file, favorites);

    for (auto& section : mSections)
    {
        for (const auto& old : oldSections)
        {
            // The first old section with the name decides. If two sections share a name, both take
            // that one's flag.
            if (old.name == section.name)
            {
                section.isOpen = old.isOpen;
                break;
            }
        }
    }

    // A favourite naming a user preset wins; otherwise the last favourite found counts.
    bool favoriteFound = false;
    for (const auto& uuid : favorites)
    {
        // A uuid that is not in the list is skipped and leaves an earlier match in place.
        if (const auto index = findPreset(uuid))
        {
            mFavoriteIndex = *index;
            favoriteFound = true;
            if (mPresets[*index].source == PresetSource::User)
                break;
        }
    }
    if (!favoriteFound)
        mFavoriteIndex = firstFactoryIndex();

    // The old index refers to the old list. If it stayed and happened to equal the target,
    // SelectPresetAt could take the target for the current clean preset and do nothing.
    mCurrentSelection.reset();
    // An empty or unknown recorded uuid finds nothing, and the favourite is used instead.
    const auto recorded = findPreset(mProcessor.getLastPresetRecorded());
    const auto target = recorded ? *recorded : mFavoriteIndex;
    // With an empty list the target is 0 and fails this test, so no selection is made.
    if (target < mPresets.size() && mPresets[target].section < mSections.size())
    {
        // A re-read must not alter the sound: the preset becomes current without its values going
        // to the host parameters.
        SelectPresetAt(target, SelectionBroadcast::NoBroadcast, false);
        // Set after the flags were carried over, so the selected preset's section is open even if
        // it was closed before.
        mSections[mPresets[target].section].isOpen = true;
        // The favourite is only a fallback here, so the parameters may well differ from it.
        if (!recorded)
            PossibleDirtyChange({}, {});
    }
    // Sent last, so that listeners find the list, the favourite and the selection already settled.
    OnPresetsReloaded();
}

std::optional<unsigned> KivPresetController::findPreset(const juce::String& uuid) const
{
    // Otherwise an empty uuid would match the first preset stored without one.
    if (uuid.isEmpty())
        return std::nullopt;
    for (std::size_t i = 0; i < mPresets.size(); ++i)
        if (mPresets[i].uuid == uuid)
            return unsigned(i);
    return std::nullopt;
}

std::uint32_t KivPresetController::firstFactoryIndex() const
{
    for (std::size_t i = 0; i < mPresets.size(); ++i)
        if (mPresets[i].source == PresetSource::Factory)
            return std::uint32_t(i);
    // Also the answer when there is no factory preset, so callers cannot take the index as valid:
    // in an empty list even 0 is out of range.
    return 0;
}

bool KivPresetController::hasSelection() const
{
    return mCurrentSelection.isValid() && mCurrentSelection.get() < mPresets.size();
}

unsigned int KivPresetController::getNumPresets() const
{
    return unsigned(mPresets.size());
}

juce::String KivPresetController::getPresetName(unsigned int position) const
{
    return position < mPresets.size() ? mPresets[position].name : juce::String();
}

juce::String KivPresetController::getPresetUUID(unsigned int position) const
{
    return position < mPresets.size() ? mPresets[position].uuid : juce::String();
}

ZYLChecked<KivPreset> KivPresetController::GetPreset(unsigned index) const
{
    if (index >= mPresets.size())
        return {};
    return mPresets[index];
}

ZYLChecked<juce::String> KivPresetController::GetPresetNameForUUID(const juce::String& uuid) const
{
    const auto index = findPreset(uuid);
    if (!index || mPresets[*index].name.isEmpty())
        return juce::String("None");
    return mPresets[*index].name;
}

ZYLChecked<juce::String> KivPresetController::GetPresetNoteForUUID(const juce::String& uuid) const
{
    const auto index = findPreset(uuid);
    if (!index)
        return {};
    return mPresets[*index].note;
}

juce::String KivPresetController::GetCurrentPresetUUID() const
{
    const auto recorded = mProcessor.getLastPresetRecorded();
    // The recorded uuid is returned without checking that the list holds it.
    return recorded.isEmpty() ? juce::String(defaultPresetUuid) : recorded;
}

std::array<float, ZYL0717ParameterCount> KivPresetController::GetFavoriteDefaults() const
{
    std::array<float, ZYL0717ParameterCount> defaults{};
    const auto favorite = GetPreset(mFavoriteIndex);
    for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
    {
        // The record's default goes in first and stays unless the favourite stores a value for
        // this parameter. Stored values are proportions of 0..1, so they are converted back to the
        // parameter's units.
        defaults[i] = Ki_Parameters[i].defaultValue;
        if (favorite.isValid() && i < favorite.get().values.size() && favorite.get().values[i].isValid())
            defaults[i] = ZYL0717PercentageToRawParameterFloatValue(i, favorite.get().values[i].get());
    }
    return defaults;
}
