// Where the preset files live, and the factory data compiled into the plug-in.
#include "ui/presets/KivPresetLocations.h"

#include "platform/files/RegularFile.h"
#include "platform/loader/LoadedLibrary.h"
#include "resources/QuandrelResources.h"


// Finds the folders and the text that presets are read from. standard() starts from the loaded
// library's path and climbs to a folder holding the factory file. readFactory then prefers that
// installed file and falls back to the compiled-in text.
KivPresetLocations KivPresetLocations::standard()
{
    KivPresetLocations locations;
    locations.homeFolder = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    locations.bundleFolder = findBundleFolder(loadedLibrary(), factoryFilePath);
    locations.builtInFactoryText = QuandrelResources::kiPresetsJson().toString();
    return locations;
}

juce::File KivPresetLocations::resolveUserPath(const juce::String& path) const
{
    // "~/Presets/a.json" becomes "Presets/a.json" under homeFolder. The slash must go too, since
    // getChildFile takes a path with a leading slash as absolute.
    if (path.startsWith("~/"))
        return homeFolder.getChildFile(path.substring(2));
    if (path == "~")
        return homeFolder;
    return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

KivPresetFileContents KivPresetLocations::readFactory(const juce::String& relativePath, KivChannelLayout layout) const
{
    if (bundleFolder != juce::File())
    {
        // A named pipe, a device or a folder in the installed file's place is no installed file:
        // the compiled-in copy serves instead of it.
        const auto installed = bundleFolder.getChildFile(relativePath);
        // Once a regular file is found its result stands, even if reading it stops early.
        if (files::isRegularFile(installed.getFullPathName().toStdString()))
            return KivPresetFileReader::readFile(installed, layout, KivPresetFileReader::OldFormat::readInMemory);
    }
    return KivPresetFileReader::readText(builtInFactoryText, layout);
}

juce::File KivPresetLocations::findBundleFolder(const juce::File& library, const juce::String& relativePath)
{
    if (library == juce::File())
        return {};
    auto folder = library.getParentDirectory();
    // Tests the library's own folder and up to three above it: for /a/b/c/d/lib these are
    // /a/b/c/d, /a/b/c, /a/b and /a.
    for (int level = 0; level < 4; ++level)
    {
        if (files::isRegularFile(folder.getChildFile(relativePath).getFullPathName().toStdString()))
            return folder;
        const auto parent = folder.getParentDirectory();
        // A root folder is its own parent, so climbing further would test it again.
        if (parent == folder)
            break;
        folder = parent;
    }
    return {};
}

juce::File KivPresetLocations::loadedLibrary()
{
    // The address of this function identifies the module that contains it, rather than the host
    // program.
    const auto path = loader::loadedLibraryPath(reinterpret_cast<const void*>(&KivPresetLocations::loadedLibrary));
    if (path.empty())
        return {};
    const auto name = juce::String::fromUTF8(path.c_str());
    // A relative name is resolved against the working directory, while an absolute one is kept.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(name);
    return file.isSymbolicLink() ? file.getLinkedTarget() : file;
}
