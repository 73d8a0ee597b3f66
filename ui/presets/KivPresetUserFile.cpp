// The read-change-write step of the user preset file and the changes the controller makes with it.
#include "ui/presets/KivPresetUserFile.h"

#include "platform/files/FileLock.h"
#include "platform/files/JsonDocument.h"
#include "platform/files/WholeFile.h"

using json = nlohmann::json;

// Changes the user preset file as one locked step and supplies the edits that callers make on its
// JSON. modifyIf locks, reads and parses the file, hands the document to a callback and replaces
// the file with the result; modify is the same step with a callback that always asks for the
// write. The remaining functions touch only a document in memory, so they can run inside such a
// callback. ensureUserSection has to come before putPresetByName, which indexes the first section
// without checking that it exists.
juce::Result KivPresetUserFile::modify(const juce::File& file, WhenMissing whenMissing,
                                       const std::function<void(nlohmann::json&)>& change)
{
    return modifyIf(file, whenMissing, [&](json& document) {
        change(document);
        return true;
    });
}

// Each return before the last one leaves the preset file's content alone. A change that returns
// false also gives ok, so the caller cannot tell "nothing to do" from "written" by the result.
// Only exceptions derived from std::exception are turned into a failed result.
juce::Result KivPresetUserFile::modifyIf(const juce::File& file, WhenMissing whenMissing,
                                         const std::function<bool(nlohmann::json&)>& change)
{
    if (file == juce::File())
        return juce::Result::fail("No user preset file is configured");
    // The lock file lies beside the preset file, so its folder must exist before the lock is taken.
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory())
    {
        if (whenMissing == WhenMissing::fail)
            return juce::Result::fail("The preset file " + file.getFullPathName() + " does not exist");
        if (const auto made = files::makeFolders(folder); made.failed())
            return made;
    }
    // A local that lives until the function returns, so the replacement in the last line still
    // happens under the lock. Narrowing its scope would let another writer in between the read and
    // the write.
    const files::ExclusiveFileLock lock(file.getFullPathName().toStdString());
    if (!lock.locked())
        return juce::Result::fail(juce::String::fromUTF8(lock.message().c_str()));
    // For a symbolic link, leftovers are looked for beside the file it points to, not beside the
    // link. This waits for the lock because another writer may be using its temporary until then.
    const auto real = file.isSymbolicLink() ? file.getLinkedTarget() : file;
    files::removeStaleTemporaries(real.getParentDirectory().getFullPathName().toStdString(),
                                  real.getFileName().toStdString());

    const auto read = KivPresetFileIO::readAll(file);
    switch (read.status)
    {
    case KivPresetFileIO::ReadStatus::unreadable:
    case KivPresetFileIO::ReadStatus::tooLarge:
        return juce::Result::fail("The preset file " + juce::String::fromUTF8(read.message.c_str()) +
                                  "; nothing was changed");
    case KivPresetFileIO::ReadStatus::missing:
        if (whenMissing == WhenMissing::fail)
            return juce::Result::fail("The preset file " + file.getFullPathName() + " does not exist");
        break;
    case KivPresetFileIO::ReadStatus::read:
        break;
    }

    // Stays null for a missing or zero-length file, since there is nothing to parse. operator[]
    // turns null into an object on first use, so a creating change can start from it, whereas
    // at(), as the Edit dialog uses it, throws and the step fails.
    json document;
    if (!read.bytes.empty())
    {
        try
        {
            document = files::parseJsonOrThrow(read.bytes);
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
        // The conversion to text sits in the same try as the change, so an exception from either
        // one is reported before the file is touched.
        if (!change(document))
            return juce::Result::ok();
        text = KivPresetFileIO::toText(document);
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail("The preset file " + file.getFullPathName() +
                                  " cannot take the change: " + juce::String(e.what()));
    }
    return KivPresetFileIO::replaceAtomically(file, text);
}

// operator[] adds whatever levels are missing, so a null document ends up with the root, the
// sections list and one section. A list that already has entries is kept. A sections value of
// another type, such as a string, is also kept, and putPresetByName then throws when it indexes
// it.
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

// The entry must have a name, or at() throws. A missing or null presets member becomes a list on
// push_back; any other type that is not a list makes push_back throw, which modify reports as a
// failure.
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
                // This compares JSON values, so an element whose name is a number never matches.
                // Assigning the whole entry keeps its place in the list but drops the old members,
                // the old uuid included.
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
                                                  const std::array<float, ZYL0717ParameterCount>& values)
{
    json entry = json::object();
    entry[KivPresetKeys::name] = name.toStdString();
    entry[KivPresetKeys::note] = note.toStdString();
    entry[KivPresetKeys::url] = url.toStdString();
    entry[KivPresetKeys::uuid] = uuid.toStdString();
    json stored = json::object();
    // Keys are the parameter indexes as text, "0", "1" and so on. The default JSON object sorts
    // them as strings, "10" before "2", so values must be looked up by key, not by position.
    // Widening to double is exact: 0.1f is stored as about 0.10000000149.
    for (unsigned i = 0; i < ZYL0717ParameterCount; ++i)
        stored[std::to_string(i)] = double(values[i]);
    entry[KivPresetKeys::values] = std::move(stored);
    return entry;
}

// Malformed levels are skipped, not reported. With "A" twice in the first section (uuids u1, u2)
// and once in the second (u3), replacing "A" returns u2 and u3.
std::set<std::string> KivPresetUserFile::uuidsOfOtherEntries(const nlohmann::json& document,
                                                             const std::string& replacedName)
{
    std::set<std::string> uuids;
    const auto data = document.is_object() ? document.find(KivPresetKeys::root) : document.end();
    if (data == document.end() || !data->is_object())
        return uuids;
    const auto sections = data->find(KivPresetKeys::sections);
    if (sections == data->end() || !sections->is_array())
        return uuids;
    bool replacedSeen = false;
    for (std::size_t s = 0; s < sections->size(); ++s)
    {
        const auto& section = (*sections)[s];
        if (!section.is_object() || !section.contains(KivPresetKeys::presets) ||
            !section[KivPresetKeys::presets].is_array())
            continue;
        for (const auto& entry : section[KivPresetKeys::presets])
        {
            if (!entry.is_object())
                continue;
            const auto name = entry.find(KivPresetKeys::name);
            // Must pick the same entry as putPresetByName. If the two differed, the uuid being
            // replaced would count as taken, or one that stays in the file would be left out.
            if (s == 0 && !replacedSeen && name != entry.end() && *name == replacedName)
            {
                replacedSeen = true;
                continue;
            }
            const auto uuid = entry.find(KivPresetKeys::uuid);
            if (uuid != entry.end() && uuid->is_string())
                uuids.insert(uuid->get<std::string>());
        }
    }
    return uuids;
}

// The pointer leads into the document, so it is good only while the document lives and its lists
// are not added to or erased from. The contains() checks come before each operator[], which would
// otherwise insert the missing key and alter the document during a lookup.
nlohmann::json* KivPresetUserFile::findEntryByUuid(nlohmann::json& document, const std::string& uuid)
{
    if (!document.is_object() || !document.contains(KivPresetKeys::root))
        return nullptr;
    auto& data = document[KivPresetKeys::root];
    if (!data.is_object() || !data.contains(KivPresetKeys::sections) || !data[KivPresetKeys::sections].is_array())
        return nullptr;
    for (auto& section : data[KivPresetKeys::sections])
    {
        if (!section.is_object() || !section.contains(KivPresetKeys::presets) ||
            !section[KivPresetKeys::presets].is_array())
            continue;
        for (auto& entry : section[KivPresetKeys::presets])
        {
            if (!entry.is_object())
                continue;
            const auto found = entry.find(KivPresetKeys::uuid);
            if (found != entry.end() && *found == uuid)
                return &entry;
        }
    }
    return nullptr;
}
