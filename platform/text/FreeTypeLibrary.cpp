#include "platform/text/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace gfx
{

FT_Library freeTypeLibrary()
{
    // Never released: faces may be released by static destructors in any order.
    static FT_Library library = []
    {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == FT_Err_Ok ? made : nullptr;
    }();
    return library;
}

std::mutex& freeTypeLibraryLock()
{
    // Never destroyed either: faces released during static teardown still take it.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

} // namespace gfx
