// Whole-file access for small data files (preset files, the preferences store, support files) through
// the framework's file type: reading all bytes at once, and replacing a file atomically so that a
// reader sees never a partly written one. Only regular files are read or replaced (RegularFile.h).
#pragma once

#include "platform/files/RegularFile.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <limits>
#include <string>

namespace files
{

/** Reads the whole file as bytes in one go, without any text conversion (readWholeFile). A file of
    more than maxBytes bytes is not read; anything but a regular file is refused unread. */
ReadResult readAll(const juce::File& file, std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

/** Replaces the file with the bytes as a whole (writeWholeFileAtomically): a reader sees either the
    old or the new file, a failed write leaves the old one, and the new file is on the disk when the
    call returns. Missing parent folders are created; a linked file is replaced where it really lies.
    A read-only file, and anything but a regular file in the file's place, is never replaced: the
    call fails and leaves it as it is. */
juce::Result replaceAtomically(const juce::File& file, const std::string& bytes);

/** Whether an existing file is read-only (files::isReadOnly). */
bool isReadOnly(const juce::File& file);

/** Makes a folder and every missing folder above it (files::makeFolders). */
juce::Result makeFolders(const juce::File& folder);

} // namespace files
