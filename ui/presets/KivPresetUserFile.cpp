// The read-change-write step of the user preset file and the changes the controller makes with it.
#include "ui/presets/KivPresetUserFile.h"

using json = nlohmann::json;

juce::Result KivPresetUserFile::modify(const juce::File& file, WhenMissing whenMissing,
                                       const std::function<void(nlohmann::json&)>& change)
{
    const auto read = KivPresetFileIO::readAll(file);
    switch (read.status)
    {
    case KivPresetFileIO::ReadStatus::unreadable:
        return juce::Result::fail("The preset file " + file.getFullPathName() + " cannot be read");
    case KivPresetFileIO::ReadStatus::missing:
        if (whenMissing == WhenMissing::fail)
            return juce::Result::fail("The preset file " + file.getFullPathName() + " does not exist");
        break;
    case KivPresetFileIO::ReadStatus::read:
        break;
    }

    json document;
    if (!read.bytes.empty())
    {
        try
        {
            document = json::parse(read.bytes);
        }
        catch (const std::exception& e)
        {
            return juce::Result::fail("The preset file " + file.getFullPathName() +
                                      " is damaged: " + juce::String(e.what()));
        }
    }

    std::string text;
    try
    {
        change(document);
        text = KivPresetFileIO::toText(document);
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail("The preset file " + file.getFullPathName() +
                                  " cannot take the change: " + juce::String(e.what()));
    }
    return KivPresetFileIO::replaceAtomically(file, text);
}

void KivPresetUserFile::ensureUserSection(nlohmann::json& document)
{
    auto& data = document[KivPresetKeys::root];
    auto& sections = data[KivPresetKeys::sections];
    // A null or empty list gets the new section too: taking the first section of an empty list
    // would otherwise add an untitled one, which makes the whole file unreadable.
    if (sections.is_null() || (sections.is_array() && sections.empty()))
    {
        json section = json::object();
        section[KivPresetKeys::sectionTitle] = userSectionTitle;
        section[KivPresetKeys::about] = userSectionAbout;
        section[KivPresetKeys::presets] = json::array();
        sections = json::array({section});
    }
}

void KivPresetUserFile::putPresetByName(nlohmann::json& document, const nlohmann::json& entry)
{
    auto& first = document[KivPresetKeys::root][KivPresetKeys::sections][0];
    auto& presets = first[KivPresetKeys::presets];
    const auto& name = entry.at(KivPresetKeys::name);
    if (presets.is_array())
    {
        for (auto& element : presets)
        {
            if (element.is_object())
            {
                const auto found = element.find(KivPresetKeys::name);
                if (found != element.end() && *found == name)
                {
                    element = entry;
                    return;
                }
            }
        }
    }
    presets.push_back(entry);
}

nlohmann::json KivPresetUserFile::makePresetEntry(const juce::String& name, const juce::String& note,
                                                  const juce::String& url, const juce::String& uuid,
                                                  const std::array<float, kivPresetValueCount>& values)
{
    json entry = json::object();
    entry[KivPresetKeys::name] = name.toStdString();
    entry[KivPresetKeys::note] = note.toStdString();
    entry[KivPresetKeys::url] = url.toStdString();
    entry[KivPresetKeys::uuid] = uuid.toStdString();
    json stored = json::object();
    for (unsigned i = 0; i < kivPresetValueCount; ++i)
        stored[std::to_string(i)] = double(values[i]);
    entry[KivPresetKeys::values] = std::move(stored);
    return entry;
}
