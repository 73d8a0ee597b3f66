// Whole-file access for small data files (preset files, the preferences store): reading all bytes
// at once, and replacing a file atomically so that a reader never sees a partly written one.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <limits>
#include <string>

namespace files
{

enum class ReadStatus
{
    missing,    ///< no file at the path
    read,       ///< bytes holds the whole file
    unreadable, ///< the path exists but could not be read (a folder, no permission, an I/O error)
    tooLarge,   ///< a regular file larger than the limit given; nothing was read
};

struct ReadResult
{
    ReadStatus status = ReadStatus::missing;
    std::string bytes;
};

/** Reads the whole file as bytes in one go, without any text conversion. A file of more than
    maxBytes bytes is not read. */
ReadResult readAll(const juce::File& file, std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

/** Replaces the file with the bytes as a whole: writes a temporary file beside it (named by
    `temporaryNamePrefix` and six more characters), flushes it to the disk, renames it over the
    target and flushes the folder, so that a reader sees either the old or the new file, a failed
    write leaves the old one, and the new file is on the disk when the call returns. Missing parent
    folders are created; a linked file is replaced where it really lies. A read-only file is never
    replaced: the call fails and the file stays as it is. */
juce::Result replaceAtomically(const juce::File& file, const std::string& bytes);

/** Whether an existing file is read-only: no write permission bit set, or not writable by this
    process. A missing file is not. The bits count even where the process could write anyway (as
    root), and a rename over the file would ignore them. */
bool isReadOnly(const juce::File& file);

/** Makes a folder and every missing folder above it. Other processes making the same folders at the
    same moment are no failure: a folder that exists when this returns serves as well. */
juce::Result makeFolders(const juce::File& folder);

/** The start of the names of the temporary files that `replaceAtomically` makes for a file name. */
std::string temporaryNamePrefix(const std::string& fileName);

} // namespace files
