// Whole-file access for the preset files: reading the bytes, the written text form of a preset
// document, and replacing a file atomically.
#pragma once

#include "core/parameters/KivDSPParameter.h"
#include "platform/files/WholeFile.h"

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
    using ReadStatus = files::ReadStatus;
    using ReadResult = files::ReadResult;

    /** The largest preset file read, in bytes; a larger one reads as too large and stays untouched. */
    static constexpr std::size_t maximumFileBytes = 16 * 1024 * 1024;

    /** Reads the whole file as bytes in one go, without any text conversion; a file larger than
        maximumFileBytes is not read. */
    static ReadResult readAll(const juce::File& file);

    /** The written text form of a document: indent of four spaces, members sorted by key, UTF-8
        without escapes, non-finite numbers as null, "\r\n" line endings and no final line break.
        Throws nlohmann::json::type_error when a text in the document is not valid UTF-8. */
    static std::string toText(const nlohmann::json& document);

    /** Replaces the file with the bytes as a whole (files::replaceAtomically): a reader sees either
        the old or the new file and a failed write leaves the old one. Missing parent folders are
        created. A read-only file is never replaced: the call fails. */
    static juce::Result replaceAtomically(const juce::File& file, const std::string& bytes);
};
