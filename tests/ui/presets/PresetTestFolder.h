// A scratch folder for preset file tests, removed with its content when the test ends, and small
// helpers to write and read whole files in it. Each folder has a unique name, so tests running in
// parallel processes never share one.
#pragma once

#include <juce_core/juce_core.h>

#include <fstream>
#include <iterator>
#include <string>

class PresetTestFolder
{
public:
    PresetTestFolder()
        : mRoot(juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getChildFile("quandrel-presets-test-" + juce::Uuid().toString()))
    {
        mRoot.createDirectory();
    }
    ~PresetTestFolder() { mRoot.deleteRecursively(); }

    const juce::File& root() const { return mRoot; }
    juce::File file(const juce::String& relative) const { return mRoot.getChildFile(relative); }

    static void write(const juce::File& file, const std::string& bytes)
    {
        file.getParentDirectory().createDirectory();
        std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary);
        out << bytes;
    }

    static std::string read(const juce::File& file)
    {
        std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    juce::File mRoot;
};
