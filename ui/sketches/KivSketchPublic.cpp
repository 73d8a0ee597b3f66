// KivSketchPublic: the sketch host.
#include "ui/sketches/KivSketchPublic.h"

#include "ui/editor/KivFocusRingParent.h"

KivSketchPublic::KivSketchPublic(bool useGPUIn)
    : focusRingData(std::make_shared<juce::KivFocusRing::Data>()), useGPU(useGPUIn)
{
    changes.reserve(57);
    gestureEvents.reserve(114);
    setInterceptsMouseClicks(false, false);
}

KivSketchPublic::~KivSketchPublic()
{
    gestureEvents.clear();
    changes.clear();
    components.clear();
    meterChannel.reset();
    std::lock_guard lock(mutex);
    set.reset();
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
