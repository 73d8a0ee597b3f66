// The rules every writer of the user preset file follows: take the file's lock, read the whole
// document, change only what the operation concerns, and replace the file with the document in the
// written text form.
#pragma once

#include "ui/presets/KivPresetFileIO.h"

#include <array>
#include <functional>
#include <set>
#include <string>

/** Changes the user preset file as one read-change-write step. Several processes (hosts, the
    Standalone) write the same file, so the step runs under the file's exclusive lock
    (files::ExclusiveFileLock) and applies its change to the file as read inside the lock: no writer
    ever puts back a list older than the file, and none loses another's change. Every writer of the
    user file (save, replace, update, edit, delete, favourite, re-order, the old-format rewrite) goes
    through this step.

    A file that exists but cannot be read, anything but a regular file in its place (a named pipe, a
    device or a folder, refused at once without being read), or a file whose text is not JSON (or
    nests deeper than files::maximumJsonNesting), is never overwritten: the step fails before
    writing with a message that names the file and what is wrong with it, and so it does
    when the change meets members of a type that cannot take it, and when the lock stays taken for
    files::lockTimeout. */
class KivPresetUserFile
{
public:
    enum class WhenMissing
    {
        create, ///< a missing file starts as an empty document (the controller's save and favourite)
        fail,   ///< a missing file is a failure (the writers that only change existing entries)
    };

    /** Runs `change` on the file's document and writes the result. Exceptions thrown by `change`
        (the JSON library's type errors included) make the step fail with their message, and
        nothing is written. */
    static juce::Result modify(const juce::File& file, WhenMissing whenMissing,
                               const std::function<void(nlohmann::json&)>& change);

    /** As `modify`, for a change that may find nothing to do: the file is written only when
        `change` returns true. */
    static juce::Result modifyIf(const juce::File& file, WhenMissing whenMissing,
                                 const std::function<bool(nlohmann::json&)>& change);

    /** Makes sure "QDB1"."sections" holds at least one section, giving the document the new user
        section when it has none. Throws the JSON library's type error when the root or "QDB1" is
        neither an object nor null. */
    static void ensureUserSection(nlohmann::json& document);

    /** Writes a preset entry into the first section of the user data: the first entry with the
        same name is replaced as a whole, otherwise the entry is appended. */
    static void putPresetByName(nlohmann::json& document, const nlohmann::json& entry);

    /** The uuids carried by the entries of every user section, leaving out the entry that a save
        under `replacedName` replaces (the first of that name in the first section). */
    static std::set<std::string> uuidsOfOtherEntries(const nlohmann::json& document, const std::string& replacedName);

    /** The first entry of any user section that carries the uuid, or none. */
    static nlohmann::json* findEntryByUuid(nlohmann::json& document, const std::string& uuid);

    /** A preset entry with exactly the members "name", "note", "url", "uuid" and "values". */
    static nlohmann::json makePresetEntry(const juce::String& name, const juce::String& note,
                                          const juce::String& url, const juce::String& uuid,
                                          const std::array<float, ZYL0717ParameterCount>& values);

    /** The title and description of the section a new user file starts with. */
    static constexpr const char* userSectionTitle = "User";
    static constexpr const char* userSectionAbout = "User presets. Hooray!\n";
};
