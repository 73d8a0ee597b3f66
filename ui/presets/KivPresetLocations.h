// Where the preset files live: the home folder that the user file's "~/" stands for, the plug-in
// bundle that holds the factory file, and the factory data compiled into the plug-in.
#pragma once

#include "ui/presets/KivPresetFileReader.h"

#include <juce_core/juce_core.h>

#include <string>

/** Resolves the path texts of the preset files. Tests give their own folders, so that nothing
    touches the real home folder. */
struct KivPresetLocations
{
    /** The user file, shared by the maker's plug-ins, each under its own root key. */
    static constexpr const char* userFilePath = "~/Music/Vantrelle/ZylUserPresets.json";
    /** The factory file inside the plug-in bundle. */
    static constexpr const char* factoryFilePath = "Contents/Resources/KiPresets.json";

    /** The folder that a leading "~/" of a path stands for. */
    juce::File homeFolder;
    /** The plug-in bundle: the factory file's path is taken relative to it. None when the plug-in
        is not installed as a bundle. */
    juce::File bundleFolder;
    /** The factory file as compiled into the plug-in, read when the bundle holds none. */
    std::string builtInFactoryText;

    /** The user's home folder, the bundle found from the loaded library and the compiled-in data. */
    static KivPresetLocations standard();

    /** The file a user path text names: "~/" is the home folder, any other text an absolute path. */
    juce::File resolveUserPath(const juce::String& path) const;

    /** Reads the factory file: the copy installed in the bundle when there is one (a regular file),
        otherwise the compiled-in copy. */
    KivPresetFileContents readFactory(const juce::String& relativePath, KivChannelLayout layout) const;

    /** The plug-in bundle around a loaded library: the library's folder or one of the three above
        it that holds the file at `relativePath` (the bundle root of a VST3 folder, an LV2 folder or
        the folder of a standalone program). None when no such folder exists. */
    static juce::File findBundleFolder(const juce::File& library, const juce::String& relativePath);

    /** The shared library (or program) that this code was loaded from. */
    static juce::File loadedLibrary();
};
