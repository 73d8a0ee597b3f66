// Whole-file access for the preset files: reading, the written text form and atomic replacement.
#include "ui/presets/KivPresetFileIO.h"

KivPresetFileIO::ReadResult KivPresetFileIO::readAll(const juce::File& file)
{
    return files::readAll(file, maximumFileBytes);
}

std::string KivPresetFileIO::toText(const nlohmann::json& document)
{
    const auto text = document.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

juce::Result KivPresetFileIO::replaceAtomically(const juce::File& file, const std::string& bytes)
{
    return files::replaceAtomically(file, bytes);
}
