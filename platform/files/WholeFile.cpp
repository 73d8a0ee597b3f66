// Whole-file reading and atomic replacement for the framework's file type.
#include "platform/files/WholeFile.h"

namespace files
{
namespace
{
std::string pathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

juce::Result toResult(const WriteResult& written)
{
    // The message is decoded as UTF-8, since a juce::String built straight from a char pointer
    // expects plain ASCII.
    return written.ok ? juce::Result::ok() : juce::Result::fail(juce::String::fromUTF8(written.message.c_str()));
}
} // namespace

ReadResult readAll(const juce::File& file, std::size_t maxBytes)
{
    return readWholeFile(pathOf(file), maxBytes);
}

juce::Result replaceAtomically(const juce::File& file, const std::string& bytes)
{
    return toResult(writeWholeFileAtomically(pathOf(file), bytes));
}

bool isReadOnly(const juce::File& file)
{
    // The std::string argument selects the overload for paths; passing the juce::File itself would
    // recurse without end.
    return isReadOnly(pathOf(file));
}

juce::Result makeFolders(const juce::File& folder)
{
    // Here too the converted path keeps the call from resolving to this function.
    return toResult(makeFolders(pathOf(folder)));
}

} // namespace files
