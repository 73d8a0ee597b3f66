// Reads one preset file into its listed sections and presets.
#include "ui/presets/KivPresetFileReader.h"

#include "ui/presets/KivPresetUserFile.h"

#include "platform/files/JsonDocument.h"

#include <limits>

namespace
{
using json = nlohmann::json;

juce::String textOf(const json& value)
{
    return juce::String::fromUTF8(value.get<std::string>().c_str());
}

/** Narrows a stored number; one beyond the float range becomes an infinity instead of undefined. */
float toFloat(double value)
{
    if (value > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

bool isEmptyContainer(const json& value)
{
    return value.is_null() || ((value.is_object() || value.is_array()) && value.empty());
}

unsigned channelCountOf(const json& member)
{
    if (member.is_boolean())
        return member.get<bool>() ? 1u : 0u;
    if (member.is_number_float())
    {
        // A count no unsigned can hold matches no bus; converting it would be undefined.
        const auto count = member.get<double>();
        return count >= 0.0 && count < 4294967296.0 ? unsigned(count) : std::numeric_limits<unsigned>::max();
    }
    if (member.is_number())
        return member.get<unsigned>();
    throw std::runtime_error("channel count is neither a number nor a boolean");
}

/** Whether the preset's "channels" allow the layout: true when no pair is given or one matches. */
bool channelsAllow(const json& preset, KivChannelLayout layout)
{
    const auto found = preset.find(KivPresetKeys::channels);
    if (found == preset.end() || found->is_null())
        return true;
    bool gathered = false;
    bool matched = false;
    for (const auto& element : *found)
    {
        if (element.is_object() && element.size() == 2)
            throw std::runtime_error("channel pair is an object");
        if (!element.is_array() || element.size() != 2)
            continue;
        const auto inputs = channelCountOf(element[0]);
        const auto outputs = channelCountOf(element[1]);
        gathered = true;
        matched = matched || (inputs == layout.inputs && outputs == layout.outputs);
    }
    return !gathered || matched;
}

KivStoredPreset readPreset(const json& element)
{
    KivStoredPreset preset;
    preset.name = textOf(element.at(KivPresetKeys::name));
    const auto note = element.find(KivPresetKeys::note);
    if (note != element.end() && !note->is_null())
        preset.note = textOf(*note);
    const auto uuid = element.find(KivPresetKeys::uuid);
    if (uuid != element.end())
        preset.uuid = textOf(*uuid);
    const auto values = element.find(KivPresetKeys::values);
    if (values != element.end() && values->is_object())
    {
        for (unsigned i = 0; i < ZYL0717ParameterCount; ++i)
        {
            const auto value = values->find(std::to_string(i));
            if (value != values->end() && value->is_number())
                preset.values[i] = toFloat(value->get<double>());
        }
    }
    return preset;
}
} // namespace

bool KivPresetFileReader::migrate(nlohmann::json& root)
{
    if (!root.is_object() || !root.contains(KivPresetKeys::oldRoot) || root.contains(KivPresetKeys::root))
        return false;
    root[KivPresetKeys::root] = root[KivPresetKeys::oldRoot];
    return true;
}

KivPresetFileContents KivPresetFileReader::readDocument(const nlohmann::json& root, KivChannelLayout layout)
{
    KivPresetFileContents contents;
    try
    {
        const auto data = root.is_object() ? root.find(KivPresetKeys::root) : root.end();
        if (data == root.end() || !data->is_object())
            return contents;

        const auto favorite = data->find(KivPresetKeys::favorite);
        if (favorite != data->end() && !isEmptyContainer(*favorite))
            contents.favorite = textOf(*favorite);

        const auto sections = data->find(KivPresetKeys::sections);
        if (sections == data->end())
            return contents;
        for (const auto& sectionElement : *sections)
        {
            KivStoredSection section;
            section.title = textOf(sectionElement.at(KivPresetKeys::sectionTitle));
            const auto presets = sectionElement.find(KivPresetKeys::presets);
            if (presets != sectionElement.end())
            {
                for (const auto& presetElement : *presets)
                {
                    auto preset = readPreset(presetElement);
                    if (channelsAllow(presetElement, layout))
                        section.presets.push_back(std::move(preset));
                }
            }
            if (!section.presets.empty())
                contents.sections.push_back(std::move(section));
        }
    }
    catch (const std::exception&)
    {
        contents.complete = false;
    }
    return contents;
}

KivPresetFileContents KivPresetFileReader::readText(const std::string& text, KivChannelLayout layout)
{
    if (text.empty())
        return {};
    try
    {
        return readDocument(files::parseJsonOrThrow(text), layout);
    }
    catch (const std::exception&)
    {
        KivPresetFileContents contents;
        contents.complete = false;
        return contents;
    }
}

KivPresetFileContents KivPresetFileReader::readFile(const juce::File& file, KivChannelLayout layout,
                                                    OldFormat oldFormat)
{
    const auto read = KivPresetFileIO::readAll(file);
    if (read.status != KivPresetFileIO::ReadStatus::read || read.bytes.empty())
    {
        KivPresetFileContents contents;
        contents.complete = read.status == KivPresetFileIO::ReadStatus::missing ||
                            read.status == KivPresetFileIO::ReadStatus::read;
        return contents;
    }
    nlohmann::json root;
    try
    {
        root = files::parseJsonOrThrow(read.bytes);
    }
    catch (const std::exception&)
    {
        KivPresetFileContents contents;
        contents.complete = false;
        return contents;
    }
    if (migrate(root) && oldFormat == OldFormat::rewrite)
    {
        // Older versions kept the data under the old key only. Store both keys so that later
        // readings and writers see the current one. The rewrite is a writer like any other: it
        // migrates the file as read under the lock, so a change another process made meanwhile
        // stays. When the file cannot be written (read-only, locked), the migrated copy in memory
        // is read all the same.
        (void) KivPresetUserFile::modifyIf(file, KivPresetUserFile::WhenMissing::fail,
                                           [](nlohmann::json& document) { return migrate(document); });
    }
    return readDocument(root, layout);
}
