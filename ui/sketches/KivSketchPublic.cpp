// KivSketchPublic: the sketch host: the set's state hand-over, input routing and host gestures.
#include "ui/sketches/KivSketchPublic.h"

#include "core/parameters/ParameterLaws.h"
#include "core/tables/KiSketches.h"

#include "ui/controls/KivSketchControl.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

KivSketchPublic::KivSketchPublic(bool useGPUIn)
    : focusRingData(std::make_shared<juce::KivFocusRing::Data>()), useGPU(useGPUIn)
{
    changes.reserve(57);
    gestureEvents.reserve(114);
    openGestures.reserve(114);
    setInterceptsMouseClicks(true, false);
}

KivSketchPublic::~KivSketchPublic()
{
    // A drag cut short by closing the window still ends every gesture it began, or the host would
    // stay in touch with those parameters.
    for (const auto id : openGestures)
        if (id < parameters.size() && parameters[id] != nullptr)
            parameters[id]->endChangeGesture();
    openGestures.clear();
    openGestureMask = 0;
    gestureEvents.clear();
    changes.clear();
    for (const auto& component : components)
        component->removeKeyListener(&controlKeys);
    components.clear();
    meterChannel.reset();
    std::lock_guard lock(mutex);
    set.reset();
    focusRingData.reset();
}

void KivSketchPublic::setParameters(const juce::Array<juce::AudioProcessorParameter*>& processorParameters)
{
    for (std::size_t i = 0; i < parameters.size(); ++i)
        parameters[i] = int(i) < processorParameters.size() ? processorParameters[int(i)] : nullptr;
}

void KivSketchPublic::initializeSketch()
{
    if (set == nullptr)
        return;
    set->advancedPaneOpen.store(advancedPaneOpen.load());
    set->onSetAdvancedPaneOpen();
    if (const auto focus = focusIndex.load(); focus != set->focusValue)
        set->setFocus(focus);
    set->setEnablement(metering.load());
    set->tempoUpdated(tempo.load());
    set->setDarkMode(juce::KivUserPrefs::DarkMode(darkState.load()));
    set->setLanguage(KivLanguage::Language(language.load()));
}

void KivSketchPublic::resetSketches()
{
    if (set == nullptr)
        return;
    for (const auto& sketch : set->sketches)
        sketch->reset();
    initializeSketch();
}

juce::AudioProcessorParameter& KivSketchPublic::parameterFor(std::uint32_t id) const
{
    auto* parameter = parameters.at(id);
    if (parameter == nullptr)
        throw std::out_of_range("KivSketchPublic: no parameter for a reported change");
    return *parameter;
}

namespace
{
/** The event with its position and mouse-down position made relative to origin. */
juce::MouseEvent relativeTo(const juce::MouseEvent& e, juce::Point<float> origin)
{
    return juce::MouseEvent(e.source, e.position - origin, e.mods, e.pressure, e.orientation, e.rotation,
                            e.tiltX, e.tiltY, e.eventComponent, e.originalComponent, e.eventTime,
                            e.mouseDownPosition - origin, e.mouseDownTime, e.getNumberOfClicks(),
                            e.mouseWasDraggedSinceMouseDown());
}
} // namespace

bool KivSketchPublic::mouseEvent(ZYLSketch::MouseEventType type, const juce::MouseEvent& event)
{
    std::lock_guard lock(mutex);
    if (set == nullptr)
        return false;
    inputArrived.store(true);
    auto& sketches = set->sketches;
    bool handled = false;
    const auto down = event.mouseDownPosition;
    const float offset = set->advancedPaneOffset.load();
    const auto deliver = [&](std::size_t i, const juce::MouseEvent& relative)
    {
        auto& sketch = *sketches[i];
        if (!sketch.mouseEvent(type, relative, changes))
            return;
        const auto index = std::int32_t(i);
        if (set->hoveredIndex != -1 && set->hoveredIndex != index)
        {
            auto& hovered = *sketches[std::size_t(set->hoveredIndex)];
            hovered.mouseEvent(ZYLSketch::Exit, set->getMouseEventRelativeToSketch(event, hovered), changes);
        }
        set->hoveredIndex = index;
        if (type == ZYLSketch::Down)
            set->focusedIndex.store(index);
        handled = true;
    };

    // Which sketches lie under the press depends only on the press position, the pane offset and
    // the set's sketches, so the events of one drag reuse what the first of them found.
    const bool routeHolds = route.set == set.get() && route.count == sketches.size() && route.down == down
                            && route.offset == offset
                            && std::all_of(route.hits.begin(), route.hits.begin() + std::ptrdiff_t(route.numHits),
                                           [&](const Route::Hit& hit)
                                           { return sketches[hit.index].get() == hit.sketch
                                                    && hit.sketch->row == hit.row; });
    if (routeHolds)
    {
        // The sketches of one display share their origin, so the event is made relative to it once.
        if (route.numHits > 0)
        {
            const auto origin = route.hits[0].origin;
            const auto relative = relativeTo(event, origin);
            for (std::size_t k = 0; k < route.numHits; ++k)
            {
                const auto& hit = route.hits[k];
                if (hit.origin == origin)
                    deliver(hit.index, relative);
                else
                    deliver(hit.index, relativeTo(event, hit.origin));
            }
        }
    }
    else
    {
        // The event in the coordinates of the last sketch it was made for.
        std::optional<juce::MouseEvent> relative;
        juce::Point<float> relativeOrigin;
        route = Route{};
        bool complete = true;
        for (std::size_t i = 0; i < sketches.size(); ++i)
        {
            const auto& sketch = *sketches[i];
            // Sketches without input, and rows bound to a parameter (their control takes the
            // input), are never asked.
            if (!sketch.takesInput)
                continue;
            // The sketch's row, looked up in Ki_Sketches when it was made (a missing row threw there).
            const auto& row = *sketch.row;
            if (row.hasParameter)
                continue;
            const float x = row.bounds.x + (offset != 0.0f && row.pane == Ki_SketchPaneAdvanced ? offset : 0.0f);
            const float px = down.x - x;
            const float py = down.y - row.bounds.y;
            if (!(row.bounds.width > 0.0f && row.bounds.height > 0.0f && px >= 0.0f && px <= row.bounds.width
                  && py >= 0.0f && py <= row.bounds.height))
                continue;
            const juce::Point<float> origin{x, row.bounds.y};
            if (route.numHits < route.hits.size())
                route.hits[route.numHits++] = {i, &sketch, &row, origin};
            else
                complete = false;
            if (!relative.has_value() || origin != relativeOrigin)
            {
                relative.emplace(relativeTo(event, origin));
                relativeOrigin = origin;
            }
            deliver(i, *relative);
        }
        if (complete)
        {
            route.set = set.get();
            route.count = sketches.size();
            route.down = down;
            route.offset = offset;
        }
        else
            route = Route{};
    }
    if (!handled && set->hoveredIndex != -1)
    {
        auto& hovered = *sketches[std::size_t(set->hoveredIndex)];
        hovered.mouseEvent(ZYLSketch::Exit, set->getMouseEventRelativeToSketch(event, hovered), changes);
        set->hoveredIndex = -1;
    }

    for (const auto& [id, value] : changes)
    {
        juce::ignoreUnused(value);
        if (!isGestureOpen(id))
        {
            gestureEvents.emplace_back(id, true);
            openGestures.push_back(id);
            if (id < 64)
                openGestureMask |= std::uint64_t(1) << id;
        }
    }
    if (type == ZYLSketch::Up)
    {
        for (const auto id : openGestures)
            gestureEvents.emplace_back(id, false);
        openGestures.clear();
        openGestureMask = 0;
    }
    if (!handled)
        return false;
    sendToHost();
    return true;
}

void KivSketchPublic::sendToHost()
{
    for (const auto& [id, begin] : gestureEvents)
        if (begin)
            parameterFor(id).beginChangeGesture();
    for (const auto& [id, value] : changes)
    {
        const float raw = ZYL0717PercentageToRawParameterFloatValue(id, value);
        float snapped = ZYL0717CoerceValueWithGranularity(id, raw, ZYLParameterGranularity::Fine);
        if (snapped == 0.0f)
            snapped = 0.0f; // a negative zero reaches the host as plain 0
        auto& parameter = parameterFor(id);
        parameter.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(id, snapped) + 0.0f);
    }
    changes.clear();
    for (const auto& [id, begin] : gestureEvents)
        if (!begin)
            parameterFor(id).endChangeGesture();
    gestureEvents.clear();
}

#define QUANDREL_SKETCH_MOUSE_HANDLER(name, type)                                                            \
    void KivSketchPublic::name(const juce::MouseEvent& event)                                                \
    {                                                                                                        \
        if (!mouseEvent(type, event))                                                                        \
            if (auto* parent = getParentComponent())                                                         \
                parent->name(event.getEventRelativeTo(parent));                                              \
    }
QUANDREL_SKETCH_MOUSE_HANDLER(mouseMove, ZYLSketch::Move)
QUANDREL_SKETCH_MOUSE_HANDLER(mouseEnter, ZYLSketch::Enter)
QUANDREL_SKETCH_MOUSE_HANDLER(mouseExit, ZYLSketch::Exit)
QUANDREL_SKETCH_MOUSE_HANDLER(mouseDown, ZYLSketch::Down)
QUANDREL_SKETCH_MOUSE_HANDLER(mouseDrag, ZYLSketch::Drag)
QUANDREL_SKETCH_MOUSE_HANDLER(mouseUp, ZYLSketch::Up)
#undef QUANDREL_SKETCH_MOUSE_HANDLER

bool KivSketchPublic::keyPressed(const juce::KeyPress& key)
{
    std::lock_guard lock(mutex);
    if (set == nullptr)
        return false;
    inputArrived.store(true);
    const auto focused = set->focusedIndex.load();
    if (focused < 0 || std::size_t(focused) >= set->sketches.size())
        return false;
    return set->sketches[std::size_t(focused)]->sketchKeyPressed(key);
}

void KivSketchPublic::focusGained(FocusChangeType)
{
    hasKeyboardFocus.store(true);
    inputArrived.store(true);
}

void KivSketchPublic::focusLost(FocusChangeType)
{
    hasKeyboardFocus.store(false);
    inputArrived.store(true);
    std::lock_guard lock(mutex);
    if (focusRingData != nullptr)
        focusRingData->visible = false;
    if (set != nullptr)
        set->focusedIndex.store(-1);
}

bool KivSketchPublic::hitTest(int x, int y)
{
    std::lock_guard lock(mutex);
    if (set == nullptr)
        return false;
    const float offset = set->advancedPaneOffset.load();
    for (const auto& sketch : set->sketches)
    {
        const auto& row = *sketch->row;
        if (row.hasParameter)
            continue;
        const float left = row.bounds.x + (row.pane == Ki_SketchPaneAdvanced ? offset : 0.0f);
        if (float(x) >= left && float(x) < left + row.bounds.width && float(y) >= row.bounds.y
            && float(y) < row.bounds.y + row.bounds.height)
            return true;
    }
    return false;
}

void KivSketchPublic::addComponent(std::shared_ptr<juce::KivComponent> component)
{
    if (component == nullptr)
        return;
    component->addKeyListener(&controlKeys);
    if (auto* control = dynamic_cast<juce::KivSketchControl*>(component.get()))
        for (const auto* groups : {&ZYL0717Sketch::filterPids, &ZYL0717Sketch::emphasisPids})
        {
            const auto& scale = groups->at(ZYL0717Sketch::Scale);
            if (std::find(scale.begin(), scale.end(), control->mParameterIndex) != scale.end())
                control->setWantsKeyboardFocus(false);
        }
    components.push_back(std::move(component));
}

bool KivSketchPublic::forwardControlKey(const juce::KeyPress& key, juce::Component* origin)
{
    std::lock_guard lock(mutex);
    if (set == nullptr)
        return false;
    inputArrived.store(true);
    return set->controlKeyPressed(key, origin);
}

bool KivSketchPublic::hasPendingChanges() const noexcept
{
    for (const auto* flag : {&valuesChanged, &advancedPaneOpenChanged, &languageChanged, &darkStateChanged,
                             &focusIndexChanged, &meteringChanged, &tempoChanged, &layoutChanged, &inputArrived})
        if (flag->load(std::memory_order_relaxed))
            return true;
    return false;
}

bool KivSketchPublic::ControlKeys::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    return host.forwardControlKey(key, origin);
}
