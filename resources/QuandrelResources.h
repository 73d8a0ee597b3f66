// Data files compiled into the plug-in, each reached through one accessor.
#pragma once

#include <cstddef>
#include <string>

namespace QuandrelResources
{
/** The bytes of one compiled-in file. */
struct Blob
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;

    std::string toString() const { return {reinterpret_cast<const char*>(data), size}; }
};

/** The factory preset file, served when no copy is installed in the plug-in bundle. */
Blob kiPresetsJson();

/** The editor's drawing document: one gzip member holding "code.json" (tools/make-drawing-document.py). */
Blob kiDrawingJson();

/** The numerals and symbols font (TrueType; tools/make-fonts.py). */
Blob zylNumbersCompressedTtf();

/** The plug-in's own symbols on "A" to "F" (OpenType with CFF outlines; tools/make-fonts.py). */
Blob zylPluginSymbolsOtf();
} // namespace QuandrelResources
