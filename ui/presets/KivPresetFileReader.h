// Reads one preset file into its listed sections and presets, with the stored values in the
// parameters' own units, the favourite uuid it names and the migration of the old root key.
#pragma once

#include "ui/presets/KivPresetFileIO.h"

#include <array>
#include <optional>
#include <vector>

/** The stored values of a preset in parameter order, each in the parameter's own units, or empty
    where the file stores no number for that parameter. */
using KivStoredValues = std::array<std::optional<float>, ZYL0717ParameterCount>;

/** One preset as the file holds it. */
struct KivStoredPreset
{
    juce::String name;
    juce::String note;
    juce::String uuid;
    KivStoredValues values;
};

/** One listed section: a title and at least one preset. */
struct KivStoredSection
{
    juce::String title;
    std::vector<KivStoredPreset> presets;
};

/** Channel counts of the processor's first input and output bus (0 for a missing bus). */
struct KivChannelLayout
{
    unsigned inputs = 0;
    unsigned outputs = 0;
};

/** What one file contributes to the preset list. */
struct KivPresetFileContents
{
    std::vector<KivStoredSection> sections;
    std::optional<juce::String> favorite;
    /** False when reading stopped at a malformed part; what was completed before stays. */
    bool complete = true;
};

/** Reads preset files by the reading rules of the layout. Nothing here throws: a failure inside a
    file ends the reading of that file and keeps the sections completed before it. A section that
    was being read when the failure happened is dropped with its presets, so every listed preset
    belongs to a listed section. */
class KivPresetFileReader
{
public:
    /** What becomes of a file that holds only the old root key. */
    enum class OldFormat
    {
        rewrite,       ///< the file is rewritten with both keys (the user's file, unless read-only)
        readInMemory   ///< the file stays as it is (the factory file inside the plug-in's bundle)
    };

    /** Reads the file; either way, a file in the old format is read through its migrated copy. */
    static KivPresetFileContents readFile(const juce::File& file, KivChannelLayout layout,
                                          OldFormat oldFormat = OldFormat::rewrite);

    /** Reads a document from text that has no file of its own (the compiled-in factory data). */
    static KivPresetFileContents readText(const std::string& text, KivChannelLayout layout);

    /** Reads a parsed document. */
    static KivPresetFileContents readDocument(const nlohmann::json& root, KivChannelLayout layout);

    /** Adds the current root key as a copy of the old one when only the old one is present.
        Returns whether the document changed. */
    static bool migrate(nlohmann::json& root);
};
