// ZYLSketch: the base behaviour of every sketch.
#include "ui/sketches/ZYLSketch.h"

#include "core/tables/KiInterfaceTables.h"
#include "core/tables/KiSketches.h"
#include "ui/sketches/SkiaCanvasWithBackingTexture.h"

namespace
{
// Edges are inclusive: a rectangle flush with the sidebar's border still counts, one that sticks
// out on any side does not.
bool liesInSidebar(const KiRect& r) noexcept
{
    return r.x >= Ki_Sidebar.x && r.x + r.width <= Ki_Sidebar.x + Ki_Sidebar.width && r.y >= Ki_Sidebar.y
           && r.y + r.height <= Ki_Sidebar.y + Ki_Sidebar.height;
}
} // namespace

// Members initialise in their declared order, so row is set before inSidebar reads its bounds. row
// points into Ki_Sketches rather than holding a copy.
ZYLSketch::ZYLSketch(std::int32_t id, Input input)
    : sketchId(id), row(&Ki_Sketches.at(id)), takesInput(input == Input::Mouse),
      inSidebar(liesInSidebar(row->bounds))
{
}

ZYLSketch::~ZYLSketch() = default;

void ZYLSketch::prepareForDrawing(float) {}
void ZYLSketch::prepareWhileHidden() {}
void ZYLSketch::draw(juce::KivOpenGLContext*) {}

void ZYLSketch::releaseResources()
{
    // A sketch may have no canvas, so there may be nothing to release.
    if (canvas != nullptr)
        canvas->releaseResources();
}

ZYLSketch::FocusRingData ZYLSketch::getFocusRingData()
{
    return {};
}

bool ZYLSketch::mouseEvent(MouseEventType, const juce::MouseEvent&, Changes&)
{
    return false;
}

bool ZYLSketch::sketchKeyPressed(const juce::KeyPress&)
{
    return false;
}

void ZYLSketch::updateSkiaBackground(gfx::Canvas*) {}
void ZYLSketch::reset() {}

void ZYLSketch::setLanguage(KivLanguage::Language value)
{
    language = value;
    markDirty();
}

void ZYLSketch::setDarkMode(bool dark)
{
    darkMode = dark;
    markDirty();
}

void ZYLSketch::setFocus(std::int32_t value)
{
    // Unlike the language and dark mode setters, this does not mark the layer for redrawing.
    focus = value;
}

bool ZYLSketch::shouldDraw(Layer)
{
    // Both layers get the same answer; an override can tell them apart.
    return !(row->needsMetering != 0 && !enabled);
}

bool ZYLSketch::isAnimating() const
{
    return false;
}
