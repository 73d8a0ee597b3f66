// juce::JuceToSkia: walking the framework path's elements into a gfx::Path.
#include "ui/sketches/KivJuceToSkia.h"

namespace juce
{
gfx::Path JuceToSkia(const juce::Path& path)
{
    // Each contour is built on its own and appended when the next move starts one, so a contour
    // left open stays open.
    gfx::Path result;
    gfx::Path scratch;
    juce::Path::Iterator it(path);
    while (it.next())
    {
        using E = juce::Path::Iterator::PathElementType;
        switch (it.elementType)
        {
        case E::startNewSubPath:
            if (!scratch.isEmpty())
                result.addPath(scratch);
            scratch.reset();
            scratch.moveTo(it.x1, it.y1);
            break;
        case E::lineTo:
            scratch.lineTo(it.x1, it.y1);
            break;
        case E::quadraticTo:
            scratch.quadTo(it.x1, it.y1, it.x2, it.y2);
            break;
        case E::cubicTo:
            scratch.cubicTo(it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
            break;
        case E::closePath:
            scratch.close();
            break;
        }
    }
    if (!scratch.isEmpty())
        result.addPath(scratch);
    return result;
}
} // namespace juce
