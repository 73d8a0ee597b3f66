// KivPointerCatchUp: the display's pointer position handed to the framework when the window moved or
// changed size with the pointer outside it.
#include "ui/editor/KivPointerCatchUp.h"

namespace juce
{

KivPointerCatchUp::KivPointerCatchUp(Component& watched)
    : ComponentMovementWatcher(&watched), mWatched(watched)
{
}

void KivPointerCatchUp::componentMovedOrResized(bool, bool)
{
    catchUp(mWatched);
}

void KivPointerCatchUp::catchUp(Component& component)
{
    auto* peer = component.getPeer();
    auto source = Desktop::getInstance().getMainMouseSource();
    // A held button keeps the pointer with what it pressed (and an event without it would release it).
    if (peer == nullptr || !source.isMouse() || ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;
    // The live position: the source's own screen position asks the display server.
    const auto pointer = source.getScreenPosition();
    if (component.getScreenBounds().toFloat().contains(pointer))
        return;
    // As an event from the window would carry it: what the framework believed under the pointer
    // gets its exit, and its last position becomes this one.
    const auto local = peer->getComponent().getLocalPoint(nullptr, pointer);
    peer->handleMouseEvent(MouseInputSource::InputSourceType::mouse, local,
                           ModifierKeys::currentModifiers, MouseInputSource::defaultPressure,
                           MouseInputSource::defaultOrientation, Time::currentTimeMillis());
}

} // namespace juce
