// The process's one FreeType library. Faces are made and released under its lock; each face is then
// used under its own lock.
#pragma once

#include <mutex>

typedef struct FT_LibraryRec_* FT_Library;

namespace gfx
{

/** Made on first use; null when FreeType cannot start. */
FT_Library freeTypeLibrary();
/** Held while a face is made or released. */
std::mutex& freeTypeLibraryLock();

} // namespace gfx
