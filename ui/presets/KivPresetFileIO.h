// Whole-file access for the preset files: reading the bytes, the written text form of a preset
// document, and replacing a file atomically.
#pragma once

#include "core/parameters/KivDSPParameter.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <string>

/** Keys and fixed texts of the preset file layout. */
namespace KivPresetKeys
{
inline constexpr const char* root = "QDB1";
inline constexpr const char* oldRoot = "0717";
inline constexpr const char* favorite = "favorite";
inline constexpr const char* sections = "sections";
inline constexpr const char* sectionTitle = "section";
inline constexpr const char* about = "about";
inline constexpr const char* presets = "presets";
inline constexpr const char* name = "name";
inline constexpr const char* note = "note";
inline constexpr const char* url = "url";
inline constexpr const char* uuid = "uuid";
inline constexpr const char* values = "values";
inline constexpr const char* channels = "channels";
} // namespace KivPresetKeys

/** Reads and writes preset files whole. All functions report failures by value; none throws
    except `toText`, which lets the JSON library's error out for text that is not valid UTF-8. */
class KivPresetFileIO
{
public:
    enum class ReadStatus
    {
        missing,    ///< no file at the path
        read,       ///< bytes holds the whole file
        unreadable, ///< the path exists but could not be read (a folder, no permission, an I/O error)
    };

    struct ReadResult
    {
        ReadStatus status = ReadStatus::missing;
        std::string bytes;
    };

    /** The largest preset file read, in bytes; a larger one reads as unreadable and stays untouched. */
    static constexpr long long maximumFileBytes = 16 * 1024 * 1024;

    /** Reads the whole file as bytes in one go, without any text conversion. A file larger than
        maximumFileBytes, or that is no regular file, is unreadable. */
    static ReadResult readAll(const juce::File& file);

    /** Whether an existing file is read-only: no write permission bit set, or not writable by this
        process. A missing file is not. */
    static bool isReadOnly(const juce::File& file);

    /** The written text form of a document: indent of four spaces, members sorted by key, UTF-8
        without escapes, non-finite numbers as null, "\r\n" line endings and no final line break.
        Throws nlohmann::json::type_error when a text in the document is not valid UTF-8. */
    static std::string toText(const nlohmann::json& document);

    /** Replaces the file with the bytes as a whole: writes a temporary file beside it, flushes it
        to the disk and renames it over the target, so a reader sees either the old or the new
        file and a failed write leaves the old one. Missing parent folders are created. A read-only
        target is never replaced: the call fails. */
    static juce::Result replaceAtomically(const juce::File& file, const std::string& bytes);
};
