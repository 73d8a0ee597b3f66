// The entries of the preset list: where a preset came from, the files to read, one listed preset and
// one listed section.
#pragma once

#include "core/parameters/ZYLChecked.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The file a preset came from. */
enum class PresetSource : std::uint32_t
{
    Factory = 0,
    User = 1,
};

/** One preset file to read: the user file's path starts with "~/", the factory file's path is
    relative to the plug-in bundle. */
struct PresetFile
{
    PresetSource source = PresetSource::Factory;
    juce::String path;
};

/** One listed preset. */
struct KivPreset
{
    /** Index of the preset's section in the controller's section list. */
    std::uint32_t section = 0;
    juce::String name;
    juce::String note;
    juce::String uuid;
    /** One entry per parameter id: the stored value normalised to 0..1, or invalid where the file
        stores none. */
    std::vector<ZYLChecked<float>> values;
    PresetSource source = PresetSource::Factory;
};

/** One listed section: its presets occupy [firstPreset, endPreset) of the preset list. */
struct KivSectionHeader
{
    juce::String name;
    /** Whether the browser shows the section open; kept by name across re-reads. */
    bool isOpen = false;
    std::uint32_t firstPreset = 0;
    std::uint32_t numPresets = 0;
    std::uint32_t endPreset = 0;
    PresetSource source = PresetSource::Factory;
};
