// KivSketchAbstract: the base behaviour of the sketch set.
#include "ui/sketches/KivSketchAbstract.h"

#include "ui/graphics/KivOpenGLContext.h"
#include "ui/graphics/KivRenderer.h"
#include "ui/sketches/KivSketchPublic.h"

KivSketchAbstract::KivSketchAbstract(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                                     std::shared_ptr<MeterMessaging> channel)
    : visualParams(visual), audioParams(audio), meterChannel(std::move(channel)), useGPU(visual.useGPU)
{
}

KivSketchAbstract::~KivSketchAbstract() = default;

void KivSketchAbstract::addSketchComponents(const std::vector<std::shared_ptr<juce::KivComponent>>&) {}
void KivSketchAbstract::prepareForDrawing(float) {}
void KivSketchAbstract::tempoUpdated(double) {}
bool KivSketchAbstract::isInterestedInFileDrag(const juce::StringArray&)
{
    return false;
}
void KivSketchAbstract::filesDropped(juce::KivAudioProcessor&, const juce::StringArray&, int, int) {}
void KivSketchAbstract::onSetDarkMode() {}
void KivSketchAbstract::onSetAdvancedPaneOpen() {}

void KivSketchAbstract::applyPendingChanges(KivSketchPublic& host)
{
    if (host.advancedPaneOpenChanged.exchange(false))
    {
        advancedPaneOpen.store(host.advancedPaneOpen.load());
        onSetAdvancedPaneOpen();
    }
    if (host.languageChanged.exchange(false))
        setLanguage(KivLanguage::Language(host.language.load()));
    if (host.darkStateChanged.exchange(false))
        setDarkMode(juce::KivUserPrefs::DarkMode(host.darkState.load()));
    if (host.focusIndexChanged.exchange(false))
    {
        const auto focus = host.focusIndex.load();
        if (focus != focusValue)
            setFocus(focus);
    }
    if (host.meteringChanged.exchange(false))
        setEnablement(host.metering.load());
    if (host.tempoChanged.exchange(false))
        tempoUpdated(host.tempo.load());
}

void KivSketchAbstract::prepareFrame(juce::KivOpenGLContext& context, KivSketchPublic& host)
{
    if (host.layoutChanged.load())
    {
        const float total = float(context.renderingScale.load()) * context.scaleFactor.load();
        if (total != scale)
            scale = total;
        if (renderer == nullptr)
            renderer = KivRenderer::MakeRenderer();
        renderer->setRenderingScale(float(context.renderingScale.load()));
        renderer->setUiScale(context.scaleFactor.load());
        host.layoutChanged.store(false);
    }
    prepareForDrawing(1.0f / 60.0f);
}

void KivSketchAbstract::drawImageUpToLayer(juce::KivOpenGLContext&, juce::KivOpenGLFramebuffer*, int, int) {}

void KivSketchAbstract::drawSketches(juce::KivOpenGLContext&, bool advanced)
{
    if (advanced && skipAdvancedDirectPass)
    {
        skipAdvancedDirectPass = false;
        return;
    }
    if (skipMainDirectPass)
    {
        skipMainDirectPass = false;
        return;
    }
}

void KivSketchAbstract::endFrame() {}

void KivSketchAbstract::setDarkMode(juce::KivUserPrefs::DarkMode)
{
    onSetDarkMode();
}

void KivSketchAbstract::setEnablement(bool metering)
{
    meteringEnabled = metering;
}

void KivSketchAbstract::setLanguage(KivLanguage::Language) {}

void KivSketchAbstract::setFocus(int focus)
{
    focusValue = focus;
}

void KivSketchAbstract::releaseResources()
{
    if (renderer != nullptr)
    {
        renderer->ReleaseAll();
        renderer.reset();
    }
}
